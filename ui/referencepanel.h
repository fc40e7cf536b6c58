#pragma once
#include "markup/referencelists.h"

#include <QList>
#include <QTabWidget>

class QListWidget;

// The four reference lists beside the editor, one tab each ("vb", "html", "ihtml", "asp"),
// headers along the bottom edge. Double-clicks ask for an entry to be inserted; the panel
// itself never touches the page and never moves the keyboard focus.
class ReferencePanel : public QTabWidget
{
    Q_OBJECT
public:
    explicit ReferencePanel(QWidget *parent = nullptr);

    // The list box of a tab, or nullptr for an index that names no tab.
    QListWidget *list(int tab) const;

    // Makes a tab current; the current tab or an index that names no tab changes nothing.
    void setCurrentTab(int tab);

signals:
    // The text to insert at the caret: "" when a list with no current entry is double-clicked.
    void insertRequested(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<markup::ReferenceList::DoubleClick> m_doubleClick; // by tab
};
