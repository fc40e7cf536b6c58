#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class Settings;

// The files last opened or saved (or, under another key, the site folders last opened), most
// recent first, kept in the settings so that every window of the process and the next start
// see the same list.
class RecentFiles : public QObject
{
    Q_OBJECT
public:
    static constexpr int Limit = 10;
    static inline const QString Key = QStringLiteral("recent/files");
    static inline const QString SitesKey = QStringLiteral("recent/sites");

    explicit RecentFiles(Settings &settings, QObject *parent = nullptr) : RecentFiles(settings, Key, parent) {}
    RecentFiles(Settings &settings, const QString &key, QObject *parent = nullptr);

    // At most Limit absolute paths, most recent first, without repeats.
    QStringList paths() const;
    // Puts the file at the top.
    void add(const QString &path);
    void remove(const QString &path);
    void clear();

    // The menu caption: the file name with its folder ("site/index.html").
    static QString caption(const QString &path);
    // Of the folders in the list, the innermost that holds `file`; empty when none does.
    QString folderHolding(const QString &file) const;

signals:
    // The list changed, in this window or another.
    void changed();

private:
    void store(QStringList paths);

    Settings &m_settings;
    QString m_key;
};
