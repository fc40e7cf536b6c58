#pragma once
#include "core/publish/publisherror.h"
#include "core/publish/remotelisting.h"
#include "core/publish/serversettings.h"
#include "core/publish/trustprompt.h"
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

typedef void CURL;

// One server connection through libcurl: one easy handle, reused for every request so that
// the connection stays open between files. Blocking; lives on Publisher's worker thread.
// Paths are relative to the server settings' remote folder, '/'-separated.
class Transfer
{
public:
    // `stop` is read during transfers: when it turns true the current request ends with Stopped.
    Transfer(const ServerSettings &settings, const QString &secret, const std::atomic_bool *stop);
    ~Transfer();
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    // The files SFTP host keys are checked against (the user's, then the editor's own).
    void setKnownHostsFiles(const QStringList &files) { m_knownHosts = files; }
    // Bytes per second at most while sending; 0 for no limit.
    void setSpeedLimit(qint64 bytesPerSecond) { m_speedLimit = bytesPerSecond; }

    // Logs in and lists the remote folder.
    PublishError testConnection();
    // One folder's entries; a missing folder gives FolderMissing.
    PublishError list(const QString &folder, QList<RemoteEntry> *entries);
    // Sends a file under a temporary name beside its place, then renames it over the old one;
    // creates missing folders. `sentHash` gets the hash of the bytes actually sent. Unless
    // `replacing`, no file is expected under the name: one that appeared meanwhile is not replaced.
    using Progress = std::function<void(qint64 bytesSent)>;
    PublishError upload(const QString &localPath, const QString &path, const Progress &progress, QByteArray *sentHash,
                        bool replacing = true);
    PublishError remove(const QString &path);

    // After a HostKeyUnknown or CertificateUntrusted error: what to ask the user.
    std::optional<TrustQuestion> pendingQuestion() const { return m_question; }
    // Trusts what pendingQuestion() showed: a host key goes to `editorKnownHosts`, a certificate
    // is pinned in settings() (the caller saves it).
    bool trustPending(const QString &editorKnownHosts, QString *error);
    const ServerSettings &settings() const { return m_settings; }

    // The name a file is sent under before it takes its own.
    static QString temporaryName(const QString &name);
    static bool isTemporaryName(const QString &name);

    // Internal, for libcurl's callbacks.
    int checkHostKey(const char *foundKey, size_t foundLength);
    void seeCertificate(const QByteArray &der);
    size_t collect(const char *data, size_t length);

private:
    enum class Context { Connect, List, Upload, Remove };
    QByteArray url(const QString &path, bool folder) const;
    QByteArray commandPath(const QString &path) const;
    void reset();
    PublishError perform(Context context, const QString &path);
    PublishError classify(int code, long response, Context context, const QString &path) const;

    ServerSettings m_settings;
    QString m_secret;
    const std::atomic_bool *m_stop;
    CURL *m_curl = nullptr;
    QStringList m_knownHosts;
    QByteArray m_body;
    std::optional<TrustQuestion> m_question;
    QByteArray m_questionKey; // the host key blob, or the certificate's public-key pin
    QByteArray m_questionKeyType;
    bool m_hostKeyChanged = false;
    int m_lastCode = 0;
    qint64 m_speedLimit = 0;
    bool m_mlsd = true; // FTP: until the server turns MLSD down, then LIST
    char m_errorBuffer[256] = {};
};
