#pragma once
#include <QString>
#include <functional>

// A server whose identity the editor cannot vouch for: an SFTP host key seen for the first
// time, or an FTPS certificate that the system's authorities do not sign (or that changed
// since the user accepted it).
struct TrustQuestion
{
    enum class Kind { UnknownHostKey, UntrustedCertificate };
    Kind kind = Kind::UnknownHostKey;
    QString host;
    int port = 0;
    QString keyType; // "ssh-ed25519", or "X.509" for a certificate
    QString fingerprint; // "SHA256:" and the base64 digest (OpenSSH's form); hex pairs for a certificate
    QString detail; // certificate subject, issuer and why it is not trusted; empty for host keys
};

// Implemented by the UI and handed to Publisher. Called on the GUI thread; `answer` may be
// called later (after a dialog), once, with true to trust: a host key goes to the editor's
// own known-hosts file, a certificate is pinned in the site's server settings. A changed host
// key is never asked about: it is refused.
class TrustPrompt
{
public:
    virtual ~TrustPrompt() = default;
    virtual void askTrust(const TrustQuestion &question, std::function<void(bool trust)> answer) = 0;
};
