// How the page buffer follows the editing area's changes: the running size count, when
// PageChanged runs for changes that do not go through the buffer, and what assistive
// technology is told.
#include "core/page/pagebuffer.h"
#include <Qsci/qsciscintilla.h>
#include <QAccessible>
#include <QRandomGenerator>
#include <QTest>
#include <QSignalSpy>
#include <QtTest>

namespace {

using Sci = QsciScintillaBase;

// Pieces that stress the count at the edges of characters: ASCII, line breaks, characters of
// two, three and four UTF-8 bytes that GB18030 writes in two or four bytes, and bytes that no
// encoding accepts (lone lead and continuation bytes, overlong and surrogate forms, cut-off
// characters), which the page keeps raw and which merge with their neighbours when an edit
// brings them together.
const QByteArray kPieces[] = {
    "a", "<p>", "\r\n", "\r", "\n", "中", "文网", "€", "é", "·", "\xEF\xBC\x8C", "𠀀", "😀",
    "\xE4", "\xB8\xAD", "\x80", "\xFF", "\xC0\x80", "\xED\xA0\x80", "\xF0\x9F", "\xE4\xB8", "\xF4\x90\x80\x80",
};

} // namespace

class TestPageChanges : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void runningCountMatchesRecount_data();
    void runningCountMatchesRecount();
    void typingRefreshesStatusBeforeTheKeyReturns();
    void directEditsAreReportedOnceEach();
    void assistiveTechnologyIsToldAboutEdits_data();
    void assistiveTechnologyIsToldAboutEdits();

private:
    QsciScintilla *m_editor = nullptr;
    PageBuffer *m_page = nullptr;
};

void TestPageChanges::init()
{
    m_editor = new QsciScintilla;
    m_page = new PageBuffer(m_editor);
}

void TestPageChanges::cleanup()
{
    QAccessible::setActive(false);
    delete m_page;
    delete m_editor;
}

void TestPageChanges::runningCountMatchesRecount_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("assistiveTechnology");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("gb18030") << QByteArray("GB18030") << false << 1u;
    QTest::newRow("gb18030, other seed") << QByteArray("GB18030") << false << 77u;
    QTest::newRow("gb18030, screen reader on") << QByteArray("GB18030") << true << 5u;
    QTest::newRow("utf-8") << QByteArray("UTF-8") << false << 9u;
    QTest::newRow("big5") << QByteArray("Big5") << false << 3u;
    QTest::newRow("shift_jis") << QByteArray("Shift_JIS") << false << 4u;
    QTest::newRow("iso-2022-jp is recounted whole") << QByteArray("ISO-2022-JP") << false << 6u;
}

