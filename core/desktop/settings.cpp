#include "core/desktop/settings.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

namespace {
std::unique_ptr<Settings> s_instance;
QString s_path;
}

Settings &Settings::instance()
{
    if (!s_instance) {
        s_instance.reset(new Settings(s_path.isEmpty() ? defaultPath() : s_path));
        qAddPostRoutine([] {
            if (s_instance)
                s_instance->sync();
        });
    }
    return *s_instance;
}

QString Settings::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/zantry/zantry.ini");
}

void Settings::useFile(const QString &path)
{
    if (s_instance)
        s_instance->sync();
    s_instance.reset();
    s_path = path;
}

Settings::Settings(const QString &path) : m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat))
{
    // A file that cannot be read or parsed gives the defaults; it is not written over
    // until something is changed, so a passing fault does not cost the user's options.
    m_readable = m_settings->status() == QSettings::NoError;
}

QVariant Settings::read(const QString &key) const
{
    return m_readable ? m_settings->value(key) : QVariant();
}

bool Settings::flag(const QString &key, bool fallback) const
{
    const QString value = read(key).toString().trimmed().toLower();
    if (value == QLatin1String("true") || value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("false") || value == QLatin1String("0"))
        return false;
    return fallback;
}

int Settings::integer(const QString &key, int fallback, int min, int max) const
{
    bool ok = false;
    const int value = read(key).toString().trimmed().toInt(&ok);
    return ok && value >= min && value <= max ? value : fallback;
}

QString Settings::text(const QString &key, const QString &fallback) const
{
    const QVariant value = read(key);
    return value.isValid() && value.canConvert<QString>() ? value.toString() : fallback;
}

QStringList Settings::list(const QString &key) const
{
    const QVariant value = read(key);
    if (!value.isValid())
        return {};
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    const QString one = value.toString();
    return one.isEmpty() ? QStringList() : QStringList{one};
}

QByteArray Settings::bytes(const QString &key) const
{
    const QVariant value = read(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

void Settings::setFlag(const QString &key, bool value) { store(key, value); }
void Settings::setInteger(const QString &key, int value) { store(key, value); }
void Settings::setText(const QString &key, const QString &value) { store(key, value); }
void Settings::setList(const QString &key, const QStringList &value) { store(key, value); }
void Settings::setBytes(const QString &key, const QByteArray &value) { store(key, value); }

void Settings::remove(const QString &key)
{
    m_settings->remove(key);
    emit valueChanged(key);
}

void Settings::store(const QString &key, const QVariant &value)
{
    if (!m_readable) {
        // The first change starts a fresh file: the unreadable one had nothing we could keep.
        m_readable = true;
        m_settings->clear();
    }
    if (m_settings->value(key) == value)
        return;
    m_settings->setValue(key, value);
    emit valueChanged(key);
    if (!m_syncQueued && QCoreApplication::instance()) {
        m_syncQueued = true;
        QTimer::singleShot(0, this, [this] { sync(); });
    }
}

void Settings::sync()
{
    m_syncQueued = false;
    if (m_readable)
        m_settings->sync();
}
