/*
 * Tests how PreviewWindow shows editor text: text that is not yet saved, its relative resources,
 * and updates applied in place or by a fresh load, with scroll, form state and scripts kept. It
 * also covers containment of dialogs and navigation, link clicks, caret following, runaway
 * scripts, ASP markup and pages served from a configured server. initTestCase writes one picture
 * and one style sheet into a temporary folder shared by all tests. init and cleanup give each test
 * a fresh window. Three helpers wrap the window: show waits for a load, update waits for the
 * settled signal and reports whether a full load happened, and rendered takes a comparable
 * snapshot of the document.
 */
#include "core/desktop/settings.h"
#include "preview/pagescheme.h"
#include "preview/previewpage.h"
#include "preview/previewwindow.h"
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <unistd.h>

namespace {

// runJavaScript is asynchronous; the captured locals are filled by the callback while qWaitFor
// spins the event loop for up to 10 s, and an invalid QVariant is returned if no answer comes.
QVariant evaluate(QWebEnginePage *page, const QString &code)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(code, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done; }, 10000);
    return result;
}

// Makes no folders, so initTestCase creates css before writing into it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Grabs what the widget shows, so the colour is the rendered pixel at `at` in widget coordinates.
QColor pixel(QWidget *view, QPoint at)
{
    return view->grab().toImage().pixelColor(at);
}

// A page whose top-left 200x200 pixels are one link, with room to scroll below.
QByteArray linkPage(const QByteArray &href)
{
    // The link fills the top-left block; the anchor #part lies more than 3000 px down, so jumping
    // to it gives a scrollY above 2000.
    return "<html><body style='margin:0'><a id=l href='" + href
        + "' style='display:block;width:200px;height:200px;background:#00f'>x</a>"
          "<div style='height:3000px'></div><p id=part>part</p><div style='height:3000px'></div></body></html>";
}

} // namespace

class TestPreviewWindow : public QObject
{
    Q_OBJECT
private:
    // Shared by all tests; pic.png and css/look.css, written once, stay until the object is
    // destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<PreviewWindow> m_window;

    QString pathOf(const QString &name) const { return m_dir.filePath(name); }

    // Shows `page` and waits until it has loaded.
    bool show(const QByteArray &page, const QString &path, bool asp = false, bool saved = false)
    {
        // The spy is made before showPage so the signal cannot be missed; false if no load arrives
        // within 60 s.
        QSignalSpy loaded(m_window.get(), &PreviewWindow::loaded);
        m_window->showPage(path, page, asp, saved);
        return loaded.wait(60000);
    }
    QString title() { return evaluate(m_window->page(), QStringLiteral("document.title")).toString(); }