// Random edits of every kind, at byte positions that split characters too; after each one the
// page's length and its status text must be what a count of the whole text gives.
void TestPageChanges::runningCountMatchesRecount()
{
    QFETCH(QByteArray, encoding);
    QFETCH(bool, assistiveTechnology);
    QFETCH(quint32, seed);
    QAccessible::setActive(assistiveTechnology);
    QRandomGenerator random(seed);
    auto piece = [&] { return kPieces[random.bounded(int(std::size(kPieces)))]; };
    auto text = [&](int pieces) {
        QByteArray t;
        for (int i = 0; i < pieces; ++i)
            t += piece();
        return t;
    };
    DecodedPage start;
    start.document = text(300);
    start.format.encoding = encoding;
    m_page->loadDocument(start);

    // Every change replayed onto a copy must give the page's bytes; each one's removed bytes
    // must be the copy's bytes where it happened.
    QByteArray shadow = m_page->GetText();
    QString fault;
    PageSession &session = m_page->session();
    connect(&session, &PageSession::changed, this, [&](const PageChange &c) {
        if (shadow.mid(c.position, c.removed.size()) != c.removed && fault.isEmpty())
            fault = QStringLiteral("removed bytes at %1 differ").arg(c.position);
        shadow.replace(c.position, c.removed.size(), c.inserted);
    });
    connect(&session, &PageSession::reset, this, [&] { shadow = m_page->GetText(); });

    for (int step = 0; step < 1500; ++step) {
        const long length = m_editor->SendScintilla(Sci::SCI_GETLENGTH);
        const long at = long(random.bounded(quint32(length + 1)));
        const long span = std::min<long>(length - at, long(random.bounded(12u)));
        QString what;
        switch (random.bounded(12)) {
        case 0: { // directly on the editor, at a byte that may be inside a character
            const QByteArray t = text(1 + random.bounded(4));
            m_editor->SendScintilla(Sci::SCI_INSERTTEXT, uintptr_t(at), t.constData());
            what = QStringLiteral("insert %1 at %2").arg(QString::fromLatin1(t.toHex()), QString::number(at));
            break;
        }
        case 1:
            m_editor->SendScintilla(Sci::SCI_DELETERANGE, uintptr_t(at), span);
            what = QStringLiteral("delete %1 at %2").arg(span).arg(at);
            break;
        case 2: { // through the buffer, replacing a selection
            const QByteArray t = text(random.bounded(4));
            m_editor->SendScintilla(Sci::SCI_SETSEL, at, at + span);
            m_page->InsertAtCaret(QByteArrayView(t));
            what = QStringLiteral("replace %1 at %2 by %3").arg(span).arg(at).arg(QString::fromLatin1(t.toHex()));
            break;
        }
        case 3:
            m_editor->SendScintilla(Sci::SCI_SETSEL, at, at + span);
            m_page->DeleteSelection();
            what = QStringLiteral("delete selection %1 at %2").arg(span).arg(at);
            break;
        case 4:
            m_page->Undo();
            what = QStringLiteral("undo");
            break;
        case 5:
            m_editor->SendScintilla(Sci::SCI_REDO);
            what = QStringLiteral("redo");
            break;
        case 7: { // a range edit
            const QByteArray t = text(random.bounded(3));
            session.replace(at, at + span, t);
            what = QStringLiteral("replace range %1 at %2 by %3").arg(span).arg(at).arg(QString::fromLatin1(t.toHex()));
            break;
        }
        case 8: { // several edits as one undo step, undone at once half of the time
            const QByteArray before = m_page->GetText();
            {
                const PageSession::EditGroup group(session);
                m_editor->SendScintilla(Sci::SCI_SETSEL, at, at + span);
                m_page->InsertAtCaret(QByteArrayView(text(2)));
                session.replace(0, 0, text(1));
                m_page->InsertAtCaret(QByteArrayView(text(1)));
            }
            what = QStringLiteral("group at %1").arg(at);
            if (random.bounded(2)) {
                m_page->Undo();
                QCOMPARE(m_page->GetText(), before);
                what += QStringLiteral(", undone");
            }
            break;
        }
        case 9: // typing
            m_editor->SendScintilla(Sci::SCI_SETSEL, at, at + span);
            QTest::keyClicks(m_editor, QStringLiteral("x"));
            if (random.bounded(2))
                QTest::sendKeyEvent(QTest::Press, m_editor, Qt::Key_unknown, QStringLiteral("中"), Qt::NoModifier);
            if (random.bounded(2))
                QTest::keyClick(m_editor, Qt::Key_Backspace);
            what = QStringLiteral("typing at %1").arg(at);
            break;
        case 10:
            if (random.bounded(20) == 0) { // a new page or a load now and then
                DecodedPage next;
                next.document = text(50);
                next.format = m_page->format();
                if (random.bounded(2))
                    m_page->loadDocument(next);
                else
                    m_page->SetText(next.document);
                what = QStringLiteral("whole text replaced");
                break;
            }
            m_editor->SendScintilla(Sci::SCI_SETSEL, at, at + span);
            m_page->Cut();
            m_page->Paste();
            what = QStringLiteral("cut and paste at %1").arg(at);
            break;
        default: { // several changes in one step, then the event loop closes the last one
            m_editor->SendScintilla(Sci::SCI_DELETERANGE, uintptr_t(at), span);
            const QByteArray t = text(2);
            m_editor->SendScintilla(Sci::SCI_INSERTTEXT, uintptr_t(at), t.constData());
            QCoreApplication::processEvents();
            what = QStringLiteral("delete %1 and insert %2 at %3").arg(span).arg(QString::fromLatin1(t.toHex())).arg(at);
            break;
        }
        }
        const qint64 recount = pagefile::encodedLength(m_page->GetText(), m_page->format());
        if (m_page->encodedLength() != recount)
            QFAIL(qPrintable(QStringLiteral("step %1 (%2): running count %3, recount %4")
                                 .arg(step)
                                 .arg(what)
                                 .arg(m_page->encodedLength())
                                 .arg(recount)));
        // Changes made on the editor directly are reported once control is back in the event loop.
        QCoreApplication::processEvents();
        QCOMPARE(m_page->status().size, sizeText(recount));
        if (!fault.isEmpty() || shadow != m_page->GetText())
            QFAIL(qPrintable(QStringLiteral("step %1 (%2): replayed changes differ from the page %3").arg(step).arg(what, fault)));
    }
    QCOMPARE(m_page->GetLineCount(), m_page->status().lineCount.toInt());
}

