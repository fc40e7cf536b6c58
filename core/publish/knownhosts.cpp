/*
 * Decides how an SSH server's key stands against known_hosts files and appends new entries to
 * them. check reads one file's text line by line. Each host field is split at commas into
 * patterns, each tested as a hashed name or a wildcard. A line that matches the host and key type
 * votes Found or Changed. checkFiles combines several files, and add writes the line format that
 * check reads back.
 */
#include "core/publish/knownhosts.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QStandardPaths>

namespace knownhosts {

namespace {

QString hostName(const QString &host, int port)
{
    // Port 22 uses the bare host. Any other port is bracketed: ("example.org", 2222) gives
    // "[example.org]:2222".
    return port == 22 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port);
}

bool patternMatches(const QByteArray &pattern, const QString &name)
{
    // A hashed entry splits on '|' into four parts, the first empty. The name's HMAC-SHA1 keyed
    // with the decoded salt must equal the decoded hash.
    if (pattern.startsWith("|1|")) {
        const QList<QByteArray> parts = pattern.split('|');
        if (parts.size() != 4)
            return false;
        const QByteArray salt = QByteArray::fromBase64(parts[2]);
        return QMessageAuthenticationCode::hash(name.toUtf8(), salt, QCryptographicHash::Sha1) == QByteArray::fromBase64(parts[3]);
    }
    // Only '*' and '?' are wildcards here; "[host]:port" is literal.
    QString expression;
    for (const QChar c : QString::fromUtf8(pattern))
        expression += c == QLatin1Char('*') ? QStringLiteral(".*") : c == QLatin1Char('?') ? QStringLiteral(".") : QRegularExpression::escape(QString(c));
    const QRegularExpression re(QRegularExpression::anchoredPattern(expression), QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

bool hostMatches(const QByteArray &patterns, const QString &name)
{
    bool matched = false;
    for (QByteArray p : patterns.split(',')) {
        const bool negated = p.startsWith('!');
        if (negated)
            p.remove(0, 1);
        if (patternMatches(p, name)) {
            // A matching negated pattern rejects the line even if another pattern on it matched:
            // "*.lan,!db.lan" does not match "db.lan".
            if (negated)
                return false;
            matched = true;
        }
    }
    return matched;
}

}

Match check(QByteArrayView contents, const QString &host, int port, const QByteArray &keyType, const QByteArray &keyBlob)
{
    const QString name = hostName(host, port);
    bool found = false;
    bool changed = false;
    for (const QByteArray &raw : contents.toByteArray().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QList<QByteArray> fields = line.simplified().split(' ');
        QByteArray marker;
        if (fields.first().startsWith('@'))
            marker = fields.takeFirst();
        if (fields.size() < 3 || marker == "@cert-authority" || !hostMatches(fields[0], name))
            continue;
        const bool sameKey = QByteArray::fromBase64(fields[2]) == keyBlob;
        if (marker == "@revoked") {
            // A revoked entry counts only when its key is the one offered, whatever its key type.
            changed = changed || sameKey;
            continue;
        }
        if (fields[1] != keyType)
            continue;
        if (sameKey)
            found = true;
        else
            changed = true;
    }
    // Changed outranks Found, so a file holding both the offered key and another key of that type
    // reports Changed.
    return changed ? Match::Changed : found ? Match::Found : Match::Missing;
}

Match checkFiles(const QStringList &files, const QString &host, int port, const QByteArray &keyType, const QByteArray &keyBlob)
{
    Match result = Match::Missing;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const Match m = check(file.readAll(), host, port, keyType, keyBlob);
        // A Changed result from any file ends the search, and the remaining files are not read.
        if (m == Match::Changed)
            return m;
        if (m == Match::Found)
            result = m;
    }
    return result;
}

QString fingerprint(const QByteArray &keyBlob)
{
    QByteArray digest = QCryptographicHash::hash(keyBlob, QCryptographicHash::Sha256).toBase64(QByteArray::OmitTrailingEquals);
    return QStringLiteral("SHA256:") + QString::fromLatin1(digest);
}

QByteArray entry(const QString &host, int port, const QByteArray &keyType, const QByteArray &keyBlob)
{
    return hostName(host, port).toUtf8() + ' ' + keyType + ' ' + keyBlob.toBase64() + '\n';
}

bool add(const QString &path, const QString &host, int port, const QByteArray &keyType, const QByteArray &keyBlob, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::Append) || file.write(entry(host, port, keyType, keyBlob)) < 0 || !file.flush()) {
        if (error)
            *error = QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

QString userFile()
{
    return QDir::homePath() + QStringLiteral("/.ssh/known_hosts");
}

QString editorFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/zantry/known_hosts");
}

}
