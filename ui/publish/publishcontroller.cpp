#include "ui/publish/publishcontroller.h"
#include "core/desktop/settings.h"
#include "core/page/pagesession.h"
#include "core/publish/credentials.h"
#include "core/publish/knownhosts.h"
#include "ui/publish/publishprompts.h"
#include "ui/publish/serversettingsdialog.h"
#include "ui/publish/syncdialog.h"
#include "ui/windowhost.h"
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const QString SettingsId = QStringLiteral("publish.settings");
const QString UploadId = QStringLiteral("publish.uploadPage");
const QString SyncId = QStringLiteral("publish.sync");
const QString UploadTitle = QStringLiteral("上传当前网页");
const QString SyncTitle = QStringLiteral("同步站点");
const QString SettingsTitle = QStringLiteral("服务器设置");
constexpr int RetryMs = 60 * 1000;
constexpr int ResumeMs = 1000; // after the site opens, for pages left queued last time

QString relativeInside(const QString &site, const QString &path)
{
    if (site.isEmpty() || path.isEmpty())
        return {};
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!clean.startsWith(site + QLatin1Char('/')))
        return {};
    return clean.mid(site.size() + 1);
}

}

PublishController::PublishController(WindowHost &window) : QObject(window.hostWidget()), m_window(window)
{
    window.setCommandHandler(SettingsId, [this] { openSettings(); });
    window.setCommandHandler(UploadId, [this] { uploadPage(); });
    window.setCommandHandler(SyncId, [this] { syncSite(); });
    connect(&window.events(), &WindowEvents::siteChanged, this, &PublishController::siteChanged);
    connect(&window.session(), &PageSession::saved, this, &PublishController::pageSaved);
    connect(&window.events(), &WindowEvents::closing, this, [this] {
        // They stay queued in the state folder, and the record of the last upload leaves them
        // out, so the next sync lists them too.
        const QStringList left = queued();
        if (!left.isEmpty())
            m_window.dialogs().warn(UploadTitle, QStringLiteral("以下文件还没有上传到服务器：\n%1\n\n下次打开这个站点时会再上传它们；“同步站点...”也会列出它们。")
                                                     .arg(left.join(QLatin1Char('\n'))));
    });
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(RetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &PublishController::retryQueued);
    siteChanged();
}

PublishController::~PublishController()
{
    // The workers end before the prompts they might still ask go.
    m_queue.reset();
    m_tester.reset();
    m_publisher.reset();
}

void PublishController::setPrompts(PublishPrompts *prompts)
{
    m_prompts = prompts;
}

PublishPrompts &PublishController::prompts()
{
    if (m_prompts)
        return *m_prompts;
    if (!m_ownPrompts)
        m_ownPrompts = std::make_unique<WidgetPublishPrompts>(m_window.hostWidget());
    return *m_ownPrompts;
}

void PublishController::setRetryPolicy(int retries, int pauseMs)
{
    m_retries = retries;
    m_pauseMs = pauseMs;
    if (m_publisher)
        m_publisher->setRetryPolicy(retries, pauseMs);
}

QString PublishController::sessionKnownHosts()
{
    static QTemporaryDir folder;
    return folder.filePath(QStringLiteral("known_hosts"));
}

