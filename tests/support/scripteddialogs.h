#pragma once
#include "core/page/dialogseam.h"
#include <QList>
#include <QStringList>

// A scripted stand-in for the platform's dialogs. Each expected call is queued with
// its answer; what every call received is recorded. A call nobody expected, or of
// another kind than the next expectation, fails the running test at once and is
// answered with a cancel; expectations left unused fail QVERIFY(seam.verifyDone()).
class ScriptedDialogs : public DialogSeam
{
public:
    enum class Kind { Question, OpenFile, SaveFile, Warning, Information, Font, Folder, Text };

    struct Call
    {
        Kind kind{};
        QString title{};
        QString text{};
        QString filter{};
        QString proposed{};
        FontChoice fontPreset{};
    };

    ScriptedDialogs &expectQuestion(Answer answer);
    ScriptedDialogs &expectOpenFile(std::optional<QString> answer); // std::nullopt: cancelled
    ScriptedDialogs &expectSaveFile(std::optional<QString> answer);
    ScriptedDialogs &expectWarning();
    ScriptedDialogs &expectInformation();
    ScriptedDialogs &expectFont(std::optional<FontChoice> answer);
    ScriptedDialogs &expectFolder(std::optional<QString> answer);
    ScriptedDialogs &expectText(std::optional<QString> answer);

    const QList<Call> &calls() const { return m_calls; }
    const Call &lastCall() const { return m_calls.constLast(); }
    QStringList errors() const;
    int pending() const { return int(m_expected.size()); }

    // True when every expectation was used and nothing unexpected came; otherwise logs why.
    bool verifyDone() const;

    Answer askYesNoCancel(const QString &title, const QString &text) override;
    std::optional<QString> chooseOpenFile(const QString &filter, const QString &proposed) override;
    std::optional<QString> chooseSaveFile(const QString &filter, const QString &proposed) override;
    void warn(const QString &title, const QString &text) override;
    void inform(const QString &title, const QString &text) override;
    std::optional<FontChoice> chooseFont(const FontChoice &preset) override;
    std::optional<QString> chooseFolder(const QString &title, const QString &proposed) override;
    std::optional<QString> askText(const QString &title, const QString &label, const QString &text) override;

private:
    struct Expectation
    {
        Kind kind{};
        Answer answer = Answer::Cancel;
        std::optional<QString> file{};
        std::optional<FontChoice> font{};
    };

    // Records the call and hands back the matching expectation, or null after recording an error.
    const Expectation *take(Call call);

    QList<Expectation> m_expected;
    QList<Call> m_calls;
    QStringList m_errors;
    Expectation m_current;
};
