#include "preview/servedroot.h"
#include "core/preview/browsercopies.h"
#include "core/desktop/settings.h"
#include "core/desktop/statefolder.h"
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// `path` with ".", ".." and empty names taken out; ".." above the top stays at the top.
// Backslashes count as slashes: a browser may leave them in a custom address.
QString cleanAbsolute(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList names;
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            if (!names.isEmpty())
                names.removeLast();
            continue;
        }
        names.append(name);
    }
    return QLatin1Char('/') + names.join(QLatin1Char('/'));
}

bool isWithin(const QString &path, const QString &folder)
{
    if (folder == QLatin1String("/"))
        return true;
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

// Whether a name below `folder` on the way to `path` starts with a dot.
bool hasHiddenName(const QString &path, const QString &folder)
{
    const QString below = folder == QLatin1String("/") ? path : path.sliced(folder.size());
    const QStringList names = below.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::any_of(names.begin(), names.end(), [](const QString &name) { return name.startsWith(QLatin1Char('.')); });
}

// The real path of `path`; for a path that does not exist, its deepest existing folder's
// real path with the rest added.
QString realPath(const QString &path)
{
    QString head = path;
    QString tail;
    for (;;) {
        const QString real = QFileInfo(head).canonicalFilePath();
        if (!real.isEmpty())
            return tail.isEmpty() ? real : cleanAbsolute(real + tail);
        if (head == QLatin1String("/"))
            return path;
        const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
        tail.prepend(head.sliced(slash));
        head = slash == 0 ? QStringLiteral("/") : head.left(slash);
    }
}

} // namespace

ServedRoot::ServedRoot(const QString &folder, const QStringList &privateFolders)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return;
    m_root = cleanAbsolute(folder);
    m_realRoot = realPath(m_root);
    for (const QString &other : privateFolders) {
        if (QDir::isAbsolutePath(other))
            m_private.append(realPath(cleanAbsolute(other)));
    }
}

bool ServedRoot::holds(const QString &path) const
{
    return !m_root.isEmpty() && QDir::isAbsolutePath(path) && isWithin(realPath(cleanAbsolute(path)), m_realRoot);
}

ServedRoot::Answer ServedRoot::resolve(const QString &encodedPath) const
{
    const QString decoded = QUrl::fromPercentEncoding(encodedPath.toUtf8());
    if (m_root.isEmpty() || decoded.contains(QChar(0)) || decoded.contains(QChar::ReplacementCharacter))
        return {};
    const QString path = cleanAbsolute(decoded);
    const QString real = realPath(path);
    if (!isWithin(real, m_realRoot))
        return {Verdict::Outside, {}};
    if (std::any_of(m_private.begin(), m_private.end(), [&](const QString &folder) { return isWithin(real, folder); }))
        return {Verdict::Private, {}};
    // Hidden names count as written and as they really are: a link may lead to a hidden file.
    if (hasHiddenName(real, m_realRoot) || (isWithin(path, m_root) && hasHiddenName(path, m_root)))
        return {Verdict::Hidden, {}};
    const QFileInfo file(real);
    if (!file.isFile())
        return {};
    return {Verdict::Served, real};
}

QStringList ServedRoot::editorFolders()
{
    return {editorStateFolder() + QStringLiteral("/recovery"), QFileInfo(Settings::defaultPath()).absolutePath(), browsercopies::folder()};
}
