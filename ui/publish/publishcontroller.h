#pragma once
#include "core/publish/publisher.h"
#include "core/publish/serversettings.h"
#include "core/publish/trustprompt.h"
#include "core/publish/uploadqueue.h"
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class WindowHost;
class PublishPrompts;
#include "ui/publish/serversettingsdialog.h"
#include "ui/publish/syncdialog.h"

// 站点 › 服务器设置..., 上传当前网页, 同步站点... and 保存时上传 for the window's site. Nothing
// of publishing (the Publisher with its thread and libcurl, the keyring) is made before one of
// them is first used. Uploads on save that fail stay queued and are tried again until sent,
// also after a restart: opening the site again tries them.
class PublishController : public QObject, private TrustPrompt
{
    Q_OBJECT
public:
    explicit PublishController(WindowHost &window);
    ~PublishController() override;

    // Stand-ins for tests; not owned. Null restores the dialogs.
    void setPrompts(PublishPrompts *prompts);
    void setRetryPolicy(int retries, int pauseMs);
    // How long a failed upload on save waits before it is tried again.
    void setRetryInterval(int milliseconds) { m_retryTimer.setInterval(milliseconds); }

    void openSettings();
    void uploadPage();
    void syncSite();
    // Tries the uploads still queued now.
    void retryQueued();

    // Pages waiting to go up (upload on save, 上传当前网页), failed ones included.
    QStringList queued() const;
    // Null until made, and after the site changes.
    Publisher *publisher() const { return m_publisher.get(); }
    ServerSettingsDialog *settingsDialog() const { return m_settingsDialog; }
    SyncDialog *syncDialog() const { return m_syncDialog; }

    // The known-hosts file that keys accepted 本次 go to: it lives as long as the editor runs.
    static QString sessionKnownHosts();

signals:
    // A run of the upload queue ended: what is still queued.
    void queueChanged(const QStringList &queued);

private:
    enum class Job { None, Compare, Sync };
    void askTrust(const TrustQuestion &question, std::function<void(bool trust)> answer) override;
    void siteChanged();
    void pageSaved(const QString &path);
    bool readySite(const QString &title, ServerSettings *settings);
    void withSecret(const ServerSettings &settings, const std::function<void(bool ok, const QString &secret)> &go);
    void warnClearText(const ServerSettings &settings);
    std::unique_ptr<Publisher> makePublisher(const ServerSettings &settings);
    Publisher &publisherFor(const ServerSettings &settings, const QString &secret);
    void enqueue(const QString &relativePath, bool explicitly);
    void queueFailed(const QString &path, const PublishError &error);
    void connectionFailed(const ServerSettings &settings, const PublishError &error);
    void testConnection(const ServerSettings &settings, const QString &typedSecret);
    void rememberAcceptedKeys();
    PublishPrompts &prompts();

    WindowHost &m_window;
    QString m_site;
    std::unique_ptr<PublishPrompts> m_ownPrompts;
    PublishPrompts *m_prompts = nullptr;
    std::unique_ptr<Publisher> m_publisher;
    std::unique_ptr<Publisher> m_tester;
    Job m_job = Job::None;
    int m_retries = 3;
    int m_pauseMs = 2000;
    std::unique_ptr<UploadQueue> m_queue; // the site's, kept in the state folder; sends once a publisher is made
    QSet<QString> m_explicit; // asked for by 上传当前网页: a failure is also said in a dialog
    QSet<QString> m_needsPassphrase; // key files refused once: their passphrase is asked
    bool m_askingSecret = false;
    QTimer m_retryTimer;
    QStringList m_alwaysTrusted; // host-key fingerprints to keep after the job
    QPointer<ServerSettingsDialog> m_settingsDialog;
    QPointer<SyncDialog> m_syncDialog;
};
