/*
 * Tests a tab panel that has four reference lists, named vb, html, ihtml and asp, and signals
 * insertRequested when one of its entries is double-clicked. Each test function gets a new, shown
 * and active panel from init, which cleanup destroys afterwards. The tests check the lists'
 * contents, the caption font, how the tab headers fit, what becomes current, how tabs switch and
 * how entries are sized. The insertRequested tests check both whether the signal is emitted and
 * the exact text it carries.
 */
#include "ui/referencepanel.h"

#include <QListWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QtTest>

#include <memory>

namespace {
// Values 0 to 3 follow the panel's tab order, so each one is passed as an int wherever a tab index
// is expected, including in the data rows.
enum Tab { Vb, Html, Ihtml, Asp };
}

class TestReferencePanel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tabsAndLists_data();
    void tabsAndLists();
    void captionFont();
    void tabHeadersFitBelowListsAt160Pixels();
    void nothingCurrentAtStart();

    void doubleClickOnEntry_data();
    void doubleClickOnEntry();
    void doubleClickBelowEntries_data();
    void doubleClickBelowEntries();
    void keyboardFocusMakesNothingCurrent();

    void setCurrentTab();
    void entrySizesAsTheStyleGivesThem();

private:
    QListWidget *showTab(int tab);
    static void doubleClick(QListWidget *list, QPoint pos, bool pressFirst = true);
    static QPoint pointOn(QListWidget *list, int row);
    QPoint pointBelowEntries(QListWidget *list);

    // Re-created for every test function and data row, so no current entry, current tab or focus
    // carries over from an earlier case.
    std::unique_ptr<ReferencePanel> m_panel;
};

void TestReferencePanel::init()
{
    m_panel = std::make_unique<ReferencePanel>();
    // Tall enough that even the 138 vb entries leave empty space below the last one.
    m_panel->resize(220, 4000);
    m_panel->show();
    // The focusWidget comparisons later on only hold once the panel is the active window, so init
    // waits for activation and fails the test if it does not happen.
    QApplication::setActiveWindow(m_panel.get());
    QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
}

void TestReferencePanel::cleanup()
{
    m_panel.reset();
}

QListWidget *TestReferencePanel::showTab(int tab)
{
    // The tab is switched before its list is returned, so the mouse events and visualItemRect
    // calls act on the page that is on screen.
    m_panel->setCurrentTab(tab);
    return m_panel->list(tab);
}

// A user's double-click: press and release, then the double-click event and its release.
// Without pressFirst only the double-click event arrives, as some synthetic input sends it.
void TestReferencePanel::doubleClick(QListWidget *list, QPoint pos, bool pressFirst)
{
    if (pressFirst)
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, pos);
}

// Near the entry's left end: long html entries reach past the visible width.
QPoint TestReferencePanel::pointOn(QListWidget *list, int row)
{
    const QRect rect = list->visualItemRect(list->item(row));
    // Eight pixels in from the left and level with the vertical centre, so the point stays inside
    // the item even where its text runs past the viewport.
    return QPoint(rect.left() + 8, rect.center().y());
}

QPoint TestReferencePanel::pointBelowEntries(QListWidget *list)
{
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    // Twenty pixels below the last item, for example y = 2520 if that item ends at 2500. The point
    // falls inside the viewport only because init makes the panel 4000 pixels tall, and
    // doubleClickBelowEntries checks that.
    return QPoint(10, last.bottom() + 20);
}

void TestReferencePanel::tabsAndLists_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    // The vb list's first entry is the two characters quote and closing bracket, so both entries
    // are written as C++ escapes here.
    QTest::newRow("vb") << int(Vb) << "vb" << 138 << "\")" << "write";
    QTest::newRow("html") << int(Html) << "html" << 108 << "<!doctype>" << "<xmp></xmp>";
    QTest::newRow("ihtml") << int(Ihtml) << "ihtml" << 186 << "<!ihtml>" << "<iwhile></iwhile>";
    QTest::newRow("asp") << int(Asp) << "asp" << 21 << "HTTP_REFERER" << "SERVER_SOFTWARE";
}

void TestReferencePanel::tabsAndLists()
{
    QFETCH(int, tab);
    QFETCH(QString, caption);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);

    // Checks at panel level that hold the same for every row: four tabs, with their headers at the
    // bottom.
    QCOMPARE(m_panel->count(), 4);
    QCOMPARE(m_panel->tabPosition(), QTabWidget::South);
    QCOMPARE(m_panel->tabText(tab), caption);

    QListWidget *list = m_panel->list(tab);
    QVERIFY(list);
    QCOMPARE(m_panel->widget(tab), list);
    QCOMPARE(list->count(), count);
    QCOMPARE(list->item(0)->text(), first);
    QCOMPARE(list->item(count - 1)->text(), last);
    QVERIFY(!list->isSortingEnabled());
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);

    // An index outside 0 to 3 gives a null list rather than a valid one.
    QVERIFY(!m_panel->list(-1));
    QVERIFY(!m_panel->list(4));
}

