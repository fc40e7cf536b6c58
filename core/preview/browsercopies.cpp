/*
 * Picks and prepares the private folder for browser copies. folder() prefers the runtime folder
 * when it passes the ownership-and-mode check, and otherwise falls back to the cache folder.
 * makeFolder() creates whatever folder() names, then checks it again with lstat, so a symlink or
 * another user's folder is refused.
 */
#include "core/preview/browsercopies.h"
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace browsercopies {

namespace {

// A folder of this user's that no one else can list or enter; symlinks do not count.
bool isOwnClosedFolder(const QString &path)
{
    struct stat info {};
    // lstat, not stat, so a symlink reports as a link and fails S_ISDIR. A mode with no group or
    // other bits passes the 077 test: 0700 passes, 0755 fails.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

QString folder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An empty or relative XDG_RUNTIME_DIR is skipped, so the folder never depends on the working
    // directory.
    if (QDir::isAbsolutePath(runtime) && isOwnClosedFolder(runtime))
        return QDir::cleanPath(runtime) + QStringLiteral("/zantry");
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/zantry/browser");
}

bool makeFolder(QString *error)
{
    const QString path = folder();
    const QByteArray native = QFile::encodeName(path);
    // mkpath makes only the parent; the last level is made by mkdir below so that it has mode 0700
    // from the moment it exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("无法创建文件夹 %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    // EEXIST is accepted because the lstat below judges whatever is already there.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        *error = QStringLiteral("%1 不是你自己的文件夹").arg(path);
        return false;
    }
    // Made by an older version, or by hand.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace browsercopies