void TestPageChanges::typingRefreshesStatusBeforeTheKeyReturns()
{
    m_page->SetText("ab\r\n");
    m_page->setModified(0);
    m_editor->SendScintilla(Sci::SCI_DOCUMENTEND);
    QSignalSpy status(m_page, &PageBuffer::statusChanged);
    QTest::keyClick(m_editor, Qt::Key_X);
    // No event processing in between: the change is reported as the key event returns.
    QCOMPARE(m_page->Modified(), 1);
    QVERIFY(!status.isEmpty());
    QCOMPARE(m_page->status().size, sizeText(5));
    QTest::keyClick(m_editor, Qt::Key_Return);
    QCOMPARE(m_page->status().lineCount, QStringLiteral("3"));
    QTest::keyClick(m_editor, Qt::Key_Backspace);
    QTest::keyClick(m_editor, Qt::Key_Backspace);
    QCOMPARE(m_page->status().lineCount, QStringLiteral("2"));
    QCOMPARE(m_page->status().size, sizeText(4));
    QCOMPARE(m_page->GetText(), QByteArray("ab\r\n"));
}

// A change made on the editor directly (a drop, a middle-click paste) is reported once control
// is back in the event loop, one change each with its own bytes, and the status follows.
void TestPageChanges::directEditsAreReportedOnceEach()
{
    m_page->SetText("");
    m_page->setModified(0);
    QList<PageChange> changes;
    connect(&m_page->session(), &PageSession::changed, this, [&](const PageChange &c) { changes << c; });
    QStringList sizes;
    connect(m_page, &PageBuffer::statusChanged, this, [&](const PageStatus &s) { sizes << s.size; });
    m_editor->SendScintilla(Sci::SCI_INSERTTEXT, 0UL, QByteArray(1024, 'x').constData());
    m_editor->SendScintilla(Sci::SCI_INSERTTEXT, 0UL, QByteArray(512, 'y').constData());
    m_editor->SendScintilla(Sci::SCI_DELETERANGE, 0UL, 1536L);
    QVERIFY(changes.isEmpty()); // never from inside the editor's own work
    QTRY_COMPARE(changes.size(), 3);
    using O = PageChange::Origin;
    QCOMPARE(changes[0], (PageChange{0, {}, QByteArray(1024, 'x'), O::Mouse}));
    QCOMPARE(changes[1], (PageChange{0, {}, QByteArray(512, 'y'), O::Mouse}));
    QCOMPARE(changes[2], (PageChange{0, QByteArray(512, 'y') + QByteArray(1024, 'x'), {}, O::Mouse}));
    QCOMPARE(sizes.size(), 3);
    QCOMPARE(sizes.last(), QStringLiteral("0k"));
    QCOMPARE(m_page->Modified(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(changes.size(), 3);
}

void TestPageChanges::assistiveTechnologyIsToldAboutEdits_data()
{
    QTest::addColumn<bool>("active");
    QTest::newRow("screen reader on") << true;
    QTest::newRow("no screen reader") << false;
}

// With a screen reader, QScintilla gets every insertion and deletion notification (the ones its
// accessibility reports) and the editor offers its full text interface. Without one, QScintilla
// sees none of them and the editor's interface has no text bookkeeping; the page follows all the same.
void TestPageChanges::assistiveTechnologyIsToldAboutEdits()
{
    QFETCH(bool, active);
    QAccessible::setActive(active);
    QSignalSpy notified(m_editor, &QsciScintilla::textChanged);
    m_page->SetText("中文<p>");
    m_editor->SendScintilla(Sci::SCI_GOTOPOS, 9L); // after "中文<p>": 5 characters, 9 bytes
    m_page->InsertAtCaret(QStringLiteral("好"));
    QCOMPARE(m_page->text(), QStringLiteral("中文<p>好"));
    QCOMPARE(m_page->status().size, sizeText(9));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_editor);
    QVERIFY(accessible);
    if (active) {
        QVERIFY(notified.count() >= 2);
        QVERIFY(accessible->textInterface());
        QCOMPARE(accessible->textInterface()->characterCount(), 6);
        QCOMPARE(accessible->textInterface()->text(0, 6), QStringLiteral("中文<p>好"));
    } else {
        QCOMPARE(notified.count(), 0);
        QVERIFY(!accessible->textInterface());
    }
    // A screen reader starting later gets QScintilla's own bookkeeping back.
    QAccessible::setActive(true);
    notified.clear();
    m_page->InsertAtCaret(QStringLiteral("!"));
    QCOMPARE(notified.count(), 1);
    accessible = QAccessible::queryAccessibleInterface(m_editor);
    QVERIFY(accessible->textInterface());
    QCOMPARE(accessible->textInterface()->text(0, 7), QStringLiteral("中文<p>好!"));
    QCOMPARE(m_page->status().size, sizeText(10));
}

QTEST_MAIN(TestPageChanges)
#include "tst_pagechanges.moc"
