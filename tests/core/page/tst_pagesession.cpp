// The page session: where each change comes from and with which bytes, edit groups, views
// sharing a page across a document swap, the file identity and the saved revision.
#include "core/page/pagebuffer.h"
#include "core/page/pagesession.h"
#include <Qsci/qsciscintilla.h>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {
using Sci = QsciScintillaBase;
using O = PageChange::Origin;
}

class TestPageSession : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void changesNameTheirOrigin();
    void groupIsOneUndoStepAndOneBurst();
    void slotsMayEditThePage();
    void longEditIsOneStepAndTakesNothingBetween();
    void replaceChangesOnlyItsRange_data();
    void replaceChangesOnlyItsRange();
    void viewsShareThePageAcrossADocumentSwap();
    void fileIdentityAndSavedRevision();
    void failedLoadKeepsEverything();
    void newPageForgetsHistoryWhateverItsSize_data();
    void newPageForgetsHistoryWhateverItsSize();

private:
    QsciScintilla *m_editor = nullptr;
    PageBuffer *m_page = nullptr;
    QList<PageChange> m_changes;
    int m_groupsEnded = 0;
};

void TestPageSession::init()
{
    m_editor = new QsciScintilla;
    m_page = new PageBuffer(m_editor);
    m_changes.clear();
    m_groupsEnded = 0;
    connect(&m_page->session(), &PageSession::changed, this, [this](const PageChange &c) { m_changes << c; });
    connect(&m_page->session(), &PageSession::editGroupEnded, this, [this] { ++m_groupsEnded; });
}

void TestPageSession::cleanup()
{
    delete m_page;
    delete m_editor;
}

void TestPageSession::changesNameTheirOrigin()
{
    PageSession &session = m_page->session();
    m_page->SetText("ab");
    m_changes.clear();
    m_editor->SendScintilla(Sci::SCI_GOTOPOS, 2L);
    QTest::keyClick(m_editor, Qt::Key_X);
    m_page->InsertAtCaret(QStringLiteral("中"));
    m_page->Undo();
    session.redo();
    session.replace(0, 1, "A");
    const qsizetype before = m_changes.size();
    m_editor->SendScintilla(Sci::SCI_INSERTTEXT, 0UL, "m"); // as a drop does
    QCOMPARE(m_changes.size(), before); // it waits for the event loop
    QTRY_COMPARE(m_changes.size(), before + 1);
    const QList<PageChange> expected = {
        {2, {}, "x", O::Typing},
        {3, {}, "\xE4\xB8\xAD", O::Command},
        {3, "\xE4\xB8\xAD", {}, O::Undo},
        {3, {}, "\xE4\xB8\xAD", O::Redo},
        {0, "a", "A", O::Replace},
        {0, {}, "m", O::Mouse},
    };
    // A replacement may come as a removal and an insertion; join them for the comparison.
    QList<PageChange> joined;
    for (const PageChange &c : std::as_const(m_changes)) {
        if (!joined.isEmpty() && joined.last().inserted.isEmpty() && c.removed.isEmpty()
            && c.position == joined.last().position && c.origin == joined.last().origin && c.origin == O::Replace) {
            joined.last().inserted = c.inserted;
            continue;
        }
        joined << c;
    }
    QCOMPARE(joined, expected);
    QCOMPARE(m_page->GetText(), QByteArray("mAbx中"));
}

void TestPageSession::groupIsOneUndoStepAndOneBurst()
{
    PageSession &session = m_page->session();
    m_page->SetText("<p>");
    m_editor->SendScintilla(Sci::SCI_GOTOPOS, 3L);
    m_changes.clear();
    int changesAtGroupEnd = -1;
    connect(&session, &PageSession::editGroupEnded, this, [&] { changesAtGroupEnd = int(m_changes.size()); });
    {
        const PageSession::EditGroup group(session);
        m_page->InsertAtCaret(QStringLiteral("<table>\r\n"));
        m_page->InsertAtCaret(QStringLiteral("<tr>"));
        session.replace(0, 3, "<div>");
        QVERIFY(m_changes.isEmpty()); // held until the group ends
    }
    QCOMPARE(m_groupsEnded, 1);
    QCOMPARE(changesAtGroupEnd, int(m_changes.size()));
    QVERIFY(m_changes.size() >= 3);
    QCOMPARE(m_page->GetText(), QByteArray("<div><table>\r\n<tr>"));
    QVERIFY(session.canUndo());
    m_page->Undo();
    QCOMPARE(m_page->GetText(), QByteArray("<p>"));
    QVERIFY(!session.canUndo()); // SetText forgot what came before
}