void PublishController::siteChanged()
{
    const QString site = m_window.siteFolder();
    for (const QString &id : {SettingsId, UploadId, SyncId})
        if (QAction *action = m_window.commandAction(id))
            action->setEnabled(!site.isEmpty());
    if (site == m_site)
        return;
    if (!queued().isEmpty())
        m_window.showMessage(QStringLiteral("站点已关闭，%1 个文件没有上传。").arg(queued().size()), 0);
    m_site = site;
    m_queue.reset();
    m_publisher.reset();
    m_tester.reset();
    m_job = Job::None;
    m_retryTimer.stop();
    if (site.isEmpty())
        return;
    m_queue = std::make_unique<UploadQueue>(nullptr, UploadQueue::stateFileFor(site));
    connect(m_queue.get(), &UploadQueue::sent, this, [this](const QString &path) {
        m_explicit.remove(path);
        m_window.showMessage(QStringLiteral("已上传：%1").arg(path), 5000);
    });
    connect(m_queue.get(), &UploadQueue::failed, this, &PublishController::queueFailed);
    connect(m_queue.get(), &UploadQueue::saveFailed, this, [this](const QString &message) { m_window.showMessage(message, 0); });
    if (!m_queue->pending().isEmpty()) {
        // Left from the last session: tried again once the window is up.
        const QStringList left = m_queue->pending();
        const PublishError error = m_queue->lastError(left.first());
        m_window.showMessage(error.ok() ? QStringLiteral("%1 个文件等待上传。").arg(left.size())
                                        : QStringLiteral("上传失败：%1：%2 —— %3 个文件留在队列中，稍后再试。").arg(left.first(), error.message).arg(left.size()),
                             0);
        QTimer::singleShot(ResumeMs, this, [this, site] {
            if (m_site == site)
                retryQueued();
        });
    }
}

bool PublishController::readySite(const QString &title, ServerSettings *settings)
{
    if (m_site.isEmpty()) {
        m_window.dialogs().warn(title, QStringLiteral("请先打开站点文件夹。"));
        return false;
    }
    *settings = ServerSettings::load(m_site);
    if (!settings->isComplete()) {
        m_window.dialogs().warn(title, QStringLiteral("请先在“站点 › 服务器设置...”中填写服务器、用户名和远程文件夹。"));
        openSettings();
        return false;
    }
    return true;
}

void PublishController::warnClearText(const ServerSettings &settings)
{
    if (!settings.sendsPasswordInClear())
        return;
    const QString key = QStringLiteral("publish/clearTextWarned/") + ServerSettings::siteKey(m_site);
    if (Settings::instance().flag(key, false))
        return;
    Settings::instance().setFlag(key, true);
    m_window.dialogs().warn(SettingsTitle, QStringLiteral("FTP 不加密：密码和网页都以明文在网络上传送，途中的人都能看到。"
                                                          "服务器支持时请改用 SFTP 或 FTPS（显式 TLS）。"));
}

void PublishController::withSecret(const ServerSettings &settings, const std::function<void(bool, const QString &)> &go)
{
    if (settings.auth == ServerSettings::Auth::Agent) {
        go(true, {});
        return;
    }
    warnClearText(settings);
    const QString key = settings.credentialKey();
    Credentials &credentials = Credentials::instance();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&credentials, &Credentials::found, this, [this, settings, key, go, connection](const QString &k, const QString &secret) {
        if (k != key)
            return;
        disconnect(*connection);
        const bool keyFile = settings.auth == ServerSettings::Auth::KeyFile;
        if (!secret.isEmpty() || (keyFile && !m_needsPassphrase.contains(key))) {
            // A key file without a passphrase needs none.
            go(true, secret);
            return;
        }
        m_askingSecret = true;
        const auto answer = keyFile ? prompts().askSecret(QStringLiteral("密钥口令"),
                                                          QStringLiteral("密钥文件 %1 的口令：").arg(QDir::toNativeSeparators(settings.keyFile)),
                                                          Credentials::instance().keyringAvailable())
                                    : prompts().askSecret(QStringLiteral("服务器密码"),
                                                          QStringLiteral("%1@%2 的密码：").arg(settings.user, settings.host),
                                                          Credentials::instance().keyringAvailable());
        m_askingSecret = false;
        if (!answer) {
            go(false, {});
            return;
        }
        Credentials::instance().store(key, answer->text, answer->remember);
        go(true, answer->text);
    });
    credentials.fetch(key);
}

