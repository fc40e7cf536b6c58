/*
 * Sizes list entries for OneLineEntryDelegate by asking the style once and then adding that
 * measured margin to each later entry's text advance.
 */
#include "ui/dialogs/listbox.h"

#include <QFontMetricsF>
#include <cmath>

QSize OneLineEntryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant display = index.data(Qt::DisplayRole);
    const QString text = display.toString();
    // Anything but a plain one-line text entry goes the style's way.
    if (!display.canConvert<QString>() || text.contains(QLatin1Char('\n')) || index.data(Qt::DecorationRole).isValid()
        || index.data(Qt::CheckStateRole).isValid() || index.data(Qt::FontRole).isValid())
        return QStyledItemDelegate::sizeHint(option, index);

    const QFont font = option.font;
    const QFontMetricsF metrics(font);
    // A font change measures again with the new font.
    if (!m_measured || font != m_font) {
        m_font = font;
        m_first = QStyledItemDelegate::sizeHint(option, index);
        // E.g. a style width of 60 for a text advancing 47.3 pixels gives an extra of 60 - 48 =
        // 12, so a later text advancing 100.2 is 101 + 12 = 113 wide, at the first entry's height.
        m_extra = m_first.width() - int(std::ceil(metrics.horizontalAdvance(text)));
        m_measured = true;
        return m_first;
    }
    return QSize(int(std::ceil(metrics.horizontalAdvance(text))) + m_extra, m_first.height());
}
