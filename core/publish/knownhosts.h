#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// SSH host keys as OpenSSH's known_hosts files keep them: plain and hashed ("|1|salt|hash")
// host names, "[host]:port" for other ports than 22, wildcards and negations, "@revoked".
namespace knownhosts {

enum class Match { Found, Changed, Missing };

// How a host's key stands in one file's contents. A key of the same type under another value,
// or a revoked key, is Changed; a host known only with other key types is Missing.
Match check(QByteArrayView contents, const QString &host, int port, const QByteArray &keyType, const QByteArray &keyBlob);
// The worst of the checks in each file (Changed over Found over Missing); unreadable files count as empty.
Match checkFiles(const QStringList &files, const QString &host, int port, const QByteArray &keyType, const QByteArray &keyBlob);

// "SHA256:..." as ssh-keygen -l shows it.
QString fingerprint(const QByteArray &keyBlob);
// The line that records a key for a host.
QByteArray entry(const QString &host, int port, const QByteArray &keyType, const QByteArray &keyBlob);
// Appends a key to a file, creating it and its folder; false with `error` when it cannot.
bool add(const QString &file, const QString &host, int port, const QByteArray &keyType, const QByteArray &keyBlob, QString *error);

// The user's own file (~/.ssh/known_hosts) and the editor's ($XDG_CONFIG_HOME/zantry/known_hosts).
QString userFile();
QString editorFile();

}