std::unique_ptr<Publisher> PublishController::makePublisher(const ServerSettings &settings)
{
    auto publisher = std::make_unique<Publisher>(m_site, settings);
    publisher->setTrustPrompt(this);
    publisher->setKnownHostsFiles({knownhosts::userFile(), knownhosts::editorFile(), sessionKnownHosts()});
    publisher->setRetryPolicy(m_retries, m_pauseMs);
    connect(publisher.get(), &Publisher::busyChanged, this, [this](bool busy) {
        if (!busy)
            rememberAcceptedKeys();
    });
    return publisher;
}

Publisher &PublishController::publisherFor(const ServerSettings &settings, const QString &secret)
{
    if (!m_publisher) {
        m_publisher = makePublisher(settings);
        Publisher *p = m_publisher.get();
        connect(p, &Publisher::compared, this, [this](const SyncPlan &plan, const QStringList &problems) {
            m_job = Job::None;
            m_window.showMessage(QString(), 0);
            if (plan.isEmpty() && problems.isEmpty()) {
                m_window.dialogs().inform(SyncTitle, QStringLiteral("站点与服务器一致，没有要传送的文件。"));
                return;
            }
            delete m_syncDialog;
            m_syncDialog = new SyncDialog(plan, problems, m_window.hostWidget());
            m_syncDialog->setAttribute(Qt::WA_DeleteOnClose);
            connect(m_syncDialog, &SyncDialog::startRequested, this, [this](const SyncPlan &ticked) {
                if (m_publisher->isBusy()) {
                    m_window.showMessage(QStringLiteral("上一项传输尚未结束，请稍候再开始。"), 5000);
                    return;
                }
                m_job = Job::Sync;
                m_syncDialog->setRunning(true);
                m_publisher->start(ticked);
            });
            connect(m_syncDialog, &SyncDialog::stopRequested, this, [this] { m_publisher->stop(); });
            m_syncDialog->open();
        });
        connect(p, &Publisher::compareFailed, this, [this](const PublishError &error) {
            m_job = Job::None;
            m_window.showMessage(QString(), 0);
            connectionFailed(m_publisher->settings(), error);
            m_window.dialogs().warn(SyncTitle, error.message);
        });
        connect(p, &Publisher::progress, this, [this](int files, int filesTotal, qint64 bytes, qint64 bytesTotal) {
            if (m_job == Job::Sync && m_syncDialog)
                m_syncDialog->showProgress(files, filesTotal, bytes, bytesTotal);
        });
        connect(p, &Publisher::fileFinished, this, [this](const QString &path, const PublishError &error) {
            if (m_job == Job::Sync && m_syncDialog)
                m_syncDialog->showFile(path, error);
        });
        m_queue->setPublisher(p);
        // After the queue has taken its own run's result.
        connect(p, &Publisher::finished, this, [this](const SyncResult &result) {
            if (m_job != Job::Sync) {
                emit queueChanged(queued());
                return;
            }
            m_job = Job::None;
            connectionFailed(m_publisher->settings(), result.error);
            if (m_syncDialog)
                m_syncDialog->showResult(result);
        });
    }
    m_publisher->setSettings(settings);
    m_publisher->setSecret(secret);
    return *m_publisher;
}

void PublishController::connectionFailed(const ServerSettings &settings, const PublishError &error)
{
    // A password the server turned down is asked again next time; a key that did not open
    // may want its passphrase.
    if (error.kind != PublishError::Kind::WrongPassword || settings.auth == ServerSettings::Auth::Agent)
        return;
    Credentials::instance().forget(settings.credentialKey());
    if (settings.auth == ServerSettings::Auth::KeyFile)
        m_needsPassphrase.insert(settings.credentialKey());
}

void PublishController::askTrust(const TrustQuestion &question, std::function<void(bool)> answer)
{
    const PublishPrompts::Trust trust = prompts().askTrust(question);
    if (trust == PublishPrompts::Trust::Always && question.kind == TrustQuestion::Kind::UnknownHostKey)
        m_alwaysTrusted << question.fingerprint;
    answer(trust != PublishPrompts::Trust::Refuse);
}

