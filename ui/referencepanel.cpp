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

// A list whose current entry comes only from the user's clicks and keys. A plain item view
// makes its first row current when it gains focus other than by mouse, which would turn a
// double-click with nothing chosen into an insertion of that row.
class ReferenceListBox : public QListWidget
{
public:
    using QListWidget::QListWidget;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        const bool hadCurrent = currentIndex().isValid();
        QListWidget::focusInEvent(event);
        if (!hadCurrent && currentIndex().isValid())
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
};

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

QFont captionFont()
{
    // 宋体 where installed; Debian's Song face otherwise.
    QFont font(QStringLiteral("AR PL UMing CN"));
    font.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("宋体"), QStringLiteral("SimSun")});
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

ReferencePanel::ReferencePanel(QWidget *parent)
    : QTabWidget(parent)
{
    setTabPosition(QTabWidget::South);
    tabBar()->setStyle(new CompactTabStyle(tabBar()));
    tabBar()->setFont(captionFont());

    for (const markup::ReferenceList &data : markup::referenceLists()) {
        auto *box = new ReferenceListBox(this);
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
