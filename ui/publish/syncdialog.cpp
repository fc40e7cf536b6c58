/*
 * Shows a SyncPlan as a checkable list with one row per action, keyed by path, and turns the
 * user's ticks back into a plan when 开始 is pressed. While the controller runs that plan,
 * showProgress, showFile and showResult report into the progress bar and the result list, and
 * setRunning locks the list and the buttons. A file that succeeds is removed from both the list
 * and the stored plan, so a later 开始 covers only what is left, failures included.
 */
#include "ui/publish/syncdialog.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Rows are found through this stored path rather than by position, because rows are deleted as
// files finish.
constexpr int PathRole = Qt::UserRole;

// Deletions pass -1, so their size column stays empty. Example: 512 gives "512 字节", and 1536 gives
// "1.5 KB" from the C locale with one decimal.
QString sizeText(qint64 bytes)
{
    // Qt words sizes below a kilobyte in English ("bytes"); the window speaks Chinese.
    if (bytes < 0)
        return {};
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

}

QString SyncDialog::actionText(const SyncAction &a)
{
    using R = SyncAction::Reason;
    switch (a.reason) {
    case R::New:
        return QStringLiteral("上传（新文件）");
    case R::Changed:
        return QStringLiteral("上传（本地已修改）");
    case R::MissingOnServer:
        return QStringLiteral("上传（服务器上已没有）");
    case R::DeletedLocally:
        return QStringLiteral("删除服务器上的文件（本地已删除）");
    case R::ChangedOnServer:
        return QStringLiteral("冲突：服务器上的文件已被修改；勾选则覆盖");
    case R::UnknownOnServer:
        return QStringLiteral("冲突：服务器上已有不是从这里上传的文件；勾选则覆盖");
    }
    // Reached only for a reason value that no case above covers.
    return {};
}

SyncDialog::SyncDialog(const SyncPlan &plan, const QStringList &problems, QWidget *parent)
    : QDialog(parent), m_plan(plan), m_list(new QTreeWidget(this))
{
    setWindowTitle(QStringLiteral("同步站点"));
    setObjectName(QStringLiteral("syncDialog"));
    m_list->setObjectName(QStringLiteral("actions"));
    m_list->setHeaderLabels({QStringLiteral("文件"), QStringLiteral("操作"), QStringLiteral("大小")});
    m_list->setRootIsDecorated(false);
    m_list->header()->resizeSection(0, 260);
    m_list->header()->resizeSection(1, 300);
    // Each action's `ticked` flag sets the row's first check state.
    for (const SyncAction &a : plan.actions) {
        auto *item = new QTreeWidgetItem(m_list, {a.path, actionText(a), sizeText(a.kind == SyncAction::Kind::DeleteRemote ? -1 : a.size)});
        item->setData(0, PathRole, a.path);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, a.ticked ? Qt::Checked : Qt::Unchecked);
        // All three columns of a conflict row are drawn in red.
        if (a.kind == SyncAction::Kind::Conflict) {
            for (int c = 0; c < 3; ++c)
                item->setForeground(c, QColor(180, 0, 0));
        }
    }
    // itemChanged fires for tick changes and also when showFile rewrites a row's text. Both cases
    // recount.
    connect(m_list, &QTreeWidget::itemChanged, this, &SyncDialog::refreshCount);

    m_count = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progressText = new QLabel(this);
    m_progressText->setObjectName(QStringLiteral("progressText"));
    m_results = new QListWidget(this);
    m_results->setObjectName(QStringLiteral("results"));
    for (const QString &problem : problems)
        m_results->addItem(QStringLiteral("未比较：%1").arg(problem));

    m_start = new QPushButton(QStringLiteral("开始"), this);
    m_start->setObjectName(QStringLiteral("start"));
    m_stop = new QPushButton(QStringLiteral("停止"), this);
    m_stop->setObjectName(QStringLiteral("stop"));
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    // The dialog does not mark itself running here; the caller is expected to call setRunning.
    connect(m_start, &QPushButton::clicked, this, [this] { emit startRequested(this->plan()); });
    // Stop disables itself after one press. It is re-enabled only by setRunning(true).
    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_stop->setEnabled(false);
        emit stopRequested();
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_count, 1);
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 3);
    layout->addLayout(buttons);
    layout->addWidget(m_progress);
    layout->addWidget(m_progressText);
    layout->addWidget(m_results, 1);
    resize(720, 480);
    // This enables the list and 关闭, disables 停止, and fills in the count.
    setRunning(false);
    refreshCount();
}

