#pragma once
#include <QString>

// What went wrong with a server, classified so that the UI can say it plainly. `message` is a
// complete Chinese sentence for the user; it never holds a password.
struct PublishError
{
    enum class Kind {
        None,
        HostNotFound,
        Refused, // nothing listens, or the connection was turned away
        WrongPassword, // or a key the server does not accept
        HostKeyUnknown, // SFTP: the user did not accept a host key seen for the first time
        HostKeyChanged, // SFTP: refused, always
        CertificateUntrusted, // FTPS: the user did not accept the certificate
        FolderMissing,
        PermissionDenied,
        DiskFull,
        ConnectionLost, // dropped or timed out, after the retries
        SizeMismatch, // the server holds another size than was sent
        LocalFile, // a file of the site could not be read
        Conflict, // changed on the server; not overwritten without the user's tick
        Stopped,
        Other,
    };
    Kind kind = Kind::None;
    QString message;

    bool ok() const { return kind == Kind::None; }
    // Worth another try on the same connection settings after a pause.
    bool retryable() const { return kind == Kind::ConnectionLost; }
    bool operator==(const PublishError &) const = default;
};
