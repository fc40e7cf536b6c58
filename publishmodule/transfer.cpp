/*
 * Drives FTP, FTPS and SFTP requests through one libcurl easy handle. Each public call first
 * resets the handle to the common options from the settings, then sets its own URL, callbacks and
 * commands, then runs perform. perform turns any libcurl failure into a PublishError through
 * classify. The free callbacks below route libcurl and OpenSSL events back into the Transfer: an
 * unknown host key or a seen certificate becomes a pending TrustQuestion, which trustPending can
 * accept before the caller tries again. Uploads go to a temporary name, and commands that libcurl
 * runs after the transfer rename them over the target.
 */
#include "publishmodule/transfer.h"
#include "core/publish/knownhosts.h"
#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <mutex>

namespace {

using Protocol = ServerSettings::Protocol;

// The transfer whose request runs on this thread, for OpenSSL's certificate callback.
thread_local Transfer *t_current = nullptr;

// libcurl's SSH known-hosts hook: `found` is the key the server offered, and the CURLKHSTAT
// verdict comes from checkHostKey, which checks both known-hosts files rather than only the one
// libcurl was given.
int keyCallback(CURL *, const curl_khkey *, const curl_khkey *found, curl_khmatch, void *self)
{
    return static_cast<Transfer *>(self)->checkHostKey(found->key, found->len);
}

// Only observes: returning `preverified` unchanged keeps OpenSSL's own verdict. t_current is set
// only inside perform, so handshakes outside it report nothing.
int verifyCallback(int preverified, X509_STORE_CTX *store)
{
    if (t_current) {
        if (X509 *cert = X509_STORE_CTX_get0_cert(store)) {
            // With a null target, i2d_X509 allocates the DER buffer itself, hence the OPENSSL_free
            // below; it also accepts the null left when encoding fails.
            unsigned char *der = nullptr;
            const int length = i2d_X509(cert, &der);
            if (length > 0)
                t_current->seeCertificate(QByteArray(reinterpret_cast<const char *>(der), length));
            OPENSSL_free(der);
        }
    }
    return preverified;
}

CURLcode sslContextCallback(CURL *, void *context, void *)
{
    auto *ctx = static_cast<SSL_CTX *>(context);
    // Keeps whatever verify mode libcurl chose and only adds verifyCallback as an observer; this
    // runs for each TLS context libcurl builds.
    SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), verifyCallback);
    return CURLE_OK;
}

size_t writeCallback(char *data, size_t size, size_t count, void *self)
{
    // collect returns the full length; any shorter count would make libcurl abort the transfer.
    return static_cast<Transfer *>(self)->collect(data, size * count);
}

