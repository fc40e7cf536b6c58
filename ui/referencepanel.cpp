#include "ui/appearance.h"
#include "ui/dialogs/listbox.h"
#include "ui/referencepanel.h"

#include "markup/referencelists.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QListWidget>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTabBar>

namespace {

// The panel is only 160 pixels wide; the style's usual tab padding would push "asp" out of
// sight behind scroll arrows, so the captions keep just a small margin.
class CompactTabStyle : public QProxyStyle
{
public:
    explicit CompactTabStyle(QObject *owner)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
    {
        setParent(owner);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_TabBarTabHSpace)
            return 12;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

ReferencePanel::ReferencePanel(QWidget *parent)
    : QTabWidget(parent)
{
    setTabPosition(QTabWidget::South);
    tabBar()->setStyle(new CompactTabStyle(tabBar()));
    tabBar()->setFont(appearance::songFont(12));

    for (const markup::ReferenceList &data : markup::referenceLists()) {
        auto *box = new ListBox(this);
        box->setSelectionMode(QAbstractItemView::SingleSelection);
        box->setSortingEnabled(false);
        box->addItems(data.entries);
        m_doubleClick.append(data.doubleClick);
        if (data.doubleClick != markup::ReferenceList::DoubleClick::None)
            box->viewport()->installEventFilter(this);
        addTab(box, QString::fromUtf8(data.caption));
    }
}

QListWidget *ReferencePanel::list(int tab) const
{
    return qobject_cast<QListWidget *>(widget(tab));
}

void ReferencePanel::setCurrentTab(int tab)
{
    if (tab >= 0 && tab < count() && tab != currentIndex())
        setCurrentIndex(tab);
}

bool ReferencePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonDblClick)
        return QTabWidget::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return QTabWidget::eventFilter(watched, event);

    for (int tab = 0; tab < count(); ++tab) {
        QListWidget *box = list(tab);
        if (!box || watched != box->viewport())
            continue;
        // The press before a double-click has already made this entry current; doing it
        // here too keeps the rule when the double-click arrives without that press.
        QListWidgetItem *hit = box->itemAt(mouse->position().toPoint());
        if (hit && hit != box->currentItem())
            box->setCurrentItem(hit);

        using DoubleClick = markup::ReferenceList::DoubleClick;
        switch (m_doubleClick.value(tab, DoubleClick::None)) {
        case DoubleClick::AnyOnList:
            emit insertRequested(box->currentItem() ? box->currentItem()->text() : QString());
            break;
        case DoubleClick::OnEntry:
            if (hit)
                emit insertRequested(hit->text());
            break;
        case DoubleClick::None:
            break;
        }
        break;
    }
    return QTabWidget::eventFilter(watched, event);
}
