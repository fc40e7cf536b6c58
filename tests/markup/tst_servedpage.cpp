#include "markup/servedpage.h"
#include <QTest>

using markup::MarkedElement;

Q_DECLARE_METATYPE(QList<MarkedElement>)

class TestServedPage : public QObject
{
    Q_OBJECT
private slots:
    void marks_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("asp");
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<QList<MarkedElement>>("elements");

        QTest::newRow("nested, closed")
            << QByteArray("<p>a<b>x</b></p>") << false
            << QByteArray("<p data-zantry-mark=\"0\">a<b data-zantry-mark=\"1\">x</b></p>")
            << QList<MarkedElement>{{0, 16}, {4, 12}};
        QTest::newRow("attributes of every kind, upper case, void and self-closing")
            << QByteArray("<DIV class=\"a b\" id=x hidden>\r\n<img src='p.png'/><br></div>") << false
            << QByteArray("<DIV data-zantry-mark=\"0\" class=\"a b\" id=x hidden>\r\n"
                          "<img data-zantry-mark=\"1\" src='p.png'/><br data-zantry-mark=\"2\"></div>")
            << QList<MarkedElement>{{0, 59}, {31, 49}, {49, 53}};
        QTest::newRow("unclosed elements end with their parent or the page")
            << QByteArray("<ul><li>1<li>2</ul><p>") << false
            << QByteArray("<ul data-zantry-mark=\"0\"><li data-zantry-mark=\"1\">1<li data-zantry-mark=\"2\">2</ul>"
                          "<p data-zantry-mark=\"3\">")
            << QList<MarkedElement>{{0, 19}, {4, 19}, {9, 19}, {19, 22}};
        QTest::newRow("tags that do not read cleanly stay unmarked")
            << QByteArray("<a href=\"x>y</a><b c=<d>e</b> a < b <1>") << false
            << QByteArray("<a href=\"x>y</a><b c=<d data-zantry-mark=\"0\">e</b> a < b <1>")
            << QList<MarkedElement>{{21, 39}}; // the stray </b> closes nothing
        QTest::newRow("comments, doctype and script text are not tags")
            << QByteArray("<!DOCTYPE html><!-- <p> --><script>if (a<b) x='<i>';</SCRIPT><i>") << false
            << QByteArray("<!DOCTYPE html><!-- <p> --><script data-zantry-mark=\"0\">if (a<b) x='<i>';</SCRIPT>"
                          "<i data-zantry-mark=\"1\">")
            << QList<MarkedElement>{{27, 61}, {61, 64}};
        QTest::newRow("server blocks become text in ASP pages")
            << QByteArray("<p><% If a<b Then %>x</p><a href=\"<%=u%>\">") << true
            << QByteArray("<p data-zantry-mark=\"0\">&lt;% If a&lt;b Then %&gt;x</p><a href=\"&lt;%=u%&gt;\">")
            << QList<MarkedElement>{{0, 25}};
        QTest::newRow("server blocks stay as they are in HTML pages")
            << QByteArray("<p><%x%></p>") << false
            << QByteArray("<p data-zantry-mark=\"0\"><%x%></p>")
            << QList<MarkedElement>{{0, 12}};
        QTest::newRow("raw bytes and Chinese kept, page cut inside a tag")
            << QByteArray("\xff<b>\xe4\xb8\xad\x00</b><i class=\"", 22) << false
            << QByteArray("\xff<b data-zantry-mark=\"0\">\xe4\xb8\xad\x00</b><i class=\"", 43)
            << QList<MarkedElement>{{1, 12}};
    }
    void marks()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, asp);
        QFETCH(QByteArray, served);
        QFETCH(QList<MarkedElement>, elements);
        const markup::ServedPage out = markup::servePage(page, asp);
        QCOMPARE(out.html, served);
        QCOMPARE(out.elements.size(), elements.size());
        for (qsizetype i = 0; i < elements.size(); ++i) {
            QCOMPARE(out.elements[i].start, elements[i].start);
            QCOMPARE(out.elements[i].end, elements[i].end);
        }
    }

    void elementAt_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("element");
        // <div><p>ab</p><p>cd</div>tail
        QTest::newRow("before everything") << qint64(-1) << -1;
        QTest::newRow("on the outer start tag") << qint64(0) << 0;
        QTest::newRow("inside the first paragraph") << qint64(9) << 1;
        QTest::newRow("on the first paragraph's end tag") << qint64(11) << 1;
        QTest::newRow("between paragraphs") << qint64(14) << 2;
        QTest::newRow("in the unclosed paragraph") << qint64(19) << 2;
        QTest::newRow("after the outer element") << qint64(27) << -1;
    }
    void elementAt()
    {
        QFETCH(qint64, offset);
        QFETCH(int, element);
        const auto out = markup::servePage("<div><p>ab</p><p>cd</div>tail", false);
        QCOMPARE(markup::elementAt(out.elements, offset), element);
    }

    void browserCopy_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("copy");
        const QByteArray base = "file:///home/u/%E7%AB%99/";
        QTest::newRow("after head") << QByteArray("<html><HEAD lang=zh><title>t</title></HEAD>") << base
                                    << QByteArray("\xEF\xBB\xBF<html><HEAD lang=zh><base href=\"file:///home/u/%E7%AB%99/\">"
                                                  "<title>t</title></HEAD>");
        QTest::newRow("after html, header tag not taken for head") << QByteArray("<html>\r\n<header>") << base
                                    << QByteArray("\xEF\xBB\xBF<html><base href=\"file:///home/u/%E7%AB%99/\">\r\n<header>");
        QTest::newRow("at the start, its own mark dropped") << QByteArray("\xEF\xBB\xBF<p>\xe4\xb8\xad") << base
                                    << QByteArray("\xEF\xBB\xBF<base href=\"file:///home/u/%E7%AB%99/\"><p>\xe4\xb8\xad");
        QTest::newRow("never saved: no base") << QByteArray("<head></head>") << QByteArray()
                                              << QByteArray("\xEF\xBB\xBF<head></head>");
    }
    void browserCopy()
    {
        QFETCH(QByteArray, page);
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, copy);
        QCOMPARE(markup::browserCopy(page, base), copy);
    }
};

QTEST_MAIN(TestServedPage)
#include "tst_servedpage.moc"