// A slot connected to `changed` edits the page; the editing area must not drop that edit.
void TestPageSession::slotsMayEditThePage()
{
    PageSession &session = m_page->session();
    m_page->SetText("");
    bool once = false;
    connect(&session, &PageSession::changed, this, [&](const PageChange &c) {
        if (!once && c.inserted == "<b>") {
            once = true;
            session.replace(c.position + c.inserted.size(), c.position + c.inserted.size(), "</b>");
        }
    });
    QTest::keyClicks(m_editor, QStringLiteral("<b>"));
    m_editor->SendScintilla(Sci::SCI_INSERTTEXT, 0UL, "<b>");
    QTRY_VERIFY(once);
    QCOMPARE(m_page->GetText(), QByteArray("<b></b><b>"));
}

// A long edit: each of its edits is handed out as it is made, the whole is one undo step, the
// editing area takes no keys meanwhile, and any other edit or save has it finished first.
void TestPageSession::longEditIsOneStepAndTakesNothingBetween()
{
    PageSession &session = m_page->session();
    m_page->SetText("a-b-c");
    m_editor->SendScintilla(Sci::SCI_GOTOPOS, 5L);
    m_changes.clear();
    std::unique_ptr<PageSession::LongEdit> edit;
    edit = std::make_unique<PageSession::LongEdit>(session, [&] {
        edit->replace(5, 6, "C");
        edit.reset();
    });
    QVERIFY(session.inLongEdit());
    edit->replace(0, 1, "AA");
    QCOMPARE(m_changes.size(), 2); // the removal and the insertion, at once
    QCOMPARE(m_changes.last().inserted, QByteArray("AA"));
    QCOMPARE(m_changes.last().origin, O::Replace);
    QCOMPARE(m_groupsEnded, 0);
    QTest::keyClicks(m_editor, QStringLiteral("xy"));
    m_editor->SendScintilla(Sci::SCI_DELETEBACK);
    QCOMPARE(session.text(), QByteArray("AA-b-c"));
    edit->replace(3, 4, "B");
    // Another edit: the rest of the long one goes in before it.
    session.replace(0, 0, "<");
    QVERIFY(!edit);
    QVERIFY(!session.inLongEdit());
    QCOMPARE(m_groupsEnded, 2);
    QCOMPARE(session.text(), QByteArray("<AA-B-C"));
    QVERIFY(!m_editor->isReadOnly());
    m_page->Undo();
    QCOMPARE(session.text(), QByteArray("AA-B-C"));
    m_page->Undo();
    QCOMPARE(session.text(), QByteArray("a-b-c"));

    // A save reads the page whole.
    edit = std::make_unique<PageSession::LongEdit>(session, [&] {
        edit->replace(0, 1, "z");
        edit.reset();
    });
    QCOMPARE(m_page->GetText(), QByteArray("z-b-c"));
    QVERIFY(!session.inLongEdit());

    // One that edits nothing leaves no step behind.
    session.clearUndoHistory();
    {
        const PageSession::LongEdit nothing(session, {});
    }
    QVERIFY(!session.canUndo());
}

void TestPageSession::replaceChangesOnlyItsRange_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("insert") << QByteArray("ab") << 1 << 1 << QByteArray("X") << QByteArray("aXb");
    QTest::newRow("delete") << QByteArray("abc") << 0 << 2 << QByteArray() << QByteArray("c");
    QTest::newRow("around raw bytes") << QByteArray("\xFF" "a\x80") << 1 << 2 << QByteArray("中") << QByteArray("\xFF中\x80");
    QTest::newRow("CR LF kept") << QByteArray("a\r\nb") << 3 << 4 << QByteArray("c\r") << QByteArray("a\r\nc\r");
    QTest::newRow("range past the end is clamped") << QByteArray("ab") << 1 << 99 << QByteArray("Z") << QByteArray("aZ");
}

void TestPageSession::replaceChangesOnlyItsRange()
{
    QFETCH(QByteArray, before);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, after);
    PageSession &session = m_page->session();
    m_page->SetText(before);
    m_editor->SendScintilla(Sci::SCI_GOTOPOS, 0L);
    session.replace(from, to, bytes);
    QCOMPARE(m_page->GetText(), after);
    QCOMPARE(session.caret(), qint64(0));
    session.undo();
    QCOMPARE(m_page->GetText(), before);
}

