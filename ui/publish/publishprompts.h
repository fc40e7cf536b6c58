#pragma once
#include "core/publish/trustprompt.h"
#include <QString>
#include <optional>

class QWidget;

// The questions publishing puts to the user, behind one interface so that tests can answer
// them: a password or key passphrase, and whether to trust a server's identity.
class PublishPrompts
{
public:
    // Once: for as long as the editor runs; Always: remembered (host keys in the editor's
    // known-hosts file, certificates for the site).
    enum class Trust { Once, Always, Refuse };
    struct Secret
    {
        QString text;
        bool remember = false; // in the desktop's keyring
    };

    virtual ~PublishPrompts() = default;
    // nullopt when cancelled; `canRemember` offers the keyring.
    virtual std::optional<Secret> askSecret(const QString &title, const QString &label, bool canRemember) = 0;
    virtual Trust askTrust(const TrustQuestion &question) = 0;
};

// The prompts as dialogs over `parent`.
class WidgetPublishPrompts : public PublishPrompts
{
public:
    explicit WidgetPublishPrompts(QWidget *parent) : m_parent(parent) {}
    std::optional<Secret> askSecret(const QString &title, const QString &label, bool canRemember) override;
    Trust askTrust(const TrustQuestion &question) override;

    // The question's text, as the dialog shows it.
    static QString trustText(const TrustQuestion &question);

private:
    QWidget *m_parent;
};
