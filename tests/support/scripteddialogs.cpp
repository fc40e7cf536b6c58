#include "scripteddialogs.h"
#include <QDebug>
#include <QTest>

namespace {
const char *kindName(ScriptedDialogs::Kind kind)
{
    switch (kind) {
    case ScriptedDialogs::Kind::Question: return "question";
    case ScriptedDialogs::Kind::OpenFile: return "open-file dialog";
    case ScriptedDialogs::Kind::SaveFile: return "save-file dialog";
    case ScriptedDialogs::Kind::Warning: return "warning";
    case ScriptedDialogs::Kind::Information: return "information";
    case ScriptedDialogs::Kind::Font: return "font dialog";
    case ScriptedDialogs::Kind::Folder: return "folder dialog";
    case ScriptedDialogs::Kind::Text: return "text prompt";
    }
    return "?";
}
}

ScriptedDialogs &ScriptedDialogs::expectQuestion(Answer answer)
{
    m_expected.append({.kind = Kind::Question, .answer = answer});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectOpenFile(std::optional<QString> answer)
{
    m_expected.append({.kind = Kind::OpenFile, .file = std::move(answer)});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectSaveFile(std::optional<QString> answer)
{
    m_expected.append({.kind = Kind::SaveFile, .file = std::move(answer)});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectWarning()
{
    m_expected.append({.kind = Kind::Warning});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectInformation()
{
    m_expected.append({.kind = Kind::Information});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectFont(std::optional<FontChoice> answer)
{
    m_expected.append({.kind = Kind::Font, .font = std::move(answer)});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectFolder(std::optional<QString> answer)
{
    m_expected.append({.kind = Kind::Folder, .file = std::move(answer)});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectText(std::optional<QString> answer)
{
    m_expected.append({.kind = Kind::Text, .file = std::move(answer)});
    return *this;
}

QStringList ScriptedDialogs::errors() const
{
    QStringList all = m_errors;
    for (const Expectation &left : m_expected)
        all.append(QStringLiteral("expected a %1 that never came").arg(QLatin1String(kindName(left.kind))));
    return all;
}

bool ScriptedDialogs::verifyDone() const
{
    const QStringList all = errors();
    for (const QString &error : all)
        qWarning().noquote() << "ScriptedDialogs:" << error;
    return all.isEmpty();
}

const ScriptedDialogs::Expectation *ScriptedDialogs::take(Call call)
{
    const Kind kind = call.kind;
    const QString what = call.title.isEmpty() && call.text.isEmpty()
                             ? QStringLiteral("filter \"%1\", proposed \"%2\"").arg(call.filter, call.proposed)
                             : QStringLiteral("\"%1\": \"%2\"").arg(call.title, call.text);
    m_calls.append(std::move(call));
    if (m_expected.isEmpty()) {
        m_errors.append(QStringLiteral("unexpected %1 (%2)").arg(QLatin1String(kindName(kind)), what));
        QTest::qFail(qPrintable(m_errors.constLast()), __FILE__, __LINE__);
        return nullptr;
    }
    if (m_expected.constFirst().kind != kind) {
        m_errors.append(QStringLiteral("a %1 (%2) came where a %3 was expected")
                            .arg(QLatin1String(kindName(kind)), what, QLatin1String(kindName(m_expected.constFirst().kind))));
        QTest::qFail(qPrintable(m_errors.constLast()), __FILE__, __LINE__);
        return nullptr;
    }
    m_current = m_expected.takeFirst();
    return &m_current;
}

DialogSeam::Answer ScriptedDialogs::askYesNoCancel(const QString &title, const QString &text)
{
    const Expectation *expected = take({.kind = Kind::Question, .title = title, .text = text});
    return expected ? expected->answer : Answer::Cancel;
}

std::optional<QString> ScriptedDialogs::chooseOpenFile(const QString &filter, const QString &proposed)
{
    const Expectation *expected = take({.kind = Kind::OpenFile, .filter = filter, .proposed = proposed});
    return expected ? expected->file : std::nullopt;
}

std::optional<QString> ScriptedDialogs::chooseSaveFile(const QString &filter, const QString &proposed)
{
    const Expectation *expected = take({.kind = Kind::SaveFile, .filter = filter, .proposed = proposed});
    return expected ? expected->file : std::nullopt;
}

void ScriptedDialogs::warn(const QString &title, const QString &text)
{
    take({.kind = Kind::Warning, .title = title, .text = text});
}

void ScriptedDialogs::inform(const QString &title, const QString &text)
{
    take({.kind = Kind::Information, .title = title, .text = text});
}

std::optional<DialogSeam::FontChoice> ScriptedDialogs::chooseFont(const FontChoice &preset)
{
    const Expectation *expected = take({.kind = Kind::Font, .fontPreset = preset});
    return expected ? expected->font : std::nullopt;
}

std::optional<QString> ScriptedDialogs::chooseFolder(const QString &title, const QString &proposed)
{
    const Expectation *expected = take({.kind = Kind::Folder, .title = title, .proposed = proposed});
    return expected ? expected->file : std::nullopt;
}

std::optional<QString> ScriptedDialogs::askText(const QString &title, const QString &label, const QString &text)
{
    const Expectation *expected = take({.kind = Kind::Text, .title = title, .text = label, .proposed = text});
    return expected ? expected->file : std::nullopt;
}