QTreeWidgetItem *SyncDialog::item(const QString &path) const
{
    // This is a linear search. It returns null for a path whose row has been deleted after
    // success.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->data(0, PathRole).toString() == path)
            return m_list->topLevelItem(i);
    return nullptr;
}

// Walks m_plan in its own order and copies each row's tick. Actions that no longer have a row are
// left out, and the plan's other fields are copied as they are.
SyncPlan SyncDialog::plan() const
{
    SyncPlan plan = m_plan;
    plan.actions.clear();
    for (const SyncAction &a : m_plan.actions) {
        if (const QTreeWidgetItem *row = item(a.path)) {
            SyncAction action = a;
            action.ticked = row->checkState(0) == Qt::Checked;
            plan.actions << action;
        }
    }
    return plan;
}

void SyncDialog::refreshCount()
{
    const SyncPlan p = plan();
    m_count->setText(QStringLiteral("已勾选 %1 项，共 %2").arg(p.tickedCount()).arg(sizeText(p.tickedBytes())));
    // 开始 is only enabled when no run is going on and at least one row is ticked.
    m_start->setEnabled(!m_running && p.tickedCount() > 0);
}

void SyncDialog::setRunning(bool running)
{
    m_running = running;
    m_list->setEnabled(!running);
    m_stop->setEnabled(running);
    m_close->setEnabled(!running);
    refreshCount();
}

void SyncDialog::showProgress(int filesDone, int filesTotal, qint64 bytesDone, qint64 bytesTotal)
{
    // The bar runs from 0 to 1000. It goes by bytes when the byte total is known, otherwise by
    // files. Example: 300 of 1200 bytes gives 250, a quarter of the bar.
    m_progress->setValue(bytesTotal > 0 ? int(bytesDone * 1000 / bytesTotal) : filesTotal > 0 ? filesDone * 1000 / filesTotal : 0);
    m_progressText->setText(QStringLiteral("文件 %1 / %2，%3 / %4")
                                .arg(filesDone)
                                .arg(filesTotal)
                                .arg(sizeText(bytesDone), sizeText(bytesTotal)));
}

void SyncDialog::showFile(const QString &path, const PublishError &error)
{
    // The kind is looked up before the action is removed below. A path not in the plan counts as
    // Upload and is reported as 已上传.
    const auto kind = [&] {
        for (const SyncAction &a : std::as_const(m_plan.actions))
            if (a.path == path)
                return a.kind;
        return SyncAction::Kind::Upload;
    }();
    if (error.ok()) {
        m_results->addItem(kind == SyncAction::Kind::DeleteRemote ? QStringLiteral("已删除：%1").arg(path) : QStringLiteral("已上传：%1").arg(path));
        // Done: nothing left to do for it.
        delete item(path);
        m_plan.actions.removeIf([&](const SyncAction &a) { return a.path == path; });
    } else {
        m_results->addItem(QStringLiteral("失败：%1：%2").arg(path, error.message));
        // A failed row keeps its tick and shows the error in column 1. That text change emits
        // itemChanged, which recounts.
        if (QTreeWidgetItem *row = item(path))
            row->setText(1, QStringLiteral("失败：%1").arg(error.message));
    }
}

void SyncDialog::showResult(const SyncResult &result)
{
    setRunning(false);
    // Example: 3 uploaded, 1 deleted and 2 failed gives "上传 3 个文件，删除 1 个，失败 2 个。". A stop puts
    // 已停止。 in front, and an error message goes before both.
    QString summary = QStringLiteral("上传 %1 个文件，删除 %2 个，失败 %3 个。").arg(result.uploaded).arg(result.deleted).arg(result.failed.size());
    if (result.stopped)
        summary = QStringLiteral("已停止。") + summary;
    if (!result.error.ok())
        summary = result.error.message + QLatin1Char(' ') + summary;
    m_results->addItem(summary);
    m_results->scrollToBottom();
}
