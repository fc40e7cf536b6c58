#pragma once
#include <QItemSelectionModel>
#include <QListWidget>
#include <QStyledItemDelegate>

// Sizes one-line text entries from the font's advances, with the margins the style gives the
// first entry measured. The style lays out each entry's text in full to size it, which for
// lists of a hundred and more entries is most of the cost of showing them.
class OneLineEntryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable QFont m_font;
    mutable QSize m_first;   // the style's size for the first entry measured in m_font
    mutable int m_extra = 0; // its width beyond the text's advance
    mutable bool m_measured = false;
};

// A list box whose current row comes only from the user's clicks and keys, or from code.
// Item views otherwise make the first row current when they take the focus, which would
// turn "nothing chosen" into a choice nobody made.
class ListBox : public QListWidget
{
public:
    explicit ListBox(QWidget *parent = nullptr) : QListWidget(parent)
    {
        setItemDelegate(new OneLineEntryDelegate(this));
    }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        const bool hadCurrent = currentIndex().isValid();
        QListWidget::focusInEvent(event);
        if (!hadCurrent && currentIndex().isValid())
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
};
