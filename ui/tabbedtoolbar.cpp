#include "ui/tabbedtoolbar.h"
#include "ui/appearance.h"
#include "ui/toolbarpictures.h"
#include <QTabBar>
#include <QToolButton>

TabbedToolbar::TabbedToolbar(std::function<void(const Action &)> trigger, QWidget *parent)
    : QTabWidget(parent), m_trigger(std::move(trigger))
{
    setObjectName(QStringLiteral("TabbedToolbar"));
    tabBar()->setFont(appearance::songFont(12));
    for (const char *caption : commandtable::toolbarTabs()) {
        auto *page = new QWidget(this);
        addTab(page, QString::fromUtf8(caption));
        m_buttons.append(QList<QToolButton *>());
        m_built.append(false);
    }
    // Start-up makes only the tab in view; the others, with their pictures and faces, wait
    // until someone opens them.
    buildTab(currentIndex());
    connect(this, &QTabWidget::currentChanged, this, &TabbedToolbar::buildTab);
}

void TabbedToolbar::buildTab(int tab)
{
    if (tab < 0 || tab >= m_built.size() || m_built[tab])
        return;
    m_built[tab] = true;
    QWidget *page = widget(tab);
    for (const CommandRow &row : commandtable::rows()) {
        if (row.kind != CommandRow::Kind::Button || row.tab != tab)
            continue;
        auto *button = new QToolButton(page);
        button->setFixedSize(ButtonSize, ButtonSize);
        button->setAutoRaise(false);
        button->setProperty("left", row.left);
        if (row.tooltip)
            button->setToolTip(QString::fromUtf8(row.tooltip));
        if (row.picture) {
            button->setIcon(toolbarPicture(QString::fromUtf8(row.picture)));
            button->setIconSize(toolbarPictureSize(QString::fromUtf8(row.picture)));
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        } else if (row.caption) {
            QFont font = row.face == CommandRow::Face::Kai ? appearance::kaiFont(row.fontPixels, true)
                                                           : appearance::songFont(row.fontPixels, true);
            font.setItalic(row.italic);
            button->setFont(font);
            button->setText(QString::fromUtf8(row.caption));
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
        button->setObjectName(QStringLiteral("button_%1_%2").arg(row.tab).arg(row.left));
        const Action action = row.action;
        connect(button, &QToolButton::clicked, this, [this, action] { m_trigger(action); });
        // Made after the page may already be on screen, so it has to be shown explicitly.
        button->setVisible(true);
        m_buttons[tab].append(button);
    }
    placeButtons();
}

QList<QToolButton *> TabbedToolbar::buttons(int tab)
{
    buildTab(tab);
    return m_buttons.value(tab);
}

void TabbedToolbar::resizeEvent(QResizeEvent *event)
{
    QTabWidget::resizeEvent(event);
    placeButtons();
}

void TabbedToolbar::showEvent(QShowEvent *event)
{
    QTabWidget::showEvent(event);
    placeButtons();
}

void TabbedToolbar::placeButtons()
{
    // Buttons sit 27 pixels below the control's top edge, whatever height the tab headers take.
    for (int tab = 0; tab < m_buttons.size(); ++tab) {
        QWidget *page = widget(tab);
        const QPoint origin = page->mapTo(this, QPoint(0, 0));
        const int top = ButtonTop - origin.y();
        for (QToolButton *button : m_buttons[tab])
            button->move(button->property("left").toInt() - origin.x(), std::max(0, top));
    }
}
