#pragma once
#include <QItemSelectionModel>
#include <QListWidget>

// A list box whose current row comes only from the user's clicks and keys, or from code.
// Item views otherwise make the first row current when they take the focus, which would
// turn "nothing chosen" into a choice nobody made.
class ListBox : public QListWidget
{
public:
    using QListWidget::QListWidget;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        const bool hadCurrent = currentIndex().isValid();
        QListWidget::focusInEvent(event);
        if (!hadCurrent && currentIndex().isValid())
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
};