void PublishController::rememberAcceptedKeys()
{
    // Accepted keys are written to the session's file by the worker; those the user wants
    // always move on to the editor's own known hosts.
    if (m_alwaysTrusted.isEmpty())
        return;
    QFile session(sessionKnownHosts());
    if (!session.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = session.readAll().split('\n');
    QStringList kept;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        const QByteArray blob = QByteArray::fromBase64(fields[2]);
        if (!m_alwaysTrusted.contains(knownhosts::fingerprint(blob)))
            continue;
        QString host = QString::fromUtf8(fields[0]);
        int port = 22;
        if (host.startsWith(QLatin1Char('[')) && host.contains(QLatin1String("]:"))) {
            port = host.section(QLatin1String("]:"), 1).toInt();
            host = host.mid(1).section(QLatin1String("]:"), 0, 0);
        }
        QString error;
        if (!knownhosts::add(knownhosts::editorFile(), host, port, fields[1], blob, &error))
            m_window.dialogs().warn(QStringLiteral("未知的主机密钥"), error);
        kept << knownhosts::fingerprint(blob);
    }
    for (const QString &fingerprint : std::as_const(kept))
        m_alwaysTrusted.removeAll(fingerprint);
}

void PublishController::openSettings()
{
    if (m_site.isEmpty()) {
        m_window.dialogs().warn(SettingsTitle, QStringLiteral("请先打开站点文件夹。"));
        return;
    }
    if (m_settingsDialog) {
        m_settingsDialog->raise();
        return;
    }
    m_settingsDialog = new ServerSettingsDialog(ServerSettings::load(m_site), Credentials::instance().keyringAvailable(),
                                                m_window.dialogs(), m_window.hostWidget());
    m_settingsDialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_settingsDialog, &ServerSettingsDialog::testRequested, this, &PublishController::testConnection);
    connect(m_settingsDialog, &QDialog::finished, this, [this](int result) {
        m_tester.reset();
        if (result != QDialog::Accepted || !m_settingsDialog)
            return;
        ServerSettings settings = m_settingsDialog->settings();
        // A certificate accepted by 测试连接 was pinned in the stored settings meanwhile.
        const ServerSettings stored = ServerSettings::load(m_site);
        if (settings.pinnedPublicKey.isEmpty() && stored.host == settings.host && stored.protocol == settings.protocol
            && stored.effectivePort() == settings.effectivePort()) {
            settings.pinnedPublicKey = stored.pinnedPublicKey;
            settings.pinnedFingerprint = stored.pinnedFingerprint;
        }
        settings.save(m_site);
        const QString secret = m_settingsDialog->secret();
        if (!secret.isEmpty())
            Credentials::instance().store(settings.credentialKey(), secret, m_settingsDialog->rememberSecret());
        if (m_publisher && !m_publisher->isBusy())
            m_publisher->setSettings(settings);
        retryQueued();
    });
    m_settingsDialog->open();
}

void PublishController::testConnection(const ServerSettings &settings, const QString &typedSecret)
{
    const auto run = [this, settings](bool ok, const QString &secret) {
        if (!m_settingsDialog)
            return;
        if (!ok) {
            m_settingsDialog->showTestResult({PublishError::Kind::WrongPassword, QStringLiteral("没有输入密码，未连接。")});
            return;
        }
        m_tester = makePublisher(settings);
        m_tester->setSecret(secret);
        connect(m_tester.get(), &Publisher::connectionTested, this, [this, settings](const PublishError &error) {
            connectionFailed(settings, error);
            if (m_settingsDialog)
                m_settingsDialog->showTestResult(error);
        });
        m_tester->testConnection();
    };
    if (!settings.isComplete()) {
        m_settingsDialog->showTestResult({PublishError::Kind::Other, QStringLiteral("请填写主机、用户名和远程文件夹。")});
        return;
    }
    if (!typedSecret.isEmpty()) {
        warnClearText(settings);
        run(true, typedSecret);
    } else {
        withSecret(settings, run);
    }
}

