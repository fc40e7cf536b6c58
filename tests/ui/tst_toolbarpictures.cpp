#include "ui/toolbarpictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QTest>

namespace {

struct PictureRow
{
    const char *name;
    QSize size;
};

// Each picture at the size its toolbar button shows it.
const PictureRow pictureRows[] = {
    {.name = "link", .size = {18, 18}},
    {.name = "envelope", .size = {28, 28}},
    {.name = "anchor", .size = {26, 26}},
    {.name = "table", .size = {26, 27}},
    {.name = "image", .size = {26, 25}},
    {.name = "flash", .size = {23, 22}},
    {.name = "script", .size = {26, 25}},
    {.name = "hr", .size = {30, 28}},
    {.name = "calendar", .size = {26, 29}},
    {.name = "comment", .size = {27, 25}},
    {.name = "form", .size = {32, 32}},
    {.name = "button", .size = {32, 32}},
    {.name = "textbox", .size = {32, 32}},
    {.name = "radio", .size = {32, 32}},
    {.name = "checkbox", .size = {32, 32}},
    {.name = "select", .size = {32, 32}},
    {.name = "groupbox", .size = {32, 32}},
    {.name = "ent_trade", .size = {26, 25}},
    {.name = "ent_reg", .size = {26, 25}},
    {.name = "ent_copy", .size = {30, 28}},
    {.name = "ent_para", .size = {26, 25}},
    {.name = "ent_pound", .size = {26, 25}},
    {.name = "ent_cent", .size = {26, 25}},
    {.name = "ent_yen", .size = {30, 28}},
    {.name = "ent_sect", .size = {26, 25}},
    {.name = "ent_permille", .size = {26, 25}},
    {.name = "mediaplayer", .size = {23, 22}},
    {.name = "sound", .size = {16, 16}},
    {.name = "app", .size = {32, 32}},
};

struct Ink
{
    qsizetype pixels = 0;
    QRect bounds;
};

Ink inkOf(const QImage &image)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 0)
                continue;
            ++ink.pixels;
            ink.bounds |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

QImage renderAt(QSvgRenderer &renderer, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// A drawing that came out empty, or tiny in a corner because its coordinates do not fit its
// canvas, fails here; the thresholds leave room for narrow glyphs such as the cent sign.
void verifyDrawn(const QImage &image, int scale)
{
    const Ink ink = inkOf(image);
    const qsizetype area = qsizetype(image.width()) * image.height();
    QVERIFY2(ink.pixels * 20 >= area,
             qPrintable(QStringLiteral("at %1x only %2 of %3 pixels drawn").arg(scale).arg(ink.pixels).arg(area)));
    QVERIFY2(ink.bounds.width() * 3 >= image.width() && ink.bounds.height() * 3 >= image.height(),
             qPrintable(QStringLiteral("at %1x the drawing spans only %2 x %3 of %4 x %5")
                            .arg(scale)
                            .arg(ink.bounds.width())
                            .arg(ink.bounds.height())
                            .arg(image.width())
                            .arg(image.height())));
}

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/pictures/%1.svg").arg(name);
}

} // namespace

class TestToolbarPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawing_data();
    void drawing();
    void icon_data();
    void icon();
    void unknownName_data();
    void unknownName();
    void namesMatchResources();
};

void TestToolbarPictures::initTestCase()
{
    // Registers the resource, which the direct renderer checks below read.
    QVERIFY(!toolbarPictureNames().isEmpty());
}

void TestToolbarPictures::drawing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");

    for (const PictureRow &row : pictureRows)
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.size;
}

void TestToolbarPictures::drawing()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);

    QCOMPARE(toolbarPictureSize(name), size);

    QSvgRenderer renderer(resourcePath(name));
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.defaultSize(), size);
    // A canvas that differs from the picture's size would be scaled, and blurred, at 100%.
    QCOMPARE(renderer.viewBoxF(), QRectF(QPointF(0, 0), QSizeF(size)));

    // Text elements would look different, or vanish, wherever other fonts are installed.
    QFile file(resourcePath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("<text"));

    for (const int scale : {1, 2}) {
        verifyDrawn(renderAt(renderer, size * scale), scale);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestToolbarPictures::icon_data()
{
    drawing_data();
}

void TestToolbarPictures::icon()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);

    const QIcon icon = toolbarPicture(name);
    QVERIFY(!icon.isNull());
    // One natural size, so that the window system asks for a single rendering of the icon.
    QCOMPARE(icon.availableSizes(), QList<QSize>{size});
    QCOMPARE(icon.actualSize(size * 2), size * 2);
    verifyDrawn(icon.pixmap(size, QIcon::Disabled).toImage(), 1);
    if (QTest::currentTestFailed())
        return;
    // Only the vector engine hands out a pixmap larger than the picture itself.
    for (const int scale : {1, 3}) {
        const QPixmap pixmap = icon.pixmap(size * scale);
        QCOMPARE(pixmap.size(), size * scale);
        verifyDrawn(pixmap.toImage(), scale);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestToolbarPictures::unknownName_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("empty") << QString();
    QTest::newRow("not a picture") << QStringLiteral("nosuchpicture");
    QTest::newRow("other case") << QStringLiteral("LINK");
    QTest::newRow("with suffix") << QStringLiteral("link.svg");
    QTest::newRow("trailing blank") << QStringLiteral("link ");
    QTest::newRow("resource path") << QStringLiteral(":/pictures/link.svg");
    QTest::newRow("relative path") << QStringLiteral("../pictures/link");
}

void TestToolbarPictures::unknownName()
{
    QFETCH(QString, name);

    QVERIFY(toolbarPicture(name).isNull());
    QVERIFY(!toolbarPictureSize(name).isValid());
}

void TestToolbarPictures::namesMatchResources()
{
    const QStringList names = toolbarPictureNames();
    const QSet<QString> nameSet(names.begin(), names.end());
    QCOMPARE(nameSet.size(), names.size());

    // Every drawn file is reachable by name, and every name has a file.
    QSet<QString> files;
    for (const QString &file : QDir(QStringLiteral(":/pictures")).entryList({QStringLiteral("*.svg")}, QDir::Files))
        files.insert(file.chopped(4));
    QCOMPARE(nameSet, files);

    // Every name is checked by the drawing and icon rows.
    QSet<QString> rows;
    for (const PictureRow &row : pictureRows)
        rows.insert(QString::fromLatin1(row.name));
    QCOMPARE(nameSet, rows);
}

QTEST_MAIN(TestToolbarPictures)
#include "tst_toolbarpictures.moc"