void TestReferencePanel::captionFont()
{
    const QTabBar *bar = m_panel->findChild<QTabBar *>();
    QVERIFY(bar);
    const QFont font = bar->font();
    QCOMPARE(font.pixelSize(), 12);
    QCOMPARE(font.weight(), QFont::Normal);
    QVERIFY(font.families().contains(QStringLiteral("宋体")));
    // The lists keep the ordinary font: only the captions use the Song face.
    QListWidget *list = m_panel->list(Vb);
    QCOMPARE(list->font(), QApplication::font(list));
}

// At its usual 160 pixels every header must be reachable without scroll arrows.
void TestReferencePanel::tabHeadersFitBelowListsAt160Pixels()
{
    m_panel->resize(160, 419);
    const QTabBar *bar = m_panel->findChild<QTabBar *>();
    QVERIFY(bar);
    QTRY_COMPARE(m_panel->width(), 160);

    const QRect panelRect = m_panel->rect();
    for (int tab = 0; tab < bar->count(); ++tab) {
        // tabRect is in the bar's own coordinates, so its corner is mapped into the panel before
        // the header is compared with panelRect.
        const QRect header(bar->mapTo(m_panel.get(), bar->tabRect(tab).topLeft()), bar->tabRect(tab).size());
        QVERIFY2(panelRect.contains(header), qPrintable(bar->tabText(tab)));
        const QListWidget *list = m_panel->list(tab);
        // The header's top must be at or below the mapped bottom edge of its list, so the captions
        // sit under the list and do not cover it.
        QVERIFY(header.top() >= list->mapTo(m_panel.get(), QPoint(0, list->height())).y());
    }
}

void TestReferencePanel::nothingCurrentAtStart()
{
    for (int tab = 0; tab < m_panel->count(); ++tab) {
        QListWidget *list = showTab(tab);
        QCOMPARE(list->currentRow(), -1);
        QVERIFY(list->selectedItems().isEmpty());
    }
}

void TestReferencePanel::doubleClickOnEntry_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("pressFirst");
    QTest::addColumn<QStringList>("inserted");

    // The expected texts are compared character for character, so doubled blanks and the spelling
    // of closing tags must be inserted exactly as they are listed here.
    QTest::newRow("vb script opener") << int(Vb) << 4 << true << QStringList{"<%"};
    QTest::newRow("vb quote and bracket") << int(Vb) << 0 << true << QStringList{"\")"};
    QTest::newRow("vb last") << int(Vb) << 137 << true << QStringList{"write"};
    QTest::newRow("vb double-click event alone") << int(Vb) << 6 << false << QStringList{"Eof"};
    QTest::newRow("html marquee keeps double blanks")
        << int(Html) << 62 << true << QStringList{"<marquee  direction=left  behaviour= slide >text</marquee>"};
    QTest::newRow("html mailto") << int(Html) << 60 << true
                                 << QStringList{"<a href=\"mailto:webmaster@example.com\">webmaster@example.com</a>"};
    QTest::newRow("ihtml first") << int(Ihtml) << 0 << true << QStringList{"<!ihtml>"};
    QTest::newRow("ihtml misspelt closer") << int(Ihtml) << 144 << true << QStringList{"<isqltrans></islqtrans>"};
    QTest::newRow("ihtml double-click event alone") << int(Ihtml) << 2 << false << QStringList{"<iaddheader>"};
    // An empty list means no insertRequested emission at all, which is different from an emission
    // carrying an empty string.
    QTest::newRow("asp inserts nothing") << int(Asp) << 3 << true << QStringList{};
    QTest::newRow("asp double-click event alone") << int(Asp) << 3 << false << QStringList{};
}

void TestReferencePanel::doubleClickOnEntry()
{
    QFETCH(int, tab);
    QFETCH(int, row);
    QFETCH(bool, pressFirst);
    QFETCH(QStringList, inserted);

    QListWidget *list = showTab(tab);
    QVERIFY(list);
    // The spy is created after the tab switch, so it records only what the double-click produces.
    QSignalSpy spy(m_panel.get(), &ReferencePanel::insertRequested);

    QListWidgetItem *item = list->item(row);
    // Scrolling first means that visualItemRect gives a position on screen even for far rows such
    // as vb row 137.
    list->scrollToItem(item);
    doubleClick(list, pointOn(list, row), pressFirst);

    QStringList actual;
    // Collects the first argument of each emission, so the number of emissions and their texts are
    // compared together.
    for (const QList<QVariant> &args : spy)
        actual << args.at(0).toString();
    QCOMPARE(actual, inserted);

    // The list keeps its entry and the focus, so typing goes on in the list.
    QCOMPARE(list->currentRow(), row);
    QCOMPARE(QApplication::focusWidget(), list);
}

