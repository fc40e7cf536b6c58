#include "core/desktop/recentfiles.h"
#include "core/desktop/settings.h"
#include <QDir>
#include <QFileInfo>

namespace {

QString normalised(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}

RecentFiles::RecentFiles(Settings &settings, const QString &key, QObject *parent)
    : QObject(parent), m_settings(settings), m_key(key)
{
    connect(&m_settings, &Settings::valueChanged, this, [this](const QString &key) {
        if (key == m_key)
            emit changed();
    });
}

QStringList RecentFiles::paths() const
{
    // The file is the user's to edit: blanks, relative paths and repeats are dropped.
    QStringList paths;
    for (const QString &path : m_settings.list(m_key)) {
        if (paths.size() == Limit)
            break;
        if (!path.isEmpty() && QDir::isAbsolutePath(path) && !paths.contains(path))
            paths.append(path);
    }
    return paths;
}

void RecentFiles::add(const QString &path)
{
    if (path.isEmpty())
        return;
    const QString entry = normalised(path);
    QStringList paths = this->paths();
    paths.removeAll(entry);
    paths.prepend(entry);
    store(paths);
}

void RecentFiles::remove(const QString &path)
{
    QStringList paths = this->paths();
    paths.removeAll(normalised(path));
    store(paths);
}

void RecentFiles::clear()
{
    store({});
}

QString RecentFiles::caption(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.absoluteDir().dirName();
    return folder.isEmpty() ? info.fileName() : folder + QLatin1Char('/') + info.fileName();
}

QString RecentFiles::folderHolding(const QString &file) const
{
    const QString path = normalised(file);
    QString found;
    for (const QString &folder : paths()) {
        const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (path.startsWith(prefix) && folder.size() > found.size())
            found = folder;
    }
    return found;
}

void RecentFiles::store(QStringList paths)
{
    while (paths.size() > Limit)
        paths.removeLast();
    m_settings.setList(m_key, paths);
}
