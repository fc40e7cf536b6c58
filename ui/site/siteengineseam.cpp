/*
 * A fallback engine that moves, renames and trashes with plain file operations and keeps one step
 * of undo. remember() stores where the last operation left the file and where it came from, and
 * emits undoChanged only when undo availability flips.
 */
#include "ui/site/siteengineseam.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

void PlainSiteEngine::setRoot(const QString &root)
{
    // Passing the same root again keeps the undo step; a new root drops it.
    if (root == m_root)
        return;
    m_root = root;
    remember({}, {});
}

std::optional<SiteMovePlan> PlainSiteEngine::planMove(const QString &from, const QString &to, QString *error)
{
    if (!QFileInfo::exists(from)) {
        *error = QStringLiteral("“%1”已不存在。").arg(from);
        return std::nullopt;
    }
    // A target that exists is refused unless it resolves to the source itself, such as a case-only
    // rename on a case-insensitive disk.
    if (QFileInfo::exists(to) && QFileInfo(from).canonicalFilePath() != QFileInfo(to).canonicalFilePath()) {
        *error = QStringLiteral("“%1”已存在。").arg(to);
        return std::nullopt;
    }
    // Adding '/' to both paths refuses /s/a → /s/a/b but allows /s/a → /s/ab.
    if (QFileInfo(from).isDir() && (to + QLatin1Char('/')).startsWith(from + QLatin1Char('/'))) {
        *error = QStringLiteral("不能把文件夹移到它自己里面。");
        return std::nullopt;
    }
    return SiteMovePlan{from, to, {}, {}, {}};
}

bool PlainSiteEngine::applyMove(const SiteMovePlan &plan, QString *error)
{
    if (!QDir().rename(plan.from, plan.to)) {
        *error = QStringLiteral("无法把“%1”改为“%2”。").arg(plan.from, plan.to);
        return false;
    }
    remember(plan.to, plan.from);
    return true;
}

bool PlainSiteEngine::trash(const QString &path, QString *error)
{
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash)) {
        *error = QStringLiteral("无法把“%1”移到回收站。").arg(path);
        return false;
    }
    remember(inTrash, path);
    return true;
}

bool PlainSiteEngine::undoLast(QString *error)
{
    if (!canUndo())
        return false;
    // Undo never overwrites something that now sits at the old place.
    if (QFileInfo::exists(m_undoTo)) {
        *error = QStringLiteral("“%1”已存在，无法撤销。").arg(m_undoTo);
        return false;
    }
    if (!QDir().rename(m_undoFrom, m_undoTo)) {
        *error = QStringLiteral("无法把“%1”放回“%2”。").arg(m_undoFrom, m_undoTo);
        return false;
    }
    remember({}, {});
    return true;
}

void PlainSiteEngine::checkLinks()
{
    emit linksChecked({}, QStringLiteral("链接检查尚未接通。"));
}

void PlainSiteEngine::remember(const QString &from, const QString &to)
{
    const bool before = canUndo();
    m_undoFrom = from;
    m_undoTo = to;
    if (before != canUndo())
        emit undoChanged(canUndo());
}
