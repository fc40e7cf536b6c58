#pragma once
#include "core/recovery/recoveryjournal.h"
#include <QDateTime>
#include <QList>
#include <QString>
#include <map>
#include <memory>

class QLockFile;

// The kept copies in the recovery folder that no running editor holds: a process that held
// one is gone (killed, crashed, the machine lost power). Each copy found is locked by this
// object until it is discarded, released or the object goes, so two editors starting at once
// never offer the same copy.
class RecoveryStore
{
public:
    struct Copy
    {
        QString id;
        QString journalPath;
        QDateTime lastChange; // when the copy was last written
        RecoveredPage page;
    };

    explicit RecoveryStore(const QString &folder = recovery::defaultFolder());
    ~RecoveryStore();

    QString folder() const { return m_folder; }

    // Takes every copy whose process is gone, newest first. A copy that cannot be read at all
    // is still listed (page.usable false) so that it can be reported and discarded. When the
    // folder cannot be read, `problem` says why.
    QList<Copy> takeOrphans(QString *problem = nullptr);

    // Deletes a copy taken by takeOrphans.
    void discard(const QString &id);
    // Leaves a copy for a later start.
    void release(const QString &id);

private:
    QString m_folder;
    std::map<QString, std::unique_ptr<QLockFile>> m_locks;
};
