#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// How one site reaches its server (站点 › 服务器设置...). Kept per site in the editor's
// settings under "publish/<siteKey>/..."; passwords and key passphrases never are: they go
// through Credentials.
struct ServerSettings
{
    enum class Protocol { Sftp, Ftps, Ftp }; // Ftps is FTP with explicit TLS (AUTH TLS)
    enum class Auth { Password, KeyFile, Agent }; // KeyFile and Agent only over SFTP
    enum class NameEncoding { Utf8, Gbk }; // how the server spells file names

    Protocol protocol = Protocol::Sftp;
    QString host;
    int port = 0; // 0: the protocol's own port
    QString user;
    QString remoteFolder = QStringLiteral("/"); // the site's root on the server
    Auth auth = Auth::Password;
    QString keyFile; // private key for Auth::KeyFile; its ".pub" beside it when present
    bool passiveMode = true; // FTP and FTPS
    NameEncoding nameEncoding = NameEncoding::Utf8;
    QString excludePatterns = defaultExcludePatterns(); // ';'-separated wildcards
    bool uploadOnSave = false;
    // FTPS: a certificate the system does not trust but the user accepted for this site.
    // The public-key pin ("sha256//...") is what is checked; the fingerprint is for showing.
    QByteArray pinnedPublicKey;
    QString pinnedFingerprint;

    static QString defaultExcludePatterns() { return QStringLiteral("*.bak;*~;Thumbs.db;.git;.svn"); }
    static int defaultPort(Protocol protocol) { return protocol == Protocol::Sftp ? 22 : 21; }
    int effectivePort() const { return port > 0 ? port : defaultPort(protocol); }
    QStringList excludeList() const;
    // A plain FTP login sends the password unencrypted: the UI says so once.
    bool sendsPasswordInClear() const { return protocol == Protocol::Ftp && auth == Auth::Password; }
    // Host, user and remote folder are given, and the authentication fits the protocol.
    bool isComplete() const;
    // The account name for the keyring: protocol, user, host and port; never a secret.
    QString credentialKey() const;

    // The settings key of a site: its folder, made absolute and clean, hashed.
    static QString siteKey(const QString &siteFolder);
    // Reads a site's settings; missing or unreadable values give the defaults.
    static ServerSettings load(const QString &siteFolder);
    void save(const QString &siteFolder) const;
    static void forget(const QString &siteFolder);

    bool operator==(const ServerSettings &) const = default;
};
