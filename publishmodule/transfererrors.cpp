// How libcurl's results read for the user.
#include "publishmodule/transfer.h"
#include <curl/curl.h>

PublishError Transfer::classify(int code, long response, Context context, const QString &path) const
{
    using Kind = PublishError::Kind;
    const QString host = m_settings.host.trimmed();
    // An empty path, as in a connection test, shows the remote folder instead.
    const QString shown = path.isEmpty() ? m_settings.remoteFolder : path;
    const bool sftp = m_settings.protocol == ServerSettings::Protocol::Sftp;
    // The host-key checks come before the code, because a rejected key surfaces only as a generic
    // SSH or verification failure.
    if (m_hostKeyChanged)
        return {Kind::HostKeyChanged, QStringLiteral("主机密钥已改变，拒绝连接")};
    if (m_question && m_question->kind == TrustQuestion::Kind::UnknownHostKey)
        return {Kind::HostKeyUnknown, QStringLiteral("主机 %1 的密钥未经确认，未连接").arg(host)};
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        return {Kind::Stopped, QStringLiteral("已停止")};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {Kind::HostNotFound, QStringLiteral("找不到主机 %1").arg(host)};
    case CURLE_COULDNT_CONNECT:
        return {Kind::Refused, QStringLiteral("主机 %1 拒绝连接（端口 %2）").arg(host).arg(m_settings.effectivePort())};
    case CURLE_LOGIN_DENIED:
        return {Kind::WrongPassword, m_settings.auth == ServerSettings::Auth::Password
                                         ? QStringLiteral("用户名或密码错误，服务器拒绝登录")
                                         : QStringLiteral("服务器不接受这个用户的密钥，拒绝登录")};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        // For SFTP these codes mean libcurl's own known-hosts check refused the key.
        if (sftp)
            return {Kind::HostKeyUnknown, QStringLiteral("主机 %1 的密钥未经确认，未连接").arg(host)};
        return {Kind::CertificateUntrusted, code == CURLE_SSL_PINNEDPUBKEYNOTMATCH
                                                ? QStringLiteral("服务器证书已改变，与上次接受的不同，未连接")
                                                : QStringLiteral("服务器证书不受信任，未连接")};
    case CURLE_USE_SSL_FAILED:
        return {Kind::Other, QStringLiteral("服务器不支持加密连接（FTPS），未登录")};
    case CURLE_REMOTE_FILE_NOT_FOUND:
        if (context == Context::Upload)
            return {Kind::FolderMissing, QStringLiteral("服务器上找不到 %1 所在的文件夹").arg(shown)};
        return {Kind::FolderMissing, QStringLiteral("服务器上没有文件夹 %1").arg(shown)};
    case CURLE_REMOTE_ACCESS_DENIED:
        // An FTP server refuses a change into a missing folder the same way it refuses one without
        // access, so a listing cannot tell the two apart.
        if (!sftp && (context == Context::List || context == Context::Connect))
            return {Kind::FolderMissing, QStringLiteral("服务器上没有文件夹 %1，或无权进入").arg(shown)};
        return {Kind::PermissionDenied, QStringLiteral("没有权限写入 %1").arg(shown)};
    case CURLE_REMOTE_DISK_FULL:
        return {Kind::DiskFull, QStringLiteral("服务器磁盘已满，%1 未能上传").arg(shown)};
    case CURLE_UPLOAD_FAILED:
        // FTP replies 452 and 552 mean no storage; 550, 553 and 532 mean the file may not be
        // stored.
        if (response == 452 || response == 552)
            return {Kind::DiskFull, QStringLiteral("服务器磁盘已满，%1 未能上传").arg(shown)};
        if (response == 550 || response == 553 || response == 532)
            return {Kind::PermissionDenied, QStringLiteral("没有权限写入 %1").arg(shown)};
        break;
    case CURLE_QUOTE_ERROR:
        // Quote commands run only for removal and for the rename after an upload, so any other
        // context means the rename failed.
        if (context == Context::Remove)
            return {Kind::PermissionDenied, QStringLiteral("无法删除服务器上的 %1").arg(shown)};
        return {Kind::PermissionDenied, QStringLiteral("服务器不允许把 %1 改为正式的文件名").arg(shown)};
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_SSL_CONNECT_ERROR:
        return {Kind::ConnectionLost, QStringLiteral("与 %1 的连接中断").arg(host)};
    case CURLE_SSH:
        // An SFTP status from the server names its own failure; anything else is the connection.
        // OpenSSH answers a full disk with its generic failure status.
        if (QByteArrayView(m_errorBuffer).contains("failed:") || QByteArrayView(m_errorBuffer).contains("Operation failed"))
            return {context == Context::Upload ? Kind::DiskFull : Kind::Other,
                    QStringLiteral("服务器未能写入 %1：磁盘可能已满或超出配额").arg(shown)};
        return {Kind::ConnectionLost, QStringLiteral("与 %1 的连接中断").arg(host)};
    default:
        break;
    }
    // libcurl's error buffer is more specific than the generic text for the code, so it is used
    // whenever the failed request filled it.
    const QString reason = m_errorBuffer[0] ? QString::fromUtf8(m_errorBuffer) : QString::fromUtf8(curl_easy_strerror(CURLcode(code)));
    return {Kind::Other, QStringLiteral("传输 %1 失败：%2").arg(shown, reason)};
}