// Two views on one page, one with settings of its own; a page large enough to be held without
// colours replaces the document under both.
void TestPageSession::viewsShareThePageAcrossADocumentSwap()
{
    PageSession &session = m_page->session();
    QsciScintilla second;
    m_editor->setTabWidth(3);
    m_editor->setIndentationsUseTabs(false);
    session.attach(&second);
    QCOMPARE(session.views().size(), 2);
    QCOMPARE(second.tabWidth(), 3);

    // Lines of ordinary length: a single line of megabytes takes the editor seconds to lay out.
    QByteArray large = QByteArray("x").repeated(78) + "\r\n";
    large = large.repeated(PageSession::ColourLimit / large.size() + 1);
    QSignalSpy resets(&session, &PageSession::reset);
    m_page->SetText(large);
    QVERIFY(!session.coloured());
    QVERIFY(resets.count() >= 1);
    for (QsciScintilla *view : {m_editor, &second}) {
        QCOMPARE(view->SendScintilla(Sci::SCI_GETLENGTH), long(large.size()));
        QCOMPARE(view->tabWidth(), 3);
        QVERIFY(!view->indentationsUseTabs());
        QCOMPARE(view->SendScintilla(Sci::SCI_GETCODEPAGE), long(Sci::SC_CP_UTF8));
        QCOMPARE(view->eolMode(), QsciScintilla::EolWindows);
    }
    // Typing in the second view is seen through the first and reported once.
    m_changes.clear();
    second.SendScintilla(Sci::SCI_GOTOPOS, 0L);
    second.SendScintilla(Sci::SCI_REPLACESEL, 0UL, "y");
    QTRY_COMPARE(m_changes.size(), 1);
    QCOMPARE(m_changes.first().inserted, QByteArray("y"));
    QCOMPARE(m_page->GetText().left(2), QByteArray("yx"));

    m_page->SetText("small");
    QVERIFY(session.coloured());
    QCOMPARE(second.text(), QStringLiteral("small"));
    QCOMPARE(second.tabWidth(), 3);
}

void TestPageSession::fileIdentityAndSavedRevision()
{
    PageSession &session = m_page->session();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<p>\xD6\xD0</p>"); // GB18030
    file.close();

    QSignalSpy modified(&session, &PageSession::modifiedChanged);
    QSignalSpy loaded(&session, &PageSession::loaded);
    QString error;
    QVERIFY(m_page->loadFile(path, &error));
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(session.path(), path);
    QVERIFY(!session.isModified());
    QCOMPARE(m_page->Modified(), 1); // the window's prompt flag still counts a load as a change

    m_editor->SendScintilla(Sci::SCI_GOTOPOS, 0L);
    QTest::keyClick(m_editor, Qt::Key_A);
    QVERIFY(session.isModified());
    session.undo();
    QVERIFY(!session.isModified()); // back at what was loaded
    QTest::keyClick(m_editor, Qt::Key_B);
    QVERIFY(session.isModified());

    const QString other = dir.filePath(QStringLiteral("other.html"));
    QSignalSpy saved(&session, &PageSession::saved);
    session.markSaved(other);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(session.path(), other);
    QVERIFY(!session.isModified());
    QVERIFY(modified.count() >= 3);

    m_page->SetText("");
    QVERIFY(session.path().isEmpty()); // a new page belongs to no file
    QVERIFY(session.isModified());
}

void TestPageSession::failedLoadKeepsEverything()
{
    PageSession &session = m_page->session();
    m_page->SetText("keep");
    session.markSaved(QStringLiteral("/nowhere/kept.html"));
    QString error;
    QVERIFY(!m_page->loadFile(QStringLiteral("/nowhere/missing.html"), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(m_page->GetText(), QByteArray("keep"));
    QCOMPARE(session.path(), QStringLiteral("/nowhere/kept.html"));
}

void TestPageSession::newPageForgetsHistoryWhateverItsSize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("small") << qint64(100);
    QTest::newRow("large") << PageSession::ColourLimit + 10;
}

void TestPageSession::newPageForgetsHistoryWhateverItsSize()
{
    QFETCH(qint64, size);
    QByteArray line = QByteArray("o").repeated(98) + "\r\n";
    m_page->SetText(line.repeated(size / line.size() + 1));
    m_page->InsertAtCaret(QStringLiteral("typed"));
    QVERIFY(m_page->CanUndo());
    m_page->SetText("");
    m_page->InsertAtCaret(QStringLiteral("new"));
    m_page->Undo();
    QCOMPARE(m_page->GetText(), QByteArray());
    QVERIFY(!m_page->CanUndo());
}

QTEST_MAIN(TestPageSession)
#include "tst_pagesession.moc"
