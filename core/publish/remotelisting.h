#pragma once
#include "core/publish/serversettings.h"
#include <QDate>
#include <QList>
#include <QString>

// One folder's listing as a server sends it: MLSD facts, Unix "ls -l" lines (SFTP and most
// FTP servers) or DOS lines (IIS), one entry per line, decoded in the server's file-name
// encoding. "." and ".." and lines that cannot be read are left out.
struct RemoteEntry
{
    QString name;
    bool isFolder = false;
    qint64 size = -1;
    QString stamp; // as RemoteFile::stamp
    bool operator==(const RemoteEntry &) const = default;
};

// `today` places Unix dates listed without a year (within the last six months).
QList<RemoteEntry> parseListing(QByteArrayView listing, ServerSettings::NameEncoding encoding, QDate today);

// A name or path in the server's encoding, and back.
QByteArray encodeRemoteName(const QString &name, ServerSettings::NameEncoding encoding);
QString decodeRemoteName(QByteArrayView bytes, ServerSettings::NameEncoding encoding);
