#include "ui/tagedit/attributedialog.h"
#include "ui/appearance.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int IndexRole = Qt::UserRole;
}

AttributeDialog::AttributeDialog(const QByteArray &tagName, const QList<markup::AttributeRow> &rows, QWidget *parent)
    : QDialog(parent), m_table(new QTableWidget(0, 2, this)), m_original(rows)
{
    setObjectName(QStringLiteral("AttributeDialog"));
    setWindowTitle(QStringLiteral("标签属性"));
    setFont(appearance::uiFont());
    auto *name = new QLabel(QStringLiteral("标签：") + QString::fromUtf8(tagName), this);
    name->setObjectName(QStringLiteral("tagName"));
    m_table->setObjectName(QStringLiteral("attributes"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("值")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const markup::AttributeRow &row : rows)
        appendRow(row, !row.name.startsWith("<%"));

    const auto button = [this](const QString &caption, const char *objectName) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(objectName));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *add = button(QStringLiteral("添加"), "add");
    QPushButton *remove = button(QStringLiteral("删除"), "delete");
    QPushButton *ok = button(QStringLiteral("确定"), "ok");
    QPushButton *cancel = button(QStringLiteral("取消"), "cancel");
    ok->setDefault(true);
    connect(add, &QPushButton::clicked, this, &AttributeDialog::addRow);
    connect(remove, &QPushButton::clicked, this, &AttributeDialog::removeCurrentRow);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *side = new QVBoxLayout;
    side->addWidget(add);
    side->addWidget(remove);
    side->addStretch();
    side->addWidget(ok);
    side->addWidget(cancel);
    auto *middle = new QHBoxLayout;
    middle->addWidget(m_table, 1);
    middle->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(name);
    layout->addLayout(middle);
    resize(420, 300);
}

void AttributeDialog::appendRow(const markup::AttributeRow &row, bool editable)
{
    const int at = m_table->rowCount();
    m_table->insertRow(at);
    auto *name = new QTableWidgetItem(QString::fromUtf8(row.name));
    auto *value = new QTableWidgetItem(QString::fromUtf8(row.value));
    name->setData(IndexRole, row.index);
    if (!editable && row.index >= 0) {
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        value->setFlags(value->flags() & ~Qt::ItemIsEditable);
    }
    m_table->setItem(at, 0, name);
    m_table->setItem(at, 1, value);
}

void AttributeDialog::addRow()
{
    appendRow({.index = -1, .name = {}, .value = {}, .hasValue = true}, true);
    m_table->setCurrentCell(m_table->rowCount() - 1, 0);
    m_table->editItem(m_table->item(m_table->rowCount() - 1, 0));
}

void AttributeDialog::removeCurrentRow()
{
    if (m_table->currentRow() >= 0)
        m_table->removeRow(m_table->currentRow());
}

QList<markup::AttributeRow> AttributeDialog::rows() const
{
    QList<markup::AttributeRow> out;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        markup::AttributeRow row;
        row.index = m_table->item(r, 0)->data(IndexRole).toInt();
        row.name = m_table->item(r, 0)->text().toUtf8();
        row.value = m_table->item(r, 1)->text().toUtf8();
        // An attribute written without a value stays so until it is given one.
        const auto original = std::find_if(m_original.cbegin(), m_original.cend(),
                                           [&](const markup::AttributeRow &o) { return o.index == row.index; });
        const bool hadValue = row.index >= 0 && original != m_original.cend() ? original->hasValue : false;
        row.hasValue = hadValue || !row.value.isEmpty();
        out.append(row);
    }
    return out;
}
