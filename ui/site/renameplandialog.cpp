#include "ui/site/renameplandialog.h"
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

RenamePlanDialog::RenamePlanDialog(const QString &root, const SiteMovePlan &plan, QWidget *parent)
    : QDialog(parent), m_list(new QTreeWidget(this))
{
    const QDir site(root);
    setWindowTitle(QStringLiteral("重命名"));
    setObjectName(QStringLiteral("renamePlanDialog"));
    QSet<QString> pages;
    for (const SiteLinkEdit &edit : plan.edits)
        pages.insert(edit.file);
    auto *text = new QLabel(QStringLiteral("把“%1”改为“%2”，并改写 %3 个文件中的 %4 个链接：")
                                .arg(site.relativeFilePath(plan.from), site.relativeFilePath(plan.to))
                                .arg(pages.size())
                                .arg(plan.edits.size()),
                            this);
    text->setWordWrap(true);
    m_list->setHeaderLabels({QStringLiteral("文件 / 行"), QStringLiteral("原链接"), QStringLiteral("新链接")});
    m_list->setRootIsDecorated(true);
    m_list->header()->resizeSection(0, 200);
    m_list->header()->resizeSection(1, 180);
    const auto addRows = [&](const QList<SiteLinkEdit> &edits, const QString &note) {
        QTreeWidgetItem *file = nullptr;
        QString filePath;
        for (const SiteLinkEdit &edit : edits) {
            if (!file || edit.file != filePath) {
                filePath = edit.file;
                file = new QTreeWidgetItem(m_list, {site.relativeFilePath(edit.file)});
            }
            new QTreeWidgetItem(file, {QStringLiteral("第 %1 行").arg(edit.line), edit.before, note.isEmpty() ? edit.after : note});
        }
    };
    addRows(plan.edits, {});
    addRows(plan.unchanged, QStringLiteral("（由 ASP 生成，不改）"));
    for (const QString &page : plan.unreadable)
        new QTreeWidgetItem(m_list, {site.relativeFilePath(page), QString(), QStringLiteral("（无法读取，其中的链接不改）")});
    m_list->expandAll();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(640, 400);
}
