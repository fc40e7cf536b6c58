/*
 * Checks that AppStyle hands out the same standard pictures as a plain instance of its base style,
 * and that a crowded menu bar shows an overflow button that has a picture. sameIcons runs once per
 * row of sameIcons_data. For each row it compares null state, size and pixels against a style made
 * fresh from the base style's name. menuBarOverflowButton builds a real window, fills its menu bar
 * and waits for the button to appear.
 */
#include "ui/appstyle.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <memory>

class TestAppStyle : public QObject
{
    Q_OBJECT

private slots:
    void sameIcons_data();
    void sameIcons();
    void menuBarOverflowButton();
};

// Three overflow rows cover both orientations and two sizes; the warning row checks a picture the
// style passes through unchanged.
void TestAppStyle::sameIcons_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QSize>("size");

    QTest::newRow("menu bar overflow, horizontal") << int(QStyle::SP_ToolBarHorizontalExtensionButton) << QSize(16, 16);
    QTest::newRow("menu bar overflow, vertical") << int(QStyle::SP_ToolBarVerticalExtensionButton) << QSize(16, 16);
    QTest::newRow("overflow at twice the size") << int(QStyle::SP_ToolBarHorizontalExtensionButton) << QSize(32, 32);
    QTest::newRow("warning, passed through") << int(QStyle::SP_MessageBoxWarning) << QSize(32, 32);
}

// The style only changes when a picture is read, never which picture it is.
void TestAppStyle::sameIcons()
{
    QFETCH(int, which);
    QFETCH(QSize, size);

    AppStyle style;
    // A second, independent style of the same kind as the base supplies the reference pictures,
    // and the pointer owns it.
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(style.baseStyle()->name()));
    QVERIFY(plain);
    const auto sp = QStyle::StandardPixmap(which);

    const QIcon deferred = style.standardIcon(sp);
    const QIcon expected = plain->standardIcon(sp);
    QVERIFY(!deferred.isNull());
    QCOMPARE(deferred.isNull(), expected.isNull());
    QCOMPARE(deferred.actualSize(size), expected.actualSize(size));
    // Both images are converted to one format, so the comparison is of pixels and not of how each
    // pixmap happened to be stored.
    const QImage got = deferred.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage want = expected.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!want.isNull());
    QCOMPARE(got, want);

    // A copy made before the first use draws the same.
    QIcon copy = style.standardIcon(sp);
    // `copy` itself is never drawn, so the first read of the picture happens through the copy.
    const QIcon copied = copy;
    QCOMPARE(copied.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32), want);
}

void TestAppStyle::menuBarOverflowButton()
{
    // A window narrower than its menus shows the overflow button with its picture.
    auto *style = new AppStyle;
    QMainWindow window;
    // QWidget::setStyle does not take ownership, so the style is parented to the window and is
    // deleted with it.
    window.setStyle(style);
    style->setParent(&window);
    for (const char *title : {"文件", "编辑", "插入", "格式", "工具", "帮助", "模板", "窗口"})
        window.menuBar()->addMenu(QString::fromUtf8(title))->addAction(QStringLiteral("x"));
    // At 120 pixels wide the eight menus cannot all fit, so the menu bar shows its extension
    // button.
    window.resize(120, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QToolButton *overflow = window.menuBar()->findChild<QToolButton *>();
    QVERIFY(overflow);
    // This check is retried because the button may only become visible after the layout settles,
    // once the window is exposed.
    QTRY_VERIFY(overflow->isVisible());
    QVERIFY(!overflow->icon().isNull());
    QVERIFY(!overflow->icon().pixmap(overflow->iconSize()).isNull());
}

QTEST_MAIN(TestAppStyle)
#include "tst_appstyle.moc"