// The default sink that reset installs, so a request without its own writer does not send the
// server's output to libcurl's default, stdout.
size_t discardCallback(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// State shared by readCallback and progressCallback for one upload. It lives on upload()'s stack
// for the duration of that perform.
struct Upload
{
    QFile *file;
    QCryptographicHash *hash;
    const Transfer::Progress *progress;
    const std::atomic_bool *stop;
    qint64 sent = 0;
    bool readFailed = false;
};

size_t readCallback(char *buffer, size_t size, size_t count, void *data)
{
    auto *upload = static_cast<Upload *>(data);
    // A read of 0 at end of file ends the upload. A read error sets readFailed, so upload()
    // reports a local file error instead of libcurl's abort.
    const qint64 n = upload->file->read(buffer, qint64(size * count));
    if (n < 0) {
        upload->readFailed = true;
        return CURL_READFUNC_ABORT;
    }
    // The hash gets exactly the bytes handed to libcurl. sentHash therefore describes what was
    // sent, even if the file changes meanwhile.
    upload->hash->addData(QByteArrayView(buffer, n));
    return size_t(n);
}

int progressCallback(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto *upload = static_cast<Upload *>(data);
    // A nonzero return aborts with CURLE_ABORTED_BY_CALLBACK, which classify reads as Stopped.
    if (upload->stop && upload->stop->load())
        return 1;
    // Reported only when the count moved, since libcurl also calls this while nothing is sent;
    // `sent` is kept for upload()'s size check.
    if (uploaded != upload->sent && *upload->progress)
        (*upload->progress)(uploaded);
    upload->sent = uploaded;
    return 0;
}

int stopCallback(void *stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // The stop check for requests without upload state; a null `stop` never stops.
    return stop && static_cast<const std::atomic_bool *>(stop)->load() ? 1 : 0;
}

QByteArray percentEncoded(const QByteArray &bytes)
{
    // Example: the name "a b" becomes "a%20b". url() splits paths on '/' first, so no part carries
    // a slash to encode.
    return bytes.toPercentEncoding();
}

// An argument of an SFTP quote command: in double quotes, with quotes and backslashes escaped.
QByteArray quoted(const QByteArray &path)
{
    QByteArray out = "\"";
    // Example: a"b\c becomes "a\"b\\c" inside the surrounding quotes.
    for (char c : path) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

QString parentOf(const QString &path)
{
    // Example: "a/b/c.html" gives "a/b"; a path without a slash gives an empty string, which
    // stands for the remote folder itself.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

QString nameOf(const QString &path)
{
    // Without a slash, lastIndexOf gives -1, so mid starts at 0 and the whole path is the name;
    // "a/b/c.html" gives "c.html".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// libcurl keeps only the pointer to a QUOTE or POSTQUOTE list, not a copy. Each Quote must
// therefore outlive the perform that uses it, which holds because every Quote is local to the
// function calling perform.
struct Quote
{
    curl_slist *list = nullptr;
    ~Quote() { curl_slist_free_all(list); }
    void add(const QByteArray &command) { list = curl_slist_append(list, command.constData()); }
};

}

Transfer::Transfer(const ServerSettings &settings, const QString &secret, const std::atomic_bool *stop)
    : m_settings(settings), m_secret(secret), m_stop(stop)
{
    static std::once_flag once;
    // curl_global_init is not thread-safe; call_once runs it once per process, however many
    // Transfers are made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_curl = curl_easy_init();
}

Transfer::~Transfer()
{
    curl_easy_cleanup(m_curl);
    // Overwrites the secret's characters with zeros before the string is released.
    m_secret.fill(QLatin1Char('\0'));
}

QString Transfer::temporaryName(const QString &name)
{
    // Example: "index.html" becomes "index.html" with a leading dot and the fixed suffix;
    // isTemporaryName matches that same shape, so list() hides leftovers of interrupted uploads.
    return QLatin1Char('.') + name + QStringLiteral(".zantry-part");
}

bool Transfer::isTemporaryName(const QString &name)
{
    return name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".zantry-part"));
}

QByteArray Transfer::url(const QString &path, bool folder) const
{
    const bool sftp = m_settings.protocol == Protocol::Sftp;
    QByteArray host = m_settings.host.trimmed().toUtf8();
    // An IPv6 literal contains ':' and must be bracketed so its colons are not read as the port
    // separator.
    if (host.contains(':'))
        host = '[' + host + ']';
    QByteArray out = (sftp ? "sftp://" : "ftp://") + host + ':' + QByteArray::number(m_settings.effectivePort());
    const bool absolute = m_settings.remoteFolder.startsWith(QLatin1Char('/'));
    out += sftp ? (absolute ? "" : "/~") : (absolute ? "/%2F" : "");
    QStringList parts = m_settings.remoteFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts += path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        out += '/' + percentEncoded(encodeRemoteName(part, m_settings.nameEncoding));
    // A trailing '/' tells libcurl the URL is a directory, which a listing needs and which also
    // stands for the root when there are no parts.
    if (folder || parts.isEmpty())
        out += '/';
    return out;
}

QByteArray Transfer::commandPath(const QString &path) const
{
    const bool absolute = m_settings.remoteFolder.startsWith(QLatin1Char('/'));
    // The absolute form that libcurl's SFTP quote commands take, with "/~" for the home folder.
    // Unlike url(), it is not percent-encoded. Example: folder "site/", path "a//b" gives
    // "/~/site/a/b" once empty segments are dropped.
    QString full = (absolute ? QString() : QStringLiteral("/~")) + QLatin1Char('/') + m_settings.remoteFolder + QLatin1Char('/') + path;
    full = QStringLiteral("/") + full.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
    return quoted(encodeRemoteName(full, m_settings.nameEncoding));
}

void Transfer::reset()
{
    // Clears every option of the earlier request while keeping the open connection. Each request
    // must start here, or options such as UPLOAD, NOBODY and the quote lists carry over. It also
    // drops any pending question, so pendingQuestion() must be read before the next request.
    curl_easy_reset(m_curl);
    m_body.clear();
    m_question.reset();
    m_hostKeyChanged = false;
    m_errorBuffer[0] = 0;
    CURL *c = m_curl;
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    // Without any time limit libcurl's SSH steps poll the socket with a zero timeout and spin,
    // taking the processor from the server on the same machine; a day is no limit in practice
    // (a stalled line ends by the speed limit above).
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 24L * 60 * 60);
    // Progress calls must be on for stopCallback to run at all.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, stopCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, m_stop);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discardCallback);
    // Zero or a negative value leaves sending unthrottled.
    if (m_speedLimit > 0)
        curl_easy_setopt(c, CURLOPT_MAX_SEND_SPEED_LARGE, curl_off_t(m_speedLimit));
    // libcurl copies string options when they are set, so these local byte arrays may go out of
    // scope before perform.
    const QByteArray user = m_settings.user.toUtf8();
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    const QByteArray secret = m_secret.toUtf8();
    if (m_settings.protocol == Protocol::Sftp) {
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "sftp");
        // Only the editor's file is named: libcurl checks it, the keyCallback checks both.
        const QByteArray own = (m_knownHosts.isEmpty() ? knownhosts::editorFile() : m_knownHosts.last()).toLocal8Bit();
        curl_easy_setopt(c, CURLOPT_SSH_KNOWNHOSTS, own.constData());
        curl_easy_setopt(c, CURLOPT_SSH_KEYFUNCTION, keyCallback);
        curl_easy_setopt(c, CURLOPT_SSH_KEYDATA, this);
        switch (m_settings.auth) {
        case ServerSettings::Auth::Password:
            // Keyboard-interactive is allowed too, so a server that offers only that still
            // receives the password.
            curl_easy_setopt(c, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
            curl_easy_setopt(c, CURLOPT_PASSWORD, secret.constData());
            break;
        case ServerSettings::Auth::KeyFile: {
            curl_easy_setopt(c, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PUBLICKEY));
            const QByteArray key = m_settings.keyFile.toLocal8Bit();
            curl_easy_setopt(c, CURLOPT_SSH_PRIVATE_KEYFILE, key.constData());
            // The public key file is named only when it exists beside the private key.
            if (QFile::exists(m_settings.keyFile + QStringLiteral(".pub"))) {
                const QByteArray pub = (m_settings.keyFile + QStringLiteral(".pub")).toLocal8Bit();
                curl_easy_setopt(c, CURLOPT_SSH_PUBLIC_KEYFILE, pub.constData());
            }
            if (!secret.isEmpty())
                curl_easy_setopt(c, CURLOPT_KEYPASSWD, secret.constData());
            break;
        }
        case ServerSettings::Auth::Agent:
            curl_easy_setopt(c, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_AGENT));
            break;
        }
    } else {
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(c, CURLOPT_PASSWORD, secret.constData());
        // Binary mode sends the bytes unchanged, which the size check in upload() relies on.
        curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
        if (!m_settings.passiveMode)
            curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
        if (m_settings.protocol == Protocol::Ftps) {
            // TLS is required on both control and data connections; a server without it fails with
            // CURLE_USE_SSL_FAILED.
            curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
            curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, sslContextCallback);
            if (!m_settings.pinnedPublicKey.isEmpty()) {
                // The user accepted this very key: it replaces the authorities and the name check.
                curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
                curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
                curl_easy_setopt(c, CURLOPT_PINNEDPUBLICKEY, m_settings.pinnedPublicKey.constData());
            }
        }
    }
}

