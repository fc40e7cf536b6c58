#pragma once
#include "core/publish/publisherror.h"
#include "core/publish/serversettings.h"
#include "core/publish/syncplan.h"
#include "core/publish/trustprompt.h"
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

// The heavy half of publishing (libcurl with OpenSSL and libssh2, the keyring through
// QtKeychain) lives in the zantry-publish.so module, loaded the first time a server or the
// keyring is needed, so that none of it is mapped at start-up. Only these interfaces cross.

struct SyncResult;

// One job's settings, as the publisher had them when the job started.
struct PublishJob
{
    QString siteFolder;
    ServerSettings settings;
    QString secret;
    QStringList knownHosts;
    int retries = 3;
    int pauseMs = 2000;
    qint64 speedLimit = 0;
};

// How the engine reports; called on the engine's thread, the implementation carries each
// report over to its own.
class PublishReports
{
public:
    virtual ~PublishReports() = default;
    virtual void connectionTested(const PublishError &error) = 0;
    virtual void compared(const SyncPlan &plan, const QStringList &problems) = 0;
    virtual void compareFailed(const PublishError &error) = 0;
    virtual void progress(int filesDone, int filesTotal, qint64 bytesDone, qint64 bytesTotal) = 0;
    virtual void fileFinished(const QString &path, const PublishError &error) = 0;
    virtual void finished(const SyncResult &result) = 0;
    // The user trusted an FTPS certificate: its pin joins the site's settings.
    virtual void certificatePinned(const QByteArray &pin, const QString &fingerprint) = 0;
    // Puts a question to the user; `answer` may come later, from any thread, once.
    virtual void ask(const TrustQuestion &question, std::function<void(bool trust)> answer) = 0;
};

// Runs one job at a time, blocking, on the thread that calls it, with one reused connection.
class PublishEngine
{
public:
    virtual ~PublishEngine() = default;
    virtual void testConnection(const PublishJob &job) = 0;
    virtual void compare(const PublishJob &job) = 0;
    virtual void run(const PublishJob &job, const SyncPlan &plan) = 0;
    virtual void uploadFiles(const PublishJob &job, const QStringList &paths) = 0;
};

// The desktop keyring. Every call answers later through `done`, on the calling (GUI) thread.
class Keyring
{
public:
    enum class Status { Ok, NotFound, Failed };
    using Done = std::function<void(Status status, const QString &secret, const QString &error)>;
    virtual ~Keyring() = default;
    virtual void read(const QString &key, Done done) = 0;
    virtual void write(const QString &key, const QString &secret, Done done) = 0;
    virtual void remove(const QString &key) = 0;
};

class PublishModule
{
public:
    virtual ~PublishModule() = default;
    // `reports` and `stop` outlive the engine; `stop` turning true ends the running job.
    virtual std::unique_ptr<PublishEngine> makeEngine(PublishReports &reports, const std::atomic_bool &stop) = 0;
    virtual std::unique_ptr<Keyring> makeKeyring() = 0;
};

// The one function the module exports, returning the module's own instance.
#define ZANTRY_PUBLISH_MODULE_ENTRY "zantry_publish_module_v1"
using PublishModuleEntry = PublishModule *(*)();

namespace publishmodule {

// Loads the module on first use and keeps it for the process; null with `error` ("发布模块无法
// 载入：" and the reason) when it cannot be found or loaded, in which case the next call tries again.
PublishModule *instance(QString *error);
// Loads the module file at `path`; for instance() and tests.
PublishModule *load(const QString &path, QString *error);
// Where instance() looks: $ZANTRY_PUBLISH_MODULE alone when set, else beside the editor, where
// it is installed, and where it was built.
QStringList searchPaths();
// Whether the module has been loaded into this process.
bool isLoaded();

}
