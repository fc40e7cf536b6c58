#include "ui/recovery/recoverydialog.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
struct ChoiceButton
{
    RecoveryDialog::Choice choice;
    const char *caption;
    const char *allCaption;
    const char *name;
};
const ChoiceButton Buttons[] = {
    {RecoveryDialog::Choice::Recover, "恢复", "全部恢复", "recover"},
    {RecoveryDialog::Choice::Discard, "放弃", "全部放弃", "discard"},
    {RecoveryDialog::Choice::Later, "稍后", "全部稍后", "later"},
};
const char *const Columns[] = {"文件", "位置", "最后修改", "大小", "说明", ""};
}

RecoveryDialog::RecoveryDialog(const QList<RecoveryRow> &rows, const QString &folderProblem, QWidget *parent)
    : QDialog(parent), m_table(new QTableWidget(int(rows.size()), int(std::size(Columns)), this)), m_rows(rows),
      m_done(rows.size(), false)
{
    setObjectName(QStringLiteral("recoveryDialog"));
    setWindowTitle(QStringLiteral("恢复未保存的网页"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("上次编辑器意外退出时，下列网页尚未保存。"), this);
    layout->addWidget(intro);
    if (!folderProblem.isEmpty())
        layout->addWidget(new QLabel(folderProblem, this));
    QStringList headers;
    for (const char *c : Columns)
        headers << QString::fromUtf8(c);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    for (int r = 0; r < rows.size(); ++r) {
        const RecoveryRow &row = rows[r];
        const QString cells[] = {row.name, row.where, row.when, row.size, row.note};
        for (int c = 0; c < int(std::size(cells)); ++c)
            m_table->setItem(r, c, new QTableWidgetItem(cells[c]));
        auto *actions = new QWidget(m_table);
        auto *h = new QHBoxLayout(actions);
        h->setContentsMargins(2, 0, 2, 0);
        for (const ChoiceButton &b : Buttons) {
            auto *button = new QPushButton(QString::fromUtf8(b.caption), actions);
            button->setObjectName(QString::fromLatin1(b.name));
            button->setAutoDefault(false);
            button->setEnabled(b.choice != Choice::Recover || row.recoverable);
            connect(button, &QPushButton::clicked, this, [this, r, c = b.choice] { choose(r, c); });
            h->addWidget(button);
        }
        m_table->setCellWidget(r, int(std::size(Columns)) - 1, actions);
    }
    m_table->resizeColumnsToContents();
    layout->addWidget(m_table);
    auto *all = new QHBoxLayout;
    all->addStretch(1);
    for (const ChoiceButton &b : Buttons) {
        auto *button = new QPushButton(QString::fromUtf8(b.allCaption), this);
        button->setObjectName(QStringLiteral("all-") + QString::fromLatin1(b.name));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, c = b.choice] { chooseAll(c); });
        all->addWidget(button);
    }
    layout->addLayout(all);
    resize(760, 320);
}

int RecoveryDialog::openRows() const
{
    return int(m_done.count(false));
}

void RecoveryDialog::choose(int row, Choice choice)
{
    if (row < 0 || row >= m_done.size() || m_done[row])
        return;
    if (choice == Choice::Recover && !m_rows[row].recoverable)
        return;
    m_done[row] = true;
    m_table->hideRow(row);
    emit chosen(row, choice);
    if (openRows() == 0)
        accept();
}

void RecoveryDialog::chooseAll(Choice choice)
{
    for (int r = 0; r < m_done.size(); ++r) {
        // A copy that cannot be read cannot be recovered: it stays for later.
        const Choice c = choice == Choice::Recover && !m_rows[r].recoverable ? Choice::Later : choice;
        choose(r, c);
    }
}

void RecoveryDialog::reject()
{
    chooseAll(Choice::Later);
    QDialog::reject();
}