int Transfer::checkHostKey(const char *foundKey, size_t foundLength)
{
    // A zero length means libcurl passed the key as a base64 string rather than raw bytes.
    const QByteArray blob = foundLength ? QByteArray(foundKey, qsizetype(foundLength)) : QByteArray::fromBase64(foundKey);
    // The key's own type name leads its blob, as a length-prefixed string.
    QByteArray type;
    if (blob.size() > 4) {
        // Example: a blob starting 00 00 00 0B followed by 11 bytes gives an 11-byte type name.
        // The limit of 64 rejects a garbage length.
        const quint32 n = (quint32(uchar(blob[0])) << 24) | (quint32(uchar(blob[1])) << 16) | (quint32(uchar(blob[2])) << 8) | uchar(blob[3]);
        if (n < 64 && blob.size() >= qsizetype(4 + n))
            type = blob.mid(4, n);
    }
    const QStringList files = m_knownHosts.isEmpty() ? QStringList{knownhosts::userFile(), knownhosts::editorFile()} : m_knownHosts;
    switch (knownhosts::checkFiles(files, m_settings.host.trimmed(), m_settings.effectivePort(), type, blob)) {
    case knownhosts::Match::Found:
        return CURLKHSTAT_FINE;
    // Flagged so that classify reports HostKeyChanged before any code-based reading.
    case knownhosts::Match::Changed:
        m_hostKeyChanged = true;
        return CURLKHSTAT_REJECT;
    case knownhosts::Match::Missing:
        break;
    }
    // Missing: the key is rejected for now, and the question and raw key are kept so the caller
    // can ask, trust and retry.
    m_question = TrustQuestion{.kind = TrustQuestion::Kind::UnknownHostKey, .host = m_settings.host.trimmed(),
                               .port = m_settings.effectivePort(), .keyType = QString::fromLatin1(type),
                               .fingerprint = knownhosts::fingerprint(blob), .detail = QString()};
    m_questionKey = blob;
    m_questionKeyType = type;
    return CURLKHSTAT_REJECT;
}

