#pragma once
#include "ui/publish/publishprompts.h"
#include <QList>
#include <QtGlobal>

// Answers the publishing questions from queues and keeps what was asked.
class ScriptedPrompts : public PublishPrompts
{
public:
    QList<Trust> trustAnswers;
    QList<std::optional<Secret>> secretAnswers;
    QList<TrustQuestion> asked;
    int secretsAsked = 0;

    std::optional<Secret> askSecret(const QString &, const QString &, bool) override
    {
        ++secretsAsked;
        if (secretAnswers.isEmpty()) {
            qWarning("unexpected password prompt");
            return std::nullopt;
        }
        return secretAnswers.takeFirst();
    }
    Trust askTrust(const TrustQuestion &question) override
    {
        asked << question;
        // Unscripted: the test's own server, for this run only.
        return trustAnswers.isEmpty() ? Trust::Once : trustAnswers.takeFirst();
    }
};

using Trust = PublishPrompts::Trust;