    // Gives the window `page` and waits until it has dealt with it; true when it loaded the page
    // again rather than changing it in place.
    bool update(const QByteArray &page, const QString &path)
    {
        // settled can be emitted during showPage itself, so the test waits only when the spy is
        // still empty.
        QSignalSpy settled(m_window.get(), &PreviewWindow::settled);
        QSignalSpy loaded(m_window.get(), &PreviewWindow::loaded);
        m_window->showPage(path, page, false, false);
        if (settled.isEmpty())
            [&] { QVERIFY(settled.wait(60000)); }();
        // The second argument of loaded is true for a fresh load of the page and false for a
        // change made in place.
        return std::any_of(loaded.begin(), loaded.end(), [](const QVariantList &args) { return args[1].toBool(); });
    }
    // What a user sees of the document: its markup, title and a few computed styles.
    QString rendered()
    {
        // A single JSON string, so a snapshot taken after edits in place can be compared whole
        // with one taken after a fresh load.
        return evaluate(m_window->page(),
                        QStringLiteral("JSON.stringify([document.documentElement.outerHTML, document.title,"
                                       " getComputedStyle(document.body).backgroundColor,"
                                       " Array.from(document.querySelectorAll('p, td, li'), e => getComputedStyle(e).color)])"))
            .toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Settings::useFile(m_dir.filePath(QStringLiteral("settings.ini")));
        // A 40x40 red picture and a style sheet giving a green body background with no margin are
        // used by the tests that follow.
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(QColor(255, 0, 0));
        QVERIFY(picture.save(pathOf(QStringLiteral("pic.png"))));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("css")));
        QVERIFY(writeFile(pathOf(QStringLiteral("css/look.css")), "body { background: #00ff00; margin: 0 }"));
    }

    void init()
    {
        m_window = std::make_unique<PreviewWindow>();
        m_window->resize(400, 300);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    // The page file on disk says something else: the preview shows the editor's text, and its
    // relative picture and style sheet come from the file's folder.
    void unsavedTextWithRelativePictureAndStyleSheet()
    {
        const QString path = pathOf(QStringLiteral("page.html"));
        // The file on disk has a different title, so the title check proves that the editor's text
        // was shown.
        QVERIFY(writeFile(path, "<title>on disk</title>"));
        const QByteArray page = "<html><head><title>编辑中</title><link rel=stylesheet href='css/look.css'></head>"
                                "<body><img src='pic.png' style='position:absolute;left:0;top:0'></body></html>";
        QVERIFY(show(page, path));
        QCOMPARE(title(), QStringLiteral("编辑中"));
        // The picture sits at 0,0 and is 40 px square, so (20,20) is red; (200,150) shows the
        // green body from css/look.css, resolved against the file's folder.
        QTRY_COMPARE_WITH_TIMEOUT(pixel(m_window->view(), {20, 20}), QColor(255, 0, 0), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(pixel(m_window->view(), {200, 150}), QColor(0, 255, 0), 10000);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("预览 - page.html"));
        QVERIFY(m_window->placeNote().isEmpty());
    }

    void pageNeverSavedResolvesNothing()
    {
        // No path: both an absolute file path and a relative name must fail to load, and the
        // window notes that the page has no place.
        QVERIFY(show("<img id=p src='" + pathOf(QStringLiteral("pic.png")).toUtf8() + "'><img id=q src='pic.png'>", {}));
        QVERIFY(!m_window->placeNote().isEmpty());
        QTRY_COMPARE(evaluate(m_window->page(), QStringLiteral("document.getElementById('q').complete")).toBool(), true);
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("document.getElementById('q').naturalWidth")).toInt(), 0);
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("document.getElementById('p').naturalWidth")).toInt(), 0);
    }

    void updatesKeepScrollAndNewestTextWins()
    {
        const QString path = pathOf(QStringLiteral("tall.html"));
        const QByteArray tall = "<div style='height:5000px'>x</div>";
        QVERIFY(show("<title>1</title>" + tall, path));
        // The scroll position is set before the updates, so the later check shows that it was
        // kept.
        evaluate(m_window->page(), QStringLiteral("window.scrollTo(0, 1500)"));
        QTRY_COMPARE(evaluate(m_window->page(), QStringLiteral("window.scrollY")).toInt(), 1500);

        // Three updates in a row: one load in flight, the newest replaces the waiting one.
        QSignalSpy loaded(m_window.get(), &PreviewWindow::loaded);
        m_window->showPage(path, "<title>2</title>" + tall, false, false);
        m_window->showPage(path, "<title>3</title>" + tall, false, false);
        m_window->showPage(path, "<title>4</title>" + tall, false, false);
        QVERIFY(loaded.wait(15000));
        // Three updates in a row yield one load, with the last text shown.
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(title(), QStringLiteral("4"));
        QTRY_COMPARE(evaluate(m_window->page(), QStringLiteral("window.scrollY")).toInt(), 1500);
        // Updates do not add history entries.
        QCOMPARE(m_window->page()->history()->count(), 1);
    }

    // Text typed inside an element is put in place, exact, without loading the page again (a
    // value left on the document stays) and with the marks still numbered; so is a tag typed.
    void textEditsGoInPlace()
    {
        const QString path = pathOf(QStringLiteral("inplace.html"));
        const QByteArray page = "<html><body><p id=a>一 <b>x</b> y</p><p id=b>z</p></body></html>";
        QWebEnginePage *web = m_window->page();
        QVERIFY(show(page, path));
        // A marker on the window object that survives only if no new document is loaded.
        evaluate(web, QStringLiteral("window.kept = 1"));

        // The entity is decoded in textContent and written back as &amp; when the document is
        // serialised.
        QVERIFY(show(QByteArray(page).replace(" y</p>", " y &amp; 二</p>"), path));
        QCOMPARE(evaluate(web, QStringLiteral("typeof window.kept")).toString(), QStringLiteral("number"));
        QCOMPARE(evaluate(web, QStringLiteral("document.getElementById('a').textContent")).toString(),
                 QStringLiteral("一 x y & 二"));
        // The marks are numbered in element order; the <b> element keeps 3.
        QCOMPARE(evaluate(web, QStringLiteral("document.querySelector('b').getAttribute('data-zantry-mark')")).toString(),
                 QStringLiteral("3"));
        QCOMPARE(evaluate(web, QStringLiteral("document.body.innerHTML")).toString(),
                 QStringLiteral("<p data-zantry-mark=\"2\" id=\"a\">一 <b data-zantry-mark=\"3\">x</b> y &amp; 二</p>"
                                "<p data-zantry-mark=\"4\" id=\"b\">z</p>"));

        // The inserted <i> takes 4, so the second paragraph moves from 4 to 5.
        QVERIFY(show(QByteArray(page).replace("<b>x</b>", "<b>x</b><i>z</i>"), path));
        QCOMPARE(evaluate(web, QStringLiteral("typeof window.kept")).toString(), QStringLiteral("number"));
        QCOMPARE(evaluate(web, QStringLiteral("document.body.innerHTML")).toString(),
                 QStringLiteral("<p data-zantry-mark=\"2\" id=\"a\">一 <b data-zantry-mark=\"3\">x</b>"
                                "<i data-zantry-mark=\"4\">z</i> y</p><p data-zantry-mark=\"5\" id=\"b\">z</p>"));
    }

    // Each edit, made in steps as it is typed, leaves the document a fresh load of the new page
    // gives, without loading it again; steps mid-edit keep the last good state on show.
    void editsInPlaceMatchAFreshLoad_data()
    {
        QTest::addColumn<QByteArrayList>("steps");
        const QByteArray page = "<html><head><title>一</title><style>p { color: rgb(0, 0, 255) }</style></head>\n"
                                "<body><p id=a>一段 <b>粗</b> text</p>\n<table id=t><tr><td>1</td></tr></table>\n"
                                "<ul><li>x</li></ul>\n<p id=z>end</p></body></html>";
        // Each step applies one replacement to the previous step, starting from `page`;
        // QByteArray::replace changes every match.
        const auto edits = [&](std::initializer_list<std::pair<const char *, const char *>> changes) {
            QByteArrayList steps{page};
            for (const auto &[from, to] : changes)
                steps.append(QByteArray(steps.last()).replace(from, to));
            return steps;
        };
        QTest::newRow("text") << edits({{"text", "texts"}});
        // Intermediate steps such as "te<" are incomplete markup; the test still requires them to
        // be handled without a fresh load.
        QTest::newRow("a new tag half typed, then finished")
            << edits({{"text", "te<"}, {"te<", "te<i"}, {"te<i", "te<i>"}, {"te<i>", "te<i></i>xt"},
                      {"<i></i>", "<i>斜</i>"}});
        QTest::newRow("an attribute added, its value typed")
            << edits({{"<p id=z>", "<p id=z class>"}, {"class>", "class=\">"}, {"class=\">", "class=\"k\">"}});
        QTest::newRow("an attribute changed") << edits({{"id=a", "id=ab"}});
        QTest::newRow("an attribute removed") << edits({{" id=z", ""}});
        QTest::newRow("an element deleted") << edits({{"<b>粗</b>", ""}});
        QTest::newRow("a table row added")
            << edits({{"</tr></table>", "</tr><tr></tr></table>"}, {"<tr></tr></table>", "<tr><td></td></tr></table>"},
                      {"<td></td></tr></table>", "<td>2</td></tr></table>"}});
        // Uses \r\n line breaks, as in text typed in the editor.
        QTest::newRow("a table typed as the editor types it, end tags added with '>'")
            << edits({{"</ul>\n", "</ul>\r\n<table></table>\n"}, {"<table></table>", "<table>\r\n</table>"},
                      {"<table>\r\n</table>", "<table>\r\n<</table>"}, {"<</table>", "<tr></tr></table>"},
                      {"<tr></tr>", "<tr><td></td></tr>"}, {"<td></td>", "<td>一</td>"}});
        QTest::newRow("a list item added") << edits({{"</li></ul>", "</li><li>y</li></ul>"}});
        QTest::newRow("the title") << edits({{"<title>一", "<title>二 &amp; 三"}});
        QTest::newRow("a style rule") << edits({{"rgb(0, 0, 255)", "rgb(255, 0, 0)"}});
        QTest::newRow("a style block added")
            << edits({{"</head>", "<style>li { color: rgb(0, 128, 0) }</style></head>"}});
        QTest::newRow("a linked style sheet") << edits({{"</head>", "<link rel=stylesheet href='css/look.css'></head>"}});
        // The body has no end tag, and the new element is inserted between two paragraphs.
        QTest::newRow("a rule added to a body without its end tag")
            << QByteArrayList{"<html><body><p>a</p><p>b</p></html>", "<html><body><p>a</p><hr><p>b</p></html>"};
    }
    void editsInPlaceMatchAFreshLoad()
    {
        QFETCH(QByteArrayList, steps);
        const QString path = pathOf(QStringLiteral("edits.html"));
        QVERIFY(show(steps[0], path));
        evaluate(m_window->page(), QStringLiteral("window.kept = 1"));
        // Every step must be handled in place; a failing step's text is printed with the failure.
        for (const QByteArray &step : steps.sliced(1))
            QVERIFY2(!update(step, path), step.constData());
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("typeof window.kept")).toString(), QStringLiteral("number"));
        // The linked sheet arrives a little after the link.
        (void)QTest::qWaitFor([&] { return rendered().contains(QStringLiteral("rgb(0, 255, 0)")) || !steps.last().contains("<link"); }, 10000);
        const QString inPlace = rendered();

        QSignalSpy loaded(m_window.get(), &PreviewWindow::loaded);
        // reload forces a fresh load, whose document must match the snapshot built from the edits
        // in place.
        m_window->reload();
        QVERIFY(loaded.wait(60000));
        QVERIFY(loaded[0][1].toBool());
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("typeof window.kept")).toString(), QStringLiteral("undefined"));
        QTRY_COMPARE_WITH_TIMEOUT(rendered(), inPlace, 10000);
    }

    // What the user typed into the page's form and what its scripts did stay through an edit
    // elsewhere; an edit in a script loads the page again and says so.
    void formsAndScriptsSurviveMarkupEdits()
    {
        const QString path = pathOf(QStringLiteral("state.html"));
        const QByteArray page = "<body><form><input id=f value=first></form><p id=a>text</p>"
                                "<script>var clicks = 0; document.getElementById('a').onclick = () => ++clicks;</script>"
                                "<p id=b>more</p></body>";
        QVERIFY(show(page, path));
        QWebEnginePage *web = m_window->page();
        // Sets a form value and runs the click handler once, giving state that only survives while
        // the document is kept.
        evaluate(web, QStringLiteral("document.getElementById('f').value = 'typed'; document.getElementById('a').click()"));
        QSignalSpy notes(m_window.get(), &PreviewWindow::note);

        QByteArray next = QByteArray(page).replace("more", "more <b>bold</b>");
        QVERIFY(!update(next, path));
        next.replace("<p id=a>", "<p id=a class=k>");
        QVERIFY(!update(next, path));
        evaluate(web, QStringLiteral("document.getElementById('a').click()"));
        QCOMPARE(evaluate(web, QStringLiteral("document.getElementById('f').value")).toString(), QStringLiteral("typed"));
        // Two clicks across two edits in place: the script's variable and handler were kept.
        QCOMPARE(evaluate(web, QStringLiteral("clicks")).toInt(), 2);
        QCOMPARE(evaluate(web, QStringLiteral("document.getElementById('b').innerHTML")).toString(),
                 QStringLiteral("more <b data-zantry-mark=\"6\">bold</b>"));
        QVERIFY(notes.isEmpty());

        // Changing the script's text forces a fresh load: clicks becomes 10, the form is back to
        // its original value and a note is emitted.
        QVERIFY(update(QByteArray(next).replace("var clicks = 0", "var clicks = 10"), path));
        QCOMPARE(evaluate(web, QStringLiteral("clicks")).toInt(), 10);
        QCOMPARE(evaluate(web, QStringLiteral("document.getElementById('f').value")).toString(), QStringLiteral("first"));
        QVERIFY(notes.contains(QVariantList{QStringLiteral("已重新载入页面：脚本有改动")}));
    }

    // A linked style sheet as it stands in another editor window replaces the file's rules
    // without touching the document, and again after the page is loaded anew.
    void styleSheetFromTheEditor()
    {
        const QString path = pathOf(QStringLiteral("sheet.html"));
        const auto background = [&] {
            return evaluate(m_window->page(), QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString();
        };
        QVERIFY(show("<html><head><link rel=stylesheet href='css/look.css'></head><body><p>x</p></body></html>", path));
        QTRY_COMPARE(background(), QStringLiteral("rgb(0, 255, 0)"));
        evaluate(m_window->page(), QStringLiteral("window.kept = 1"));
        const QString markup = evaluate(m_window->page(), QStringLiteral("document.documentElement.outerHTML")).toString();

        // The given text stands in for the file's contents of css/look.css.
        m_window->setStyleSheet(pathOf(QStringLiteral("css/look.css")), "body { background: rgb(0, 0, 255) }");
        QTRY_COMPARE(background(), QStringLiteral("rgb(0, 0, 255)"));
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("typeof window.kept")).toString(), QStringLiteral("number"));
        // Only the style changes; the markup stays exactly as it was before.
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("document.documentElement.outerHTML")).toString(), markup);

        QSignalSpy loaded(m_window.get(), &PreviewWindow::loaded);
        m_window->reload();
        QVERIFY(loaded.wait(60000));
        // The replacement is applied again after a fresh load.
        QTRY_COMPARE(background(), QStringLiteral("rgb(0, 0, 255)"));
    }

    // 刷新 loads the page again even when nothing changed, and shows a tag being typed as it is.
    void refreshReloads()
    {
        const QString path = pathOf(QStringLiteral("refresh.html"));
        QVERIFY(show("<p id=a>x</p>", path));
        evaluate(m_window->page(), QStringLiteral("window.kept = 1"));
        // In place, the half-typed "<i" stays text, so the paragraph has no child element.
        QVERIFY(!update("<p id=a>x<i</p>", path));
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("document.getElementById('a').children.length")).toInt(), 0);
        QSignalSpy loaded(m_window.get(), &PreviewWindow::loaded);
        QTest::keyClick(m_window.get(), Qt::Key_F5);
        QVERIFY(loaded.wait(60000));
        QVERIFY(loaded[0][1].toBool());
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("typeof window.kept")).toString(), QStringLiteral("undefined"));
        // A fresh parse turns the same text into an element, so the count goes from 0 to 1.
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("document.getElementById('a').children.length")).toInt(), 1);
    }

    // Every byte goes through the served copy and the parser; the bulk is kept out of layout,
    // which on a busy machine would take most of a minute for 5 MB of visible text.
    void fiveMegabytePage()
    {
        QByteArray page = "<title>big</title><p id=first>开头</p><div style='display:none'>\n";
        const QByteArray line = "<p class=x>中文的段落，带一些文字 and some text 0123456789</p>\n";
        // Adds whole lines until the page reaches at least 5,000,000 bytes.
        while (page.size() < 5 * 1000 * 1000)
            page += line;
        page += "</div><p id=last>最后</p>";
        QVERIFY(show(page, pathOf(QStringLiteral("big.html"))));
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("document.getElementById('last').textContent")).toString(),
                 QStringLiteral("最后"));
        // page.count(line) counts the lines appended, each holding one p.x, so every paragraph
        // must have been parsed.
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("document.querySelectorAll('p.x').length")).toInt(),
                 page.count(line));
    }

    void pageIsContained_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("title");
        // Each dialog is answered without a box: the expected note names its kind and text, and
        // the title shows what the script got back.
        QTest::newRow("alert") << QByteArray("alert('你好'); document.title = 'after';") << "alert: 你好" << "after";
        QTest::newRow("confirm") << QByteArray("document.title = String(confirm('sure?'));") << "confirm: sure?" << "true";
        QTest::newRow("prompt") << QByteArray("document.title = String(prompt('name?', 'x'));") << "prompt: name?" << "null";
        // window.open gives the script no window, and no note is expected.
        QTest::newRow("window.open")
            << QByteArray("document.title = window.open('https://example.com/') ? 'opened' : 'refused';") << QString()
            << "refused";
        QTest::newRow("script navigation")
            << QByteArray("document.title = 'stay'; location.href = 'https://example.com/away';")
            << "已阻止离开本页：https://example.com/away" << "stay";
        QTest::newRow("script link click")
            << QByteArray("document.title = 'stay'; document.getElementById('l').click();")
            << "已阻止离开本页：https://example.com/away" << "stay";
        QTest::newRow("form submit")
            << QByteArray("document.title = 'stay'; document.forms[0].submit();")
            << "已阻止离开本页：https://example.com/form?q=1" << "stay";
        QTest::newRow("meta refresh") << QByteArray("document.title = 'stay';")
                                      << "已阻止离开本页：https://example.com/refresh" << "stay";
    }
    void pageIsContained()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, note);
        QFETCH(QString, title);
        const QString path = pathOf(QStringLiteral("contained.html"));
        QByteArray page = "<form action='https://example.com/form'><input name=q value=1></form>"
                          "<a id=l href='https://example.com/away'>away</a>";
        // Only this row adds a refresh tag, taken from the row's data tag.
        if (QByteArray(QTest::currentDataTag()) == "meta refresh")
            page.prepend("<meta http-equiv=refresh content='0; url=https://example.com/refresh'>");
        QSignalSpy notes(m_window.get(), &PreviewWindow::note);
        QSignalSpy links(m_window.get(), &PreviewWindow::linkClicked);
        QVERIFY(show(page + "<script>" + script + "</script>", path));
        // Rows with an empty note expect none.
        if (!note.isEmpty())
            QTRY_VERIFY(notes.contains(QVariantList{note}));
        QCOMPARE(this->title(), title);
        // The page's address is unchanged, so no navigation happened; navigation started by the
        // page is not reported as a user's link click.
        QCOMPARE(m_window->page()->url(), PageScheme::pageUrl(path));
        QVERIFY(links.isEmpty());
    }

    // An update leaves a page that asks to stay; the update is shown without a box.
    void beforeUnloadNeverBlocks()
    {
        const QString path = pathOf(QStringLiteral("unload.html"));
        QVERIFY(show("<title>1</title><script>window.onbeforeunload = e => { e.preventDefault(); "
                     "return e.returnValue = 'stay'; };</script>"
                     + linkPage("#part"),
                     path));
        // A user's click gives the page the gesture it needs to ask.
        QTest::mouseClick(m_window->view()->focusProxy(), Qt::LeftButton, {}, {300, 100});
        QVERIFY(show("<title>2</title>", path));
        QCOMPARE(title(), QStringLiteral("2"));
    }

    void userClicks_data()
    {
        QTest::addColumn<QByteArray>("href");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("jump");
        QTest::newRow("link away") << QByteArray("https://example.com/x?y=1") << 0 << "https://example.com/x?y=1" << false;
        // A relative link is reported as a file: address resolved against the page file's folder.
        QTest::newRow("relative link") << QByteArray("other.html#s") << 0 << "file://" + pathOf("other.html#s") << false;
        QTest::newRow("anchor in the page") << QByteArray("#part") << 0 << QString() << false;
        // Ctrl+click asks to jump to the source instead of opening the link.
        QTest::newRow("ctrl+click") << QByteArray("https://example.com/") << int(Qt::ControlModifier) << QString() << true;
    }
    void userClicks()
    {
        QFETCH(QByteArray, href);
        QFETCH(int, modifiers);
        QFETCH(QString, opened);
        QFETCH(bool, jump);
        const QString path = pathOf(QStringLiteral("links.html"));
        const QByteArray page = linkPage(href);
        QVERIFY(show(page, path));
        QSignalSpy links(m_window.get(), &PreviewWindow::linkClicked);
        QSignalSpy jumps(m_window.get(), &PreviewWindow::jumpRequested);
        // Waits until the blue link is painted, so the click lands on it.
        QTRY_COMPARE_WITH_TIMEOUT(pixel(m_window->view(), {100, 100}), QColor(0, 0, 255), 10000);
        QTest::mouseClick(m_window->view()->focusProxy(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers), {100, 100});
        if (!opened.isEmpty()) {
            QTRY_COMPARE(links.size(), 1);
            QCOMPARE(links[0][0].toUrl(), QUrl(opened));
        } else if (jump) {
            QTRY_COMPARE(jumps.size(), 1);
            // The jump reports the byte offset of the link's tag in the page text.
            QCOMPARE(jumps[0][0].toLongLong(), qint64(page.indexOf("<a ")));
        } else {
            // An anchor in the page scrolls the page itself and opens nothing.
            QTRY_VERIFY(evaluate(m_window->page(), QStringLiteral("window.scrollY")).toInt() > 2000);
        }
        // Only the fragment may change; the page's address otherwise stays the same.
        QCOMPARE(m_window->page()->url().adjusted(QUrl::RemoveFragment), PageScheme::pageUrl(path));
        if (opened.isEmpty())
            QVERIFY(links.isEmpty());
    }

    void caretFollowScrollsToTheElement()
    {
        QByteArray page;
        // 100 paragraphs 100 px high, so paragraph 60 lies at least 6000 px down.
        for (int i = 0; i < 100; ++i)
            page += "<p style='height:100px'>段落 " + QByteArray::number(i) + "</p>\n";
        QVERIFY(show(page, pathOf(QStringLiteral("follow.html"))));
        QSignalSpy followed(m_window.get(), &PreviewWindow::followed);
        // A byte offset inside paragraph 60's text: "段" takes 3 bytes in UTF-8, so +3 points just
        // after it.
        const qint64 caret = page.indexOf("段落 60") + 3;
        m_window->followCaret(caret);
        QVERIFY(followed.wait(10000));
        QCOMPARE(followed[0][0].toInt(), 60);
        QVERIFY(evaluate(m_window->page(), QStringLiteral("window.scrollY")).toInt() > 5000);
        // The view's own scroll position follows the page's, so it is polled.
        QTRY_VERIFY(m_window->page()->scrollPosition().y() > 5000);
        QVERIFY(evaluate(m_window->page(), QStringLiteral("(r => r.top >= 0 && r.bottom <= innerHeight)("
                                                          "document.querySelectorAll('p')[60].getBoundingClientRect())"))
                    .toBool());
        // The followed element is given an outline.
        QVERIFY(!evaluate(m_window->page(), QStringLiteral("document.querySelectorAll('p')[60].style.outline"))
                     .toString()
                     .isEmpty());
    }

    void endlessScriptIsStopped()
    {
        const QString path = pathOf(QStringLiteral("endless.html"));
        QSignalSpy gone(m_window.get(), &PreviewWindow::rendererGone);
        // A script that never ends: the test expects the renderer to be stopped and rendererGone
        // to be emitted within 15 s.
        m_window->showPage(path, "<script>for (;;) {}</script>", false, false);
        QVERIFY(gone.wait(15000));
        QVERIFY(!m_window->isLoading());
        // The same window must show the next page afterwards.
        QVERIFY(show("<title>next</title>", path));
        QCOMPARE(title(), QStringLiteral("next"));
    }

    void aspBlocksAsText()
    {
        // In ASP mode the <% %> blocks come out as text; the "<" in "x < 1" must not break the
        // parse.
        QVERIFY(show("<p id=a><%= Now() %></p><% If x < 1 Then %><p id=b>b</p>", pathOf(QStringLiteral("p.asp")), true));
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("document.getElementById('a').textContent")).toString(),
                 QStringLiteral("<%= Now() %>"));
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("document.body.textContent")).toString(),
                 QStringLiteral("<%= Now() %><% If x < 1 Then %>b"));
    }

    // An ASP page in a folder with a server address is loaded, as saved, from that server.
    void serverAddressLoadsTheSavedPage()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QByteArrayList requests;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            // Only requests under /site/ are recorded; each reply's title counts them.
            connect(socket, &QTcpSocket::readyRead, socket, [&requests, socket] {
                const QByteArray request = socket->readAll();
                if (request.startsWith("GET /site/"))
                    requests.append(request.left(request.indexOf("\r\n")));
                const QByteArray body = "<title>served " + QByteArray::number(requests.size()) + "</title>";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        });
        const QString address = QStringLiteral("http://127.0.0.1:%1/site/").arg(server.serverPort());
        // Each entry is a folder and a server address separated by a tab.
        m_window->setServerAddresses({m_dir.path() + QLatin1Char('\t') + address});
        const QString path = pathOf(QStringLiteral("server page.asp"));

        // Unsaved ASP page: still fetched from the server, whose copy differs from the edited
        // text, with a note asking to save first.
        QVERIFY(show("<title>local</title>", path, true, false));
        QVERIFY(m_window->placeNote().contains(QStringLiteral("请先保存")));
        QCOMPARE(title(), QStringLiteral("served 1"));
        // The file name is percent-encoded in the request path.
        QVERIFY(requests.value(0).startsWith("GET /site/server%20page.asp "));

        // Once saved, the page is fetched again, and the note no longer asks to save first.
        QVERIFY(show("<title>local</title>", path, true, true));
        QCOMPARE(title(), QStringLiteral("served 2"));
        QVERIFY(!m_window->placeNote().contains(QStringLiteral("请先保存")));

        // Other pages of the folder are served as edited.
        QVERIFY(show("<title>local</title>", pathOf(QStringLiteral("plain.html")), false, false));
        QCOMPARE(title(), QStringLiteral("local"));
        m_window->setServerAddresses({});
    }
};

int main(int argc, char *argv[])
{
    QTemporaryDir cache;
    // Keeps Qt WebEngine's cache in a temporary folder removed when main returns.
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    // Chromium's sandbox will not run as root, so it is turned off only in that case.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Done before the application object exists, as Qt WebEngine requires for custom schemes and
    // for AA_ShareOpenGLContexts.
    PageScheme::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestPreviewWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_previewwindow.moc"
