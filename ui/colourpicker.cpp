#include "ui/colourpicker.h"
#include <QPainter>
#include <QPixmap>

namespace {
struct Swatch
{
    const char *name;
    QColor colour;
};

// The first swatch is the picker's default.
const Swatch Swatches[] = {
    {.name = "白色", .colour = QColor(255, 255, 255)},
    {.name = "黑色", .colour = QColor(0, 0, 0)},
    {.name = "灰色", .colour = QColor(128, 128, 128)},
    {.name = "银色", .colour = QColor(192, 192, 192)},
    {.name = "红色", .colour = QColor(255, 0, 0)},
    {.name = "栗色", .colour = QColor(128, 0, 0)},
    {.name = "黄色", .colour = QColor(255, 255, 0)},
    {.name = "橄榄色", .colour = QColor(128, 128, 0)},
    {.name = "绿色", .colour = QColor(0, 255, 0)},
    {.name = "深绿", .colour = QColor(0, 128, 0)},
    {.name = "青色", .colour = QColor(0, 255, 255)},
    {.name = "蓝绿", .colour = QColor(0, 128, 128)},
    {.name = "蓝色", .colour = QColor(0, 0, 255)},
    {.name = "深蓝", .colour = QColor(0, 0, 128)},
    {.name = "品红", .colour = QColor(255, 0, 255)},
    {.name = "紫色", .colour = QColor(128, 0, 128)},
    {.name = "灰绿", .colour = QColor(128, 160, 128)},
    {.name = "米色", .colour = QColor(255, 251, 240)},
};

QIcon swatchIcon(const QColor &colour)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(colour);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    return QIcon(pixmap);
}
}

ColourPicker::ColourPicker(QWidget *parent) : QComboBox(parent)
{
    setIconSize(QSize(16, 12));
    for (const Swatch &swatch : Swatches)
        addItem(swatchIcon(swatch.colour), QString::fromUtf8(swatch.name), swatch.colour);
    setCurrentIndex(0);
}

QColor ColourPicker::colour() const
{
    return currentData().value<QColor>();
}

bool ColourPicker::setColour(const QColor &colour)
{
    const int index = findData(colour);
    if (index < 0)
        return false;
    setCurrentIndex(index);
    return true;
}
