#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class Settings;

// The files last opened or saved, most recent first, kept in the settings so that every
// window of the process and the next start see the same list.
class RecentFiles : public QObject
{
    Q_OBJECT
public:
    static constexpr int Limit = 10;
    static inline const QString Key = QStringLiteral("recent/files");

    explicit RecentFiles(Settings &settings, QObject *parent = nullptr);

    // At most Limit absolute paths, most recent first, without repeats.
    QStringList paths() const;
    // Puts the file at the top.
    void add(const QString &path);
    void remove(const QString &path);
    void clear();

    // The menu caption: the file name with its folder ("site/index.html").
    static QString caption(const QString &path);

signals:
    // The list changed, in this window or another.
    void changed();

private:
    void store(QStringList paths);

    Settings &m_settings;
};
