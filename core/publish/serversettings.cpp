/*
 * Stores and reads one site's ServerSettings in the editor's Settings store, under a group named
 * from a hash of the site folder, and answers a few questions about them. Enums are written as
 * short lower-case names through the protocols, auths and encodings tables, so load() and save()
 * use the same spelling. An unknown or empty stored name falls back to the default value.
 */
#include "core/publish/serversettings.h"
#include "core/desktop/settings.h"
#include <QCryptographicHash>
#include <QDir>

namespace {

QString group(const QString &siteFolder)
{
    // A site key k gives the group publish/k/, and each field's name is appended to it.
    return QStringLiteral("publish/") + ServerSettings::siteKey(siteFolder) + QLatin1Char('/');
}

// Unknown text, including the empty string of a key never saved, gives `fallback`.
template<typename Enum>
Enum enumFrom(const QString &text, std::initializer_list<std::pair<const char *, Enum>> names, Enum fallback)
{
    for (const auto &[name, value] : names) {
        if (text == QLatin1String(name))
            return value;
    }
    return fallback;
}

// A value missing from the table gives an empty name.
template<typename Enum>
QString enumName(Enum value, std::initializer_list<std::pair<const char *, Enum>> names)
{
    for (const auto &[name, v] : names) {
        if (v == value)
            return QLatin1String(name);
    }
    return QString();
}

using P = ServerSettings::Protocol;
using A = ServerSettings::Auth;
using E = ServerSettings::NameEncoding;
const std::initializer_list<std::pair<const char *, P>> protocols{{"sftp", P::Sftp}, {"ftps", P::Ftps}, {"ftp", P::Ftp}};
const std::initializer_list<std::pair<const char *, A>> auths{{"password", A::Password}, {"keyfile", A::KeyFile}, {"agent", A::Agent}};
const std::initializer_list<std::pair<const char *, E>> encodings{{"utf-8", E::Utf8}, {"gbk", E::Gbk}};

}

QStringList ServerSettings::excludeList() const
{
    QStringList patterns;
    for (const QString &pattern : excludePatterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = pattern.trimmed();
        if (!trimmed.isEmpty())
            patterns << trimmed;
    }
    return patterns;
}

bool ServerSettings::isComplete() const
{
    if (host.trimmed().isEmpty() || user.trimmed().isEmpty() || remoteFolder.isEmpty())
        return false;
    if (auth == Auth::KeyFile && keyFile.isEmpty())
        return false;
    // Password works with every protocol, while key file and agent work only with SFTP. A key file
    // also needs its path.
    return auth == Auth::Password || protocol == Protocol::Sftp;
}

QString ServerSettings::credentialKey() const
{
    return QStringLiteral("%1://%2@%3:%4").arg(enumName(protocol, protocols), user, host).arg(effectivePort());
}

QString ServerSettings::siteKey(const QString &siteFolder)
{
    // Relative paths, trailing slashes and dot segments are resolved first, so different spellings
    // of one folder share a key. Only the first sixteen hex digits of the SHA-1 are kept.
    const QString clean = QDir::cleanPath(QDir(siteFolder).absolutePath());
    return QString::fromLatin1(QCryptographicHash::hash(clean.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

ServerSettings ServerSettings::load(const QString &siteFolder)
{
    const Settings &s = Settings::instance();
    const QString g = group(siteFolder);
    ServerSettings v;
    v.protocol = enumFrom(s.text(g + QStringLiteral("protocol")), protocols, v.protocol);
    v.host = s.text(g + QStringLiteral("host"));
    v.port = s.integer(g + QStringLiteral("port"), 0, 0, 65535);
    v.user = s.text(g + QStringLiteral("user"));
    v.remoteFolder = s.text(g + QStringLiteral("remoteFolder"), v.remoteFolder);
    v.auth = enumFrom(s.text(g + QStringLiteral("auth")), auths, v.auth);
    v.keyFile = s.text(g + QStringLiteral("keyFile"));
    v.passiveMode = s.flag(g + QStringLiteral("passive"), v.passiveMode);
    v.nameEncoding = enumFrom(s.text(g + QStringLiteral("nameEncoding")), encodings, v.nameEncoding);
    v.excludePatterns = s.text(g + QStringLiteral("exclude"), v.excludePatterns);
    v.uploadOnSave = s.flag(g + QStringLiteral("uploadOnSave"), v.uploadOnSave);
    v.pinnedPublicKey = s.text(g + QStringLiteral("pinnedPublicKey")).toLatin1();
    v.pinnedFingerprint = s.text(g + QStringLiteral("pinnedFingerprint"));
    return v;
}

void ServerSettings::save(const QString &siteFolder) const
{
    Settings &s = Settings::instance();
    const QString g = group(siteFolder);
    // The cleaned folder path is stored beside the settings; load() does not read it back.
    s.setText(g + QStringLiteral("folder"), QDir::cleanPath(QDir(siteFolder).absolutePath()));
    s.setText(g + QStringLiteral("protocol"), enumName(protocol, protocols));
    s.setText(g + QStringLiteral("host"), host);
    s.setInteger(g + QStringLiteral("port"), port);
    s.setText(g + QStringLiteral("user"), user);
    s.setText(g + QStringLiteral("remoteFolder"), remoteFolder);
    s.setText(g + QStringLiteral("auth"), enumName(auth, auths));
    s.setText(g + QStringLiteral("keyFile"), keyFile);
    s.setFlag(g + QStringLiteral("passive"), passiveMode);
    s.setText(g + QStringLiteral("nameEncoding"), enumName(nameEncoding, encodings));
    s.setText(g + QStringLiteral("exclude"), excludePatterns);
    s.setFlag(g + QStringLiteral("uploadOnSave"), uploadOnSave);
    s.setText(g + QStringLiteral("pinnedPublicKey"), QString::fromLatin1(pinnedPublicKey));
    s.setText(g + QStringLiteral("pinnedFingerprint"), pinnedFingerprint);
}

void ServerSettings::forget(const QString &siteFolder)
{
    QString g = group(siteFolder);
    // The trailing slash is cut so the key passed is the group's own name rather than a prefix
    // ending in a slash.
    g.chop(1);
    Settings::instance().remove(g);
}
