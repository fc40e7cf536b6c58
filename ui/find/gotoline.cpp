/*
 * Moves the caret to the start of a line the user picks in a small modal dialog. askLine builds a
 * spin box bounded by the page's line count and returns the chosen 1-based number, or nothing when
 * the dialog is not accepted. goToLine turns that number into a position through the page session,
 * scrolls to it and gives the editor focus back.
 */
#include "ui/find/gotoline.h"
#include "core/page/pagesession.h"
#include <Qsci/qsciscintilla.h>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <optional>

namespace {

std::optional<int> askLine(QWidget *parent, int lines, int current)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("goToLine"));
    dialog.setWindowTitle(QStringLiteral("转到行"));
    auto *label = new QLabel(QStringLiteral("行号（1 - %1）：").arg(lines), &dialog);
    auto *number = new QSpinBox(&dialog);
    number->setRange(1, lines);
    number->setValue(current);
    number->selectAll();
    label->setBuddy(number);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(number);
    layout->addWidget(buttons);
    // Cancel or closing the dialog gives no value, so the caret stays where it was.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return number->value();
}

} // namespace

void goToLine(PageSession &session, QsciScintilla *editor)
{
    using Sci = QsciScintillaBase;
    const int lines = session.lineCount();
    // The caret's 0-based line plus one is the starting value, so the dialog opens on the current
    // line.
    const auto line = askLine(editor->window(), lines, session.lineFromPosition(session.caret()) + 1);
    if (!line)
        return;
    const qint64 at = session.lineStart(std::clamp(*line, 1, lines) - 1);
    session.setCaret(at);
    // The line is unfolded and scrolled to by the editor's visibility policy before the caret
    // itself is scrolled into view.
    editor->SendScintilla(Sci::SCI_ENSUREVISIBLEENFORCEPOLICY, *line - 1);
    editor->SendScintilla(Sci::SCI_SCROLLCARET);
    editor->setFocus(Qt::OtherFocusReason);
}