void PublishController::uploadPage()
{
    ServerSettings settings;
    if (!readySite(UploadTitle, &settings))
        return;
    if (m_window.session().isModified()) {
        switch (m_window.dialogs().askYesNoCancel(UploadTitle, QStringLiteral("网页已修改。先保存再上传吗？"))) {
        case DialogSeam::Answer::Yes:
            if (!m_window.document().SavePage())
                return;
            break;
        case DialogSeam::Answer::No:
            break;
        case DialogSeam::Answer::Cancel:
            return;
        }
    }
    const QString path = m_window.session().path();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        m_window.dialogs().warn(UploadTitle, QStringLiteral("网页还没有保存成文件，无法上传。"));
        return;
    }
    const QString relative = relativeInside(m_site, path);
    if (relative.isEmpty()) {
        m_window.dialogs().warn(UploadTitle, QStringLiteral("“%1”不在站点文件夹“%2”中，无法上传。")
                                                 .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(m_site)));
        return;
    }
    enqueue(relative, true);
}

void PublishController::syncSite()
{
    ServerSettings settings;
    if (!readySite(SyncTitle, &settings))
        return;
    if (m_job != Job::None || (m_publisher && m_publisher->isBusy())) {
        m_window.showMessage(QStringLiteral("上一项传输尚未结束，请稍候再同步。"), 5000);
        return;
    }
    m_job = Job::Compare;
    withSecret(settings, [this, settings](bool ok, const QString &secret) {
        if (!ok) {
            m_job = Job::None;
            return;
        }
        m_window.showMessage(QStringLiteral("正在比较站点与服务器..."), 0);
        publisherFor(settings, secret).compare();
    });
}

void PublishController::pageSaved(const QString &path)
{
    const QString relative = relativeInside(m_site, path);
    if (relative.isEmpty() || !ServerSettings::load(m_site).uploadOnSave)
        return;
    enqueue(relative, false);
}

QStringList PublishController::queued() const
{
    return m_queue ? m_queue->pending() : QStringList();
}

void PublishController::enqueue(const QString &relativePath, bool explicitly)
{
    if (explicitly)
        m_explicit.insert(relativePath);
    m_queue->add(relativePath);
    retryQueued();
}

void PublishController::retryQueued()
{
    m_retryTimer.stop();
    if (m_askingSecret || queued().isEmpty())
        return;
    const ServerSettings settings = ServerSettings::load(m_site);
    if (!settings.isComplete()) {
        m_window.showMessage(QStringLiteral("未上传：服务器设置不完整；%1 个文件等待上传。").arg(queued().size()), 0);
        return;
    }
    withSecret(settings, [this, settings](bool ok, const QString &secret) {
        if (!ok) {
            m_window.showMessage(QStringLiteral("未上传：没有输入密码；%1 个文件等待上传。").arg(queued().size()), 0);
            return;
        }
        // A job of the user's keeps its settings; the queue follows when it ends.
        if (!m_publisher || !m_publisher->isBusy())
            publisherFor(settings, secret);
        m_queue->retry();
    });
}

void PublishController::queueFailed(const QString &path, const PublishError &error)
{
    if (m_publisher)
        connectionFailed(m_publisher->settings(), error);
    m_window.showMessage(QStringLiteral("上传失败：%1：%2 —— %3 个文件留在队列中，稍后再试。").arg(path, error.message).arg(queued().size()), 0);
    if (m_explicit.remove(path))
        m_window.dialogs().warn(UploadTitle, QStringLiteral("%1：%2\n\n文件留在上传队列中，稍后再试。").arg(path, error.message));
    m_retryTimer.start();
}
