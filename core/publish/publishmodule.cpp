/*
 * Finds and loads the publishing module once per process and hands out the PublishModule its entry
 * function returns. instance() takes the mutex and returns the cached module if there is one.
 * Otherwise it walks searchPaths() and gives the first existing file to load(), which resolves the
 * entry, keeps the library on success and unloads it on failure. A failure leaves `loaded` null,
 * so a later call searches again.
 */
#include "core/publish/publishmodule.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <memory>
#include <QMutex>

namespace {

const QString FileName = QStringLiteral("zantry-publish.so");

QMutex mutex;
PublishModule *loaded = nullptr;
// The library loaded, held here for the rest of the process (it is never unloaded).
QLibrary *library = nullptr;

QString failure(const QString &reason)
{
    return QStringLiteral("发布模块无法载入：%1").arg(reason);
}

}

namespace publishmodule {

QStringList searchPaths()
{
    // When the variable is set it is the only place looked at, even if no file exists there.
    const QString fromEnvironment = qEnvironmentVariable("ZANTRY_PUBLISH_MODULE");
    if (!fromEnvironment.isEmpty())
        return {fromEnvironment};
    QStringList paths;
    const QString app = QCoreApplication::applicationDirPath();
    if (!app.isEmpty()) {
        paths << app + QLatin1Char('/') + FileName;
#ifdef ZANTRY_PUBLISH_MODULE_INSTALLED
        paths << QDir::cleanPath(app + QStringLiteral("/" ZANTRY_PUBLISH_MODULE_INSTALLED "/") + FileName);
#endif
    }
#ifdef ZANTRY_PUBLISH_MODULE_BUILD_PATH
    paths << QStringLiteral(ZANTRY_PUBLISH_MODULE_BUILD_PATH);
#endif
    return paths;
}

PublishModule *load(const QString &path, QString *error)
{
    // Never unloaded: engines, keyrings and their threads may live until the process ends.
    auto candidate = std::make_unique<QLibrary>(path);
    candidate->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!candidate->load()) {
        if (error)
            *error = failure(candidate->errorString());
        return nullptr;
    }
    const auto entry = reinterpret_cast<PublishModuleEntry>(candidate->resolve(ZANTRY_PUBLISH_MODULE_ENTRY));
    PublishModule *module = entry ? entry() : nullptr;
    if (!module) {
        if (error)
            *error = failure(QStringLiteral("%1 不是本编辑器这一版的发布模块（%2）").arg(QDir::toNativeSeparators(path), candidate->errorString()));
        // A library without the entry, or whose entry returns null, is unloaded again and not
        // kept.
        candidate->unload();
        return nullptr;
    }
    library = candidate.release();
    return module;
}

PublishModule *instance(QString *error)
{
    QMutexLocker lock(&mutex);
    if (loaded)
        return loaded;
    const QStringList paths = searchPaths();
    for (const QString &path : paths) {
        // Only the first path that exists is tried; if loading it fails, the later paths are not
        // looked at during this call.
        if (!QFileInfo::exists(path))
            continue;
        loaded = load(path, error);
        return loaded;
    }
    if (error) {
        QStringList shown;
        for (const QString &path : paths)
            shown << QDir::toNativeSeparators(path);
        *error = failure(QStringLiteral("找不到 %1（查找过：%2）").arg(FileName, shown.join(QStringLiteral("、"))));
    }
    return nullptr;
}

bool isLoaded()
{
    QMutexLocker lock(&mutex);
    return loaded;
}

}
