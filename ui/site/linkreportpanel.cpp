#include "ui/site/linkreportpanel.h"
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int ProblemRole = Qt::UserRole + 1; // index + 1 into the problems; 0 on a page's row
}

LinkReportPanel::LinkReportPanel(QWidget *parent) : QWidget(parent), m_view(new QTreeWidget(this)), m_header(new QLabel(this))
{
    setObjectName(QStringLiteral("linkReportPanel"));
    auto *title = new QLabel(QStringLiteral("站点链接："), this);
    m_header->setObjectName(QStringLiteral("linkReportHeader"));
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("linkReportClose"));
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAutoRaise(true);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(4, 2, 2, 2);
    top->addWidget(title);
    top->addWidget(m_header, 1);
    top->addWidget(close);

    m_view->setObjectName(QStringLiteral("linkReportList"));
    m_view->setColumnCount(3);
    m_view->setHeaderLabels({QStringLiteral("网页 / 行"), QStringLiteral("链接"), QStringLiteral("说明")});
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->header()->setStretchLastSection(true);
    m_view->header()->resizeSection(0, 150);
    m_view->header()->resizeSection(1, 130);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);

    const auto choose = [this](QTreeWidgetItem *item) {
        const int number = item ? item->data(0, ProblemRole).toInt() : 0;
        if (number > 0)
            emit problemChosen(m_problems.at(number - 1));
    };
    connect(m_view, &QTreeWidget::itemClicked, this, choose);
    connect(m_view, &QTreeWidget::itemActivated, this, choose);
    connect(close, &QToolButton::clicked, this, &LinkReportPanel::closeRequested);
}

void LinkReportPanel::setProblems(const QString &root, const QList<SiteLinkProblem> &problems, const QString &note)
{
    m_problems = problems;
    m_view->clear();
    const QDir site(root);
    QTreeWidgetItem *page = nullptr;
    QString pagePath;
    for (qsizetype i = 0; i < problems.size(); ++i) {
        const SiteLinkProblem &p = problems.at(i);
        if (!page || p.page != pagePath) {
            pagePath = p.page;
            page = new QTreeWidgetItem(m_view, {site.relativeFilePath(p.page)});
            page->setToolTip(0, p.page);
            page->setExpanded(true);
        }
        // A file no page links to has no line: the row stands for the file itself.
        const QString where = p.line > 0 ? QStringLiteral("第 %1 行").arg(p.line) : QStringLiteral("—");
        auto *row = new QTreeWidgetItem(page, {where, p.link, p.message});
        row->setData(0, ProblemRole, int(i + 1));
        row->setToolTip(2, p.message);
    }
    m_view->expandAll();
    const QString counts = problems.isEmpty() ? QStringLiteral("没有发现问题") : QStringLiteral("%1 个问题").arg(problems.size());
    m_header->setText(note.isEmpty() ? counts : counts + QStringLiteral("（") + note + QStringLiteral("）"));
}

void LinkReportPanel::setNote(const QString &note)
{
    m_header->setText(note);
}

QSize LinkReportPanel::sizeHint() const
{
    return {400, 150};
}
