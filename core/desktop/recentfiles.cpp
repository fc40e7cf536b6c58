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

RecentFiles::RecentFiles(Settings &settings, QObject *parent) : QObject(parent), m_settings(settings)
{
    connect(&m_settings, &Settings::valueChanged, this, [this](const QString &key) {
        if (key == Key)
            emit changed();
    });
}

QStringList RecentFiles::paths() const
{
    // The file is the user's to edit: blanks, relative paths and repeats are dropped.
    QStringList paths;
    for (const QString &path : m_settings.list(Key)) {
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

void RecentFiles::store(QStringList paths)
{
    while (paths.size() > Limit)
        paths.removeLast();
    m_settings.setList(Key, paths);
}
