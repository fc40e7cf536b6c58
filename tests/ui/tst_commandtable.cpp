/*
 * Checks the static command table that commandtable::rows() returns, row by row, without building
 * any window. Rows are read in order, so a menu must be listed before any submenu, separator or
 * command under it. Paths join captions with slashes. The other tests check which rows carry an
 * action and its argument range, the toolbar positions along each tab, and that command ids are
 * unique.
 */
#include "ui/commandtable.h"
#include <QSet>
#include <QtTest>

class TestCommandTable : public QObject
{
    Q_OBJECT
private slots:
    void menuPathsAreUniqueAndRooted();
    void everyCommandIsBound();
    void toolbarPositionsAreUniqueAndOrdered();
    void commandIdsAreUnique();
};

void TestCommandTable::menuPathsAreUniqueAndRooted()
{
    QSet<QString> menus;
    QSet<QString> commands;
    for (const CommandRow &row : commandtable::rows()) {
        if (row.kind == CommandRow::Kind::Button) {
            QVERIFY(!row.path);
            continue;
        }
        // Every row except a button carries a path; for a command such as "  编辑  /撤消", the part
        // before the last slash, "  编辑  ", must already be a known menu.
        QVERIFY(row.path);
        const QString path = QString::fromUtf8(row.path);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        switch (row.kind) {
        case CommandRow::Kind::Menu:
            QCOMPARE(slash, -1);
            QVERIFY2(!menus.contains(path), qPrintable(path));
            menus.insert(path);
            break;
        case CommandRow::Kind::Submenu:
            QVERIFY2(menus.contains(path.left(slash)), qPrintable(path));
            QVERIFY2(!menus.contains(path), qPrintable(path));
            menus.insert(path);
            break;
        case CommandRow::Kind::Separator:
            QVERIFY2(menus.contains(path), qPrintable(path));
            break;
        case CommandRow::Kind::Command:
            // Requiring slash > 0 also rejects a path that starts with a slash, since it would
            // have an empty parent.
            QVERIFY2(slash > 0 && menus.contains(path.left(slash)), qPrintable(path));
            QVERIFY2(!commands.contains(path), qPrintable(path));
            commands.insert(path);
            break;
        case CommandRow::Kind::Button:
            break;
        }
    }
}

void TestCommandTable::everyCommandIsBound()
{
    for (const CommandRow &row : commandtable::rows()) {
        // Only the Command and Button kinds carry an action; every other kind must have
        // Action::Kind::None.
        const bool bindable = row.kind == CommandRow::Kind::Command || row.kind == CommandRow::Kind::Button;
        QCOMPARE(row.action.kind != Action::Kind::None, bindable);
        if (row.action.kind == Action::Kind::Snippet) {
            QVERIFY(row.action.arg >= 0 && row.action.arg < int(markup::SnippetId::Count));
        } else if (row.action.kind == Action::Kind::Dialog) {
            // Dialog arguments are accepted up to DialogId::EditorBackground inclusive, and
            // reference tabs accept 0 to 3.
            QVERIFY(row.action.arg >= 0 && row.action.arg <= int(DialogId::EditorBackground));
        } else if (row.action.kind == Action::Kind::ReferenceTab) {
            QVERIFY(row.action.arg >= 0 && row.action.arg < 4);
        }
    }
}

void TestCommandTable::toolbarPositionsAreUniqueAndOrdered()
{
    QMap<int, int> lastLeft;
    for (const CommandRow &row : commandtable::rows()) {
        if (row.kind != CommandRow::Kind::Button)
            continue;
        QVERIFY(row.tab >= 0 && row.tab < int(commandtable::toolbarTabs().size()));
        // Left edges grow along a tab and no two buttons overlap.
        QVERIFY2(row.left >= lastLeft.value(row.tab, -32) + 32, qPrintable(QString::number(row.left)));
        lastLeft[row.tab] = row.left;
        QVERIFY2(row.picture || row.caption, "a button shows a picture or a caption");
    }
}

void TestCommandTable::commandIdsAreUnique()
{
    QSet<QByteArray> ids;
    for (const CommandRow &row : commandtable::rows()) {
        if (!row.id)
            continue;
        QVERIFY2(row.kind == CommandRow::Kind::Command, row.id);
        QVERIFY2(!ids.contains(row.id), row.id);
        ids.insert(row.id);
        // A part's command is found only by its id.
        if (row.action.kind == Action::Kind::Part)
            QVERIFY(row.id);
    }
    // The first loop skips rows without an id, so it cannot catch a part row that lacks one; this
    // pass checks every row.
    for (const CommandRow &row : commandtable::rows())
        QVERIFY2(row.action.kind != Action::Kind::Part || row.id, row.path);
}

QTEST_MAIN(TestCommandTable)
#include "tst_commandtable.moc"
