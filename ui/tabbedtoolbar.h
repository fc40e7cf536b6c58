#pragma once
#include "ui/commandtable.h"
#include <QTabWidget>
#include <functional>

class QToolButton;

// The five-tab toolbar, built from the button rows of the command table.
class TabbedToolbar : public QTabWidget
{
    Q_OBJECT
public:
    static constexpr int ButtonTop = 27;
    static constexpr int ButtonSize = 32;

    explicit TabbedToolbar(std::function<void(const Action &)> trigger, QWidget *parent = nullptr);

    // The buttons of a tab, left to right. A tab's buttons are made when it is first shown
    // or asked for here.
    QList<QToolButton *> buttons(int tab);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildTab(int tab);
    void placeButtons();
    std::function<void(const Action &)> m_trigger;
    QList<QList<QToolButton *>> m_buttons;
    QList<bool> m_built;
};
