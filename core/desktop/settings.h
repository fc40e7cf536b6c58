#pragma once
#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>

// The editor's remembered options: one INI file in the user's configuration folder
// (~/.config/zantry/zantry.ini, or under $XDG_CONFIG_HOME), shared by every window of the
// process. Each part keeps its own group of keys ("find/caseSensitive", "view/lineNumbers")
// and passes its default with every read. A value that is missing, cannot be read or lies
// outside its range gives the default, one key at a time; a garbled or unreadable file gives
// the defaults for all and is never fatal. The file is read once, at the first use.
class Settings : public QObject
{
    Q_OBJECT
public:
    // The process's settings. Tests point it elsewhere with useFile() or run with
    // QStandardPaths' test mode, which moves the configuration folder.
    static Settings &instance();
    // Where the settings file is (or would be).
    static QString defaultPath();
    // Reads from and writes to `path` from now on (tests); an empty path goes back to the default.
    static void useFile(const QString &path);

    bool flag(const QString &key, bool fallback) const;
    int integer(const QString &key, int fallback, int min, int max) const;
    QString text(const QString &key, const QString &fallback = QString()) const;
    QStringList list(const QString &key) const;
    QByteArray bytes(const QString &key) const;

    void setFlag(const QString &key, bool value);
    void setInteger(const QString &key, int value);
    void setText(const QString &key, const QString &value);
    void setList(const QString &key, const QStringList &value);
    void setBytes(const QString &key, const QByteArray &value);
    void remove(const QString &key);

    // Writes pending changes to disk now (they are also written from the event loop and at exit).
    void sync();

signals:
    // Another part (or another window) changed a value.
    void valueChanged(const QString &key);

private:
    explicit Settings(const QString &path);
    void store(const QString &key, const QVariant &value);
    QVariant read(const QString &key) const;

    std::unique_ptr<QSettings> m_settings;
    bool m_readable = true;
    bool m_syncQueued = false;
};
