/*
 * Declares the desktop implementation of DialogSeam. Each dialog it opens is parented to the
 * widget in m_parent, which setParent can change after construction.
 */
#pragma once
#include "core/page/dialogseam.h"
#include <QPointer>
#include <QWidget>

// The real dialogs of the desktop, parented to the main window.
class WidgetDialogs : public DialogSeam
{
public:
    explicit WidgetDialogs(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    // "desc|pattern|desc|pattern" to the file dialog's "desc (pattern);;..." form.
    static QString fileDialogFilter(const QString &filter);

    Answer askYesNoCancel(const QString &title, const QString &text) override;
    std::optional<QString> chooseOpenFile(const QString &filter, const QString &proposed) override;
    std::optional<QString> chooseSaveFile(const QString &filter, const QString &proposed) override;
    void warn(const QString &title, const QString &text) override;
    void inform(const QString &title, const QString &text) override;
    std::optional<FontChoice> chooseFont(const FontChoice &preset) override;
    std::optional<QString> chooseFolder(const QString &title, const QString &proposed) override;
    std::optional<QString> askText(const QString &title, const QString &label, const QString &text) override;

private:
    // A QPointer becomes null when its widget is destroyed, so later dialogs then open with no
    // parent instead of a dangling one.
    QPointer<QWidget> m_parent;
};
