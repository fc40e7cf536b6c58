#pragma once
#include "markup/compose.h"
#include "ui/dialogs/dialogdefinitions.h"
#include "ui/dialogs/dialogids.h"
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <functional>
#include <optional>

class DialogSeam;
class MainCommonDialog;
class PageBuffer;
class QPushButton;
class QColor;

// What the dialogs reach outside themselves.
struct DialogContext
{
    PageBuffer &page;
    MainCommonDialog &common;
    DialogSeam &seam;
    std::function<void(const QColor &)> setEditorBackground;
};

// Opens the dialog modally with its defaults; returns when it has closed.
void openDialog(DialogId id, QWidget *parent, const DialogContext &context);

// One generic dialog built from a definition. A fresh instance per opening keeps
// nothing of an earlier one.
class BuilderDialog : public QDialog
{
    Q_OBJECT
public:
    // An add-item dialog passes the dialog beneath it as `owner`: its rows go into the owner's lists.
    BuilderDialog(const dialogs::DialogDefinition &definition, const DialogContext &context,
                  QWidget *parent = nullptr, BuilderDialog *owner = nullptr);

    const dialogs::DialogDefinition &definition() const { return m_definition; }

    // What a confirm on tab page `page` (-1 for dialogs without tabs) would read now.
    markup::FieldValues fieldValues(int page) const;

    // Editing markup already on the page: the controls show `values` (on tab page `page` of a
    // dialog with tabs), and 确定 keeps what the dialog reads instead of inserting markup.
    void editFields(const markup::FieldValues &values, int page = -1);
    // What 确定 read while editing; nullopt until then, and for a dialog that inserts.
    const std::optional<markup::FieldValues> &confirmedFields() const { return m_confirmed; }

    // The open add-item dialog, or null.
    BuilderDialog *childDialog() const;

    void done(int result) override;

private:
    QWidget *createControl(const dialogs::ControlDefinition &control);
    void showPage(int page);
    void run(const dialogs::ControlDefinition &control);
    void confirm(const dialogs::Binding &binding, int page);
    void browse(const dialogs::Binding &binding);
    void browseCommon(const dialogs::Binding &binding);
    void openChild(const dialogs::Binding &binding);
    void deleteCurrent(const dialogs::Binding &binding);
    void appendRows(const dialogs::Binding &binding);
    void applyBackground(const dialogs::Binding &binding);
    void setFieldText(const QString &field, const QString &text);
    QString fieldText(const QString &field) const;

    const dialogs::DialogDefinition &m_definition;
    DialogContext m_context;
    BuilderDialog *m_owner;
    QHash<QString, QWidget *> m_controls; // by object name
    QList<QPair<int, QWidget *>> m_pageControls;
    QHash<int, QPushButton *> m_defaultButtons; // by page
    QPointer<BuilderDialog> m_child;
    QString m_lastChosen; // the dialog's own file dialog proposes it, within this opening
    bool m_editing = false;
    std::optional<markup::FieldValues> m_confirmed;
};