void TestReferencePanel::doubleClickBelowEntries_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<QStringList>("inserted");

    // With no entry current, a double-click in the empty space is still expected to emit once,
    // carrying empty text.
    QTest::newRow("vb nothing current inserts empty text") << int(Vb) << -1 << QStringList{""};
    QTest::newRow("vb inserts current entry") << int(Vb) << 3 << QStringList{"(\""};
    QTest::newRow("html nothing current inserts empty text") << int(Html) << -1 << QStringList{""};
    QTest::newRow("html inserts current entry") << int(Html) << 1
                                                << QStringList{"<a href=\"http://\" target=\"_Blank\" ></a>"};
    // For ihtml and asp, empty space does not emit, even when an entry is current.
    QTest::newRow("ihtml ignores empty space") << int(Ihtml) << 5 << QStringList{};
    QTest::newRow("asp ignores empty space") << int(Asp) << 2 << QStringList{};
}

void TestReferencePanel::doubleClickBelowEntries()
{
    QFETCH(int, tab);
    QFETCH(int, currentRow);
    QFETCH(QStringList, inserted);

    QListWidget *list = showTab(tab);
    QVERIFY(list);
    if (currentRow >= 0) {
        // This click happens before the spy exists, so only the current row it sets matters to the
        // test.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOn(list, currentRow));
        QCOMPARE(list->currentRow(), currentRow);
    }
    const QPoint below = pointBelowEntries(list);
    QVERIFY2(list->viewport()->rect().contains(below), "the panel leaves no empty space below the entries");
    // Makes sure the double-click really hits empty space and not an item.
    QVERIFY(!list->itemAt(below));

    QSignalSpy spy(m_panel.get(), &ReferencePanel::insertRequested);
    doubleClick(list, below);

    QStringList actual;
    for (const QList<QVariant> &args : spy)
        actual << args.at(0).toString();
    QCOMPARE(actual, inserted);
    // Double-clicking in empty space neither clears nor changes the current row, and the list
    // keeps the focus.
    QCOMPARE(list->currentRow(), currentRow);
    QCOMPARE(QApplication::focusWidget(), list);
}

// Reaching the list by keyboard must not choose an entry on the user's behalf.
void TestReferencePanel::keyboardFocusMakesNothingCurrent()
{
    QListWidget *list = showTab(Vb);
    // Focus with the tab reason, as the keyboard gives it; the row must stay at -1 afterwards.
    list->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->currentRow(), -1);

    QSignalSpy spy(m_panel.get(), &ReferencePanel::insertRequested);
    doubleClick(list, pointBelowEntries(list));
    // With nothing current, exactly one insertion with empty text is expected, matching the
    // mouse-only case in doubleClickBelowEntries.
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QString());

    // The arrow keys still start at the first entry.
    QTest::keyClick(list, Qt::Key_Down);
    // Starting from row -1, one Down key press makes row 0 current.
    QCOMPARE(list->currentRow(), 0);
}

void TestReferencePanel::setCurrentTab()
{
    QSignalSpy changed(m_panel.get(), &QTabWidget::currentChanged);
    const int start = m_panel->currentIndex();
    // Picks a tab different from the start one: a start of 0 gives 3, and a start of 3 gives 0.
    const int other = start == Asp ? Vb : Asp;

    m_panel->setCurrentTab(other);
    QCOMPARE(m_panel->currentIndex(), other);
    QCOMPARE(m_panel->currentWidget(), m_panel->list(other));
    QCOMPARE(changed.size(), 1);

    // Setting the tab that is already current, or an index outside the range, must emit no further
    // currentChanged and must leave the index unchanged.
    m_panel->setCurrentTab(other);
    m_panel->setCurrentTab(-1);
    m_panel->setCurrentTab(4);
    QCOMPARE(m_panel->currentIndex(), other);
    QCOMPARE(changed.size(), 1);
}

// The lists size their entries from font advances; the result has to be the style's own.
void TestReferencePanel::entrySizesAsTheStyleGivesThem()
{
    // A default delegate gives the reference size that the style would report for the same option
    // and index.
    const QStyledItemDelegate plain;
    for (int tab = 0; tab < m_panel->count(); ++tab) {
        QListWidget *list = showTab(tab);
        QVERIFY(list);
        QStyleOptionViewItem option;
        // The option is built from the viewport's state and the list's font, so both delegates
        // measure under the same conditions.
        option.initFrom(list->viewport());
        option.font = list->font();
        QAbstractItemDelegate *delegate = list->itemDelegate();
        for (int row = 0; row < list->count(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const QSize got = delegate->sizeHint(option, index);
            const QSize want = plain.sizeHint(option, index);
            // The height must match exactly, but a width one pixel off is allowed, so a width of
            // 101 against 100 passes while 102 fails.
            QVERIFY2(got.height() == want.height() && std::abs(got.width() - want.width()) <= 1,
                     qPrintable(QStringLiteral("tab %1, \"%2\": %3 x %4, the style gives %5 x %6")
                                    .arg(tab)
                                    .arg(list->item(row)->text())
                                    .arg(got.width())
                                    .arg(got.height())
                                    .arg(want.width())
                                    .arg(want.height())));
        }
    }
}

// Creates the application object and runs every private slot, giving each data-driven test one run
// per row.
QTEST_MAIN(TestReferencePanel)
#include "tst_referencepanel.moc"
