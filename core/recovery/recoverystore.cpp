#include "core/recovery/recoverystore.h"
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>

RecoveryStore::RecoveryStore(const QString &folder) : m_folder(folder) {}

RecoveryStore::~RecoveryStore() = default;

QList<RecoveryStore::Copy> RecoveryStore::takeOrphans(QString *problem)
{
    QList<Copy> copies;
    const QDir dir(m_folder);
    if (!dir.exists())
        return copies;
    if (!QFileInfo(m_folder).isReadable()) {
        if (problem)
            *problem = QStringLiteral("无法读取文件夹“%1”").arg(m_folder);
        return copies;
    }
    const QString suffix = QLatin1String(recovery::JournalSuffix);
    const QFileInfoList journals = dir.entryInfoList({QLatin1Char('*') + suffix}, QDir::Files);
    for (const QFileInfo &info : journals) {
        const QString id = info.fileName().chopped(suffix.size());
        if (m_locks.count(id))
            continue;
        auto lock = std::make_unique<QLockFile>(dir.filePath(id + QLatin1String(recovery::LockSuffix)));
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            continue; // its editor is still running, or another one is offering it now
        // The journal may have gone between the listing and the lock (its editor saved).
        if (!QFile::exists(info.absoluteFilePath())) {
            lock->unlock();
            continue;
        }
        // A snapshot that was being written when its editor died never replaced the journal.
        QFile::remove(info.absoluteFilePath() + QLatin1String(".new"));
        Copy copy;
        copy.id = id;
        copy.journalPath = info.absoluteFilePath();
        copy.lastChange = info.lastModified();
        copy.page = recovery::readJournalFile(copy.journalPath);
        m_locks.emplace(id, std::move(lock));
        copies.append(std::move(copy));
    }
    // Locks of editors that died before they kept anything, with a first copy they were
    // still writing.
    const QString lockSuffix = QLatin1String(recovery::LockSuffix);
    for (const QFileInfo &info : dir.entryInfoList({QLatin1Char('*') + lockSuffix}, QDir::Files | QDir::Hidden)) {
        const QString id = info.fileName().chopped(lockSuffix.size());
        if (m_locks.count(id) || QFile::exists(dir.filePath(id + suffix)))
            continue;
        QLockFile lock(info.absoluteFilePath());
        lock.setStaleLockTime(0);
        if (lock.tryLock(0)) {
            QFile::remove(dir.filePath(id + suffix + QLatin1String(".new")));
            lock.unlock();
        }
    }
    std::sort(copies.begin(), copies.end(), [](const Copy &a, const Copy &b) { return a.lastChange > b.lastChange; });
    return copies;
}

void RecoveryStore::discard(const QString &id)
{
    const auto it = m_locks.find(id);
    if (it == m_locks.end())
        return;
    const QString base = m_folder + QLatin1Char('/') + id;
    QFile::remove(base + QLatin1String(recovery::JournalSuffix));
    QFile::remove(base + QLatin1String(recovery::JournalSuffix) + QLatin1String(".new"));
    m_locks.erase(it); // unlocking removes the lock file
}

void RecoveryStore::release(const QString &id)
{
    m_locks.erase(id);
}
