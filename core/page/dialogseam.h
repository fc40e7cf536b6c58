#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

// The platform's own dialogs, asked for through one interface so that every
// prompt flow can be scripted in tests. Filters use the "desc|pattern|desc|pattern" form.
class DialogSeam
{
public:
    enum class Answer { Yes, No, Cancel };

    struct FontChoice
    {
        QString family;
        int pointSize = 10;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        QColor colour;
    };

    virtual ~DialogSeam() = default;

    virtual Answer askYesNoCancel(const QString &title, const QString &text) = 0;
    virtual std::optional<QString> chooseOpenFile(const QString &filter, const QString &proposed) = 0;
    virtual std::optional<QString> chooseSaveFile(const QString &filter, const QString &proposed) = 0;
    virtual void warn(const QString &title, const QString &text) = 0;
    virtual void inform(const QString &title, const QString &text) = 0;
    virtual std::optional<FontChoice> chooseFont(const FontChoice &preset) = 0;
    // A folder that exists; nullopt when cancelled.
    virtual std::optional<QString> chooseFolder(const QString &title, const QString &proposed) = 0;
    // A line of text, preset with `text`; nullopt when cancelled.
    virtual std::optional<QString> askText(const QString &title, const QString &label, const QString &text) = 0;
};