void Transfer::seeCertificate(const QByteArray &der)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    // Runs on every FTPS handshake, trusted or not. perform clears the question on success, so
    // only failed connections keep it.
    X509 *cert = d2i_X509(nullptr, &p, der.size());
    if (!cert)
        return;
    unsigned char *spki = nullptr;
    const int spkiLength = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &spki);
    QByteArray pin;
    if (spkiLength > 0) {
        // "sha256//" plus the base64 SHA-256 of the DER public-key info is the form
        // CURLOPT_PINNEDPUBLICKEY accepts.
        pin = "sha256//" + QCryptographicHash::hash(QByteArrayView(spki, spkiLength), QCryptographicHash::Sha256).toBase64();
    }
    OPENSSL_free(spki);
    char subject[256] = {};
    char issuer[256] = {};
    X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof subject);
    X509_NAME_oneline(X509_get_issuer_name(cert), issuer, sizeof issuer);
    X509_free(cert);
    // The shown fingerprint hashes the whole certificate, not the public key: uppercase hex pairs
    // joined by colons.
    const QByteArray digest = QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex(':').toUpper();
    m_question = TrustQuestion{.kind = TrustQuestion::Kind::UntrustedCertificate, .host = m_settings.host.trimmed(),
                               .port = m_settings.effectivePort(), .keyType = QStringLiteral("X.509"),
                               .fingerprint = QStringLiteral("SHA256:") + QString::fromLatin1(digest),
                               .detail = QStringLiteral("颁发给：%1\n颁发者：%2").arg(QString::fromUtf8(subject), QString::fromUtf8(issuer))};
    m_questionKey = pin;
}

bool Transfer::trustPending(const QString &editorKnownHosts, QString *error)
{
    if (!m_question)
        return false;
    if (m_question->kind == TrustQuestion::Kind::UnknownHostKey) {
        // Fails, leaving the question pending, if knownhosts::add returns false.
        if (!knownhosts::add(editorKnownHosts, m_question->host, m_question->port, m_questionKeyType, m_questionKey, error))
            return false;
    } else {
        // The pin takes effect at the next reset, which then turns off authority and name checks
        // for this Transfer; saving it is the caller's task.
        m_settings.pinnedPublicKey = m_questionKey;
        m_settings.pinnedFingerprint = m_question->fingerprint;
    }
    m_question.reset();
    return true;
}

size_t Transfer::collect(const char *data, size_t length)
{
    m_body.append(data, qsizetype(length));
    return length;
}

PublishError Transfer::perform(Context context, const QString &path)
{
    // thread_local plus setting it only around the blocking call lets verifyCallback find this
    // Transfer without touching transfers on other threads.
    t_current = this;
    const CURLcode code = curl_easy_perform(m_curl);
    t_current = nullptr;
    // Kept so upload() can tell a failed rename (CURLE_QUOTE_ERROR) from other failures.
    m_lastCode = code;
    long response = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &response);
    if (code == CURLE_OK) {
        // A certificate seen on the way was trusted after all.
        m_question.reset();
        return {};
    }
    return classify(code, response, context, path);
}

PublishError Transfer::testConnection()
{
    QList<RemoteEntry> entries;
    return list(QString(), &entries);
}

PublishError Transfer::list(const QString &folder, QList<RemoteEntry> *entries)
{
    entries->clear();
    // Runs at most twice: MLSD first, and on a 500–504 reply LIST once; m_mlsd then stays false
    // for this Transfer's lifetime, so later listings skip MLSD.
    for (;;) {
        reset();
        const QByteArray address = url(folder, true);
        curl_easy_setopt(m_curl, CURLOPT_URL, address.constData());
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, writeCallback);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
        const bool mlsd = m_settings.protocol != Protocol::Sftp && m_mlsd;
        if (mlsd)
            curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, "MLSD");
        PublishError error = perform(Context::List, folder);
        long response = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &response);
        if (mlsd && !error.ok() && response >= 500 && response <= 504) {
            m_mlsd = false; // an older server: plain LIST from now on
            continue;
        }
        if (!error.ok())
            return error;
        break;
    }
    // Today's date is passed because LIST lines may leave out the year.
    for (const RemoteEntry &entry : parseListing(m_body, m_settings.nameEncoding, QDate::currentDate())) {
        if (!isTemporaryName(entry.name))
            entries->append(entry);
    }
    return {};
}

