#include "ui/check/problemspanel.h"
#include "markup/checkmessages.h"
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
enum Column { KindColumn, LineColumn, ColumnColumn, MessageColumn, ColumnCount };

QIcon kindIcon(CheckProblem::Kind kind)
{
    const QStyle::StandardPixmap pixmap = kind == CheckProblem::Kind::Error     ? QStyle::SP_MessageBoxCritical
                                          : kind == CheckProblem::Kind::Warning ? QStyle::SP_MessageBoxWarning
                                                                                : QStyle::SP_MessageBoxInformation;
    return QApplication::style()->standardIcon(pixmap);
}
} // namespace

void ProblemsModel::setProblems(QList<CheckProblem> problems)
{
    beginResetModel();
    m_problems = std::move(problems);
    endResetModel();
}

int ProblemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_problems.size());
}

int ProblemsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProblemsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_problems.size())
        return {};
    const CheckProblem &p = m_problems[index.row()];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case KindColumn:
            return markup::kindName(p.kind);
        case LineColumn:
            return p.line > 0 ? QVariant(p.line) : QVariant(QStringLiteral("-"));
        case ColumnColumn:
            return p.line > 0 ? QVariant(p.column) : QVariant(QStringLiteral("-"));
        case MessageColumn:
            return markup::problemMessage(p);
        }
    } else if (role == Qt::DecorationRole && index.column() == KindColumn) {
        return kindIcon(p.kind);
    } else if (role == Qt::TextAlignmentRole && (index.column() == LineColumn || index.column() == ColumnColumn)) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant ProblemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const captions[] = {"类型", "行", "列", "说明"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(captions[section]) : QVariant();
}

QString problemCounts(const QList<CheckProblem> &problems)
{
    if (problems.isEmpty())
        return QStringLiteral("没有发现问题");
    int counts[3] = {0, 0, 0};
    for (const CheckProblem &p : problems)
        ++counts[int(p.kind)];
    return QStringLiteral("%1 个错误，%2 个警告，%3 个提示").arg(counts[0]).arg(counts[1]).arg(counts[2]);
}

ProblemsPanel::ProblemsPanel(QWidget *parent)
    : QWidget(parent),
      m_model(new ProblemsModel(this)),
      m_view(new QTreeView(this)),
      m_header(new QLabel(this)),
      m_rules(new QComboBox(this))
{
    setObjectName(QStringLiteral("problemsPanel"));
    auto *title = new QLabel(QStringLiteral("检查结果："), this);
    m_header->setObjectName(QStringLiteral("problemsHeader"));
    m_rules->setObjectName(QStringLiteral("problemsRules"));
    m_rules->addItem(QStringLiteral("传统网页"), int(CheckRules::Legacy));
    m_rules->addItem(QStringLiteral("HTML5"), int(CheckRules::Html5));
    m_rules->setToolTip(QStringLiteral("检查规则"));
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("problemsClose"));
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAutoRaise(true);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(4, 2, 2, 2);
    top->addWidget(title);
    top->addWidget(m_header, 1);
    top->addWidget(new QLabel(QStringLiteral("规则："), this));
    top->addWidget(m_rules);
    top->addWidget(close);

    m_view->setObjectName(QStringLiteral("problemsList"));
    m_view->setModel(m_model);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->header()->setStretchLastSection(true);
    m_view->header()->resizeSection(KindColumn, 64);
    m_view->header()->resizeSection(LineColumn, 56);
    m_view->header()->resizeSection(ColumnColumn, 44);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);

    connect(m_view, &QAbstractItemView::clicked, this, &ProblemsPanel::choose);
    connect(m_view, &QAbstractItemView::activated, this, &ProblemsPanel::choose);
    connect(close, &QToolButton::clicked, this, &ProblemsPanel::closeRequested);
    connect(m_rules, &QComboBox::activated, this, [this] { emit rulesChosen(rules()); });
}

void ProblemsPanel::setProblems(const QList<CheckProblem> &problems)
{
    m_model->setProblems(problems);
    m_header->setText(problemCounts(problems));
}

void ProblemsPanel::setNote(const QString &note, bool clearRows)
{
    if (clearRows)
        m_model->setProblems({});
    m_header->setText(note);
}

void ProblemsPanel::setRules(CheckRules rules)
{
    m_rules->setCurrentIndex(m_rules->findData(int(rules)));
}

CheckRules ProblemsPanel::rules() const
{
    return CheckRules(m_rules->currentData().toInt());
}

QSize ProblemsPanel::sizeHint() const
{
    return {400, 150};
}

void ProblemsPanel::choose(const QModelIndex &index)
{
    if (index.isValid())
        emit problemChosen(m_model->problems().at(index.row()));
}
