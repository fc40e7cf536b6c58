/*
 * Fills a combo box with the fixed swatches, then the colours added earlier in the session, then a
 * final 其他颜色... entry that carries no colour. m_last follows the latest colour entry selected, so
 * colour() and a cancelled choice fall back on it. Picking the final entry runs the chooser: an
 * injected one, or the platform colour dialog. A new colour joins a session-wide list that every
 * later picker also loads.
 */
#include "ui/dialogs/colourpicker.h"
#include <QColorDialog>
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

// The pixmap matches the size given to setIconSize. The outline ends one pixel in from the right
// and bottom edges, so it stays inside the 16 by 12 pixmap.
QIcon swatchIcon(const QColor &colour)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(colour);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    return QIcon(pixmap);
}

const QString OtherCaption = QStringLiteral("其他颜色...");

// Colours chosen through 其他颜色... during this session.
QList<QColor> &addedColours()
{
    static QList<QColor> colours;
    return colours;
}

// Empty until setChooser stores one. chooseOther tests it and falls back on QColorDialog.
ColourPicker::Chooser &chooser()
{
    static ColourPicker::Chooser chooser;
    return chooser;
}
}

void ColourPicker::setChooser(Chooser chooser)
{
    ::chooser() = std::move(chooser);
}

ColourPicker::ColourPicker(QWidget *parent) : QComboBox(parent)
{
    setIconSize(QSize(16, 12));
    for (const Swatch &swatch : Swatches)
        addItem(swatchIcon(swatch.colour), QString::fromUtf8(swatch.name), swatch.colour);
    for (const QColor &colour : addedColours())
        addItem(swatchIcon(colour), colour.name(), colour);
    addItem(OtherCaption);
    setCurrentIndex(0);
    // Only colour entries update m_last. Index -1 and the 其他颜色... entry never do.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < count() - 1)
            m_last = index;
    });
    // activated fires on every user pick, even of the entry already current, so 其他颜色... can be
    // chosen again and again.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index == count() - 1)
            chooseOther();
    });
}

QColor ColourPicker::colour() const
{
    return itemData(currentIndex() == count() - 1 ? m_last : currentIndex()).value<QColor>();
}

void ColourPicker::chooseOther()
{
    const QColor initial = itemData(m_last).value<QColor>();
    const QColor chosen = ::chooser() ? ::chooser()(initial, this) : QColorDialog::getColor(initial, this);
    if (!chosen.isValid()) {
        setCurrentIndex(m_last);
        return;
    }
    // A colour already listed is only selected: 255,0,0 matches 红色 at index 4. Only a new colour
    // is remembered and inserted just before 其他颜色....
    if (findData(chosen) < 0) {
        addedColours().append(chosen);
        insertItem(count() - 1, swatchIcon(chosen), chosen.name(), chosen);
    }
    // Selecting the colour entry makes currentIndexChanged record it in m_last.
    setCurrentIndex(findData(chosen));
}

bool ColourPicker::setColour(const QColor &colour)
{
    const int index = findData(colour);
    if (index < 0)
        return false;
    setCurrentIndex(index);
    return true;
}
