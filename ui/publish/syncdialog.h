#pragma once
#include "core/publish/publisher.h"
#include "core/publish/syncplan.h"
#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// 站点 › 同步站点...: the comparison's actions with ticks (deletions and conflicts unticked),
// 开始 with a progress bar of files and bytes, 停止, and the results. What failed stays listed
// and ticked, so that 开始 tries it again. The dialog only shows; the controller runs the plan.
class SyncDialog : public QDialog
{
    Q_OBJECT
public:
    SyncDialog(const SyncPlan &plan, const QStringList &problems, QWidget *parent = nullptr);

    // The plan with the ticks as the user left them.
    SyncPlan plan() const;
    QTreeWidgetItem *item(const QString &path) const;
    static QString actionText(const SyncAction &action);

    void setRunning(bool running);
    void showProgress(int filesDone, int filesTotal, qint64 bytesDone, qint64 bytesTotal);
    void showFile(const QString &path, const PublishError &error);
    void showResult(const SyncResult &result);

signals:
    void startRequested(const SyncPlan &plan);
    void stopRequested();

private:
    void refreshCount();

    SyncPlan m_plan;
    QTreeWidget *m_list;
    QLabel *m_count;
    QProgressBar *m_progress;
    QLabel *m_progressText;
    QListWidget *m_results;
    QPushButton *m_start;
    QPushButton *m_stop;
    QPushButton *m_close;
    bool m_running = false;
};