PublishError Transfer::upload(const QString &localPath, const QString &path, const Progress &progress, QByteArray *sentHash,
                              bool replacing)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return {PublishError::Kind::LocalFile, QStringLiteral("无法读取 %1：%2").arg(localPath, file.errorString())};
    const QString name = nameOf(path);
    // FTP commands are line-based, so a name with a line break cannot be renamed into place.
    if (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')))
        return {PublishError::Kind::Other, QStringLiteral("服务器无法保存名字里有换行的文件：%1").arg(path)};
    const QString folder = parentOf(path);
    // Example: "a/b.html" is first sent as "a/" plus temporaryName("b.html"), so the rename stays
    // within one folder.
    const QString temporary = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + temporaryName(name);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    Upload upload{.file = &file, .hash = &hash, .progress = &progress, .stop = m_stop};
    // FTP renames the finished upload over the file by name within its folder.
    const auto ftpRename = [&](Quote &quote) {
        quote.add("RNFR " + encodeRemoteName(temporaryName(name), m_settings.nameEncoding));
        quote.add("RNTO " + encodeRemoteName(name, m_settings.nameEncoding));
    };
    Quote post;
    const bool sftp = m_settings.protocol == Protocol::Sftp;
    if (sftp) {
        // The server's rename does not replace a file: the old one goes first, and a failure
        // there (no old file) is no failure.
        if (replacing)
            post.add("*rm " + commandPath(path));
        post.add("rename " + commandPath(temporary) + ' ' + commandPath(path));
    } else {
        // FTP names are relative because libcurl has already changed into the upload's folder.
        ftpRename(post);
    }
    reset();
    const QByteArray address = url(temporary, false);
    curl_easy_setopt(m_curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, readCallback);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    curl_easy_setopt(m_curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, &upload);
    curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, post.list);
    PublishError error = perform(Context::Upload, path);
    // Checked before `error`, which in this case only shows libcurl's abort.
    if (upload.readFailed)
        return {PublishError::Kind::LocalFile, QStringLiteral("无法读取 %1：%2").arg(localPath, file.errorString())};
    long response = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &response);
    // The retry is a second, bodyless request on the folder that only runs the delete and rename;
    // the data already sits under the temporary name.
    if (!error.ok() && !sftp && m_lastCode == CURLE_QUOTE_ERROR) {
        // Some servers do not rename over an existing file: the old one goes first.
        Quote retry;
        retry.add("DELE " + encodeRemoteName(name, m_settings.nameEncoding));
        ftpRename(retry);
        reset();
        const QByteArray folderAddress = url(folder, true);
        curl_easy_setopt(m_curl, CURLOPT_URL, folderAddress.constData());
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, retry.list);
        error = perform(Context::Upload, path);
    }
    if (!error.ok())
        return error;
    curl_off_t sent = 0;
    curl_easy_getinfo(m_curl, CURLINFO_SIZE_UPLOAD_T, &sent);
    // After the retry the last request sent nothing, so the count the progress callback kept also
    // counts as proof of a complete upload.
    if (sent != file.size() && upload.sent != file.size())
        return {PublishError::Kind::SizeMismatch, QStringLiteral("%1 上传后大小不符（发送 %2 字节，文件 %3 字节）").arg(path).arg(qint64(sent)).arg(file.size())};
    // Hex SHA-1 of the bytes read by readCallback.
    if (sentHash)
        *sentHash = hash.result().toHex();
    return {};
}

PublishError Transfer::remove(const QString &path)
{
    Quote commands;
    reset();
    QByteArray address;
    // SFTP runs rm before the request on the root URL; FTP changes into the parent folder first,
    // so DELE runs afterwards by plain name.
    if (m_settings.protocol == Protocol::Sftp) {
        commands.add("rm " + commandPath(path));
        address = url(QString(), true);
        curl_easy_setopt(m_curl, CURLOPT_QUOTE, commands.list);
    } else {
        commands.add("DELE " + encodeRemoteName(nameOf(path), m_settings.nameEncoding));
        address = url(parentOf(path), true);
        curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, commands.list);
    }
    curl_easy_setopt(m_curl, CURLOPT_URL, address.constData());
    // No body, so no listing is fetched; only the commands run.
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    return perform(Context::Remove, path);
}
