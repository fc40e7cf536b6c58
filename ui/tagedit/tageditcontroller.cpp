#include "ui/tagedit/tageditcontroller.h"
#include "core/page/pagesession.h"
#include "core/desktop/settings.h"
#include "markup/tagbuilders.h"
#include "ui/tagedit/attributedialog.h"
#include "ui/windowhost.h"
#include "ui/statusbar.h"
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

using namespace markup;

namespace {

constexpr char AutoCompleteKey[] = "completion/autoComplete";
constexpr char AutoEndTagKey[] = "completion/autoEndTag";

// How far back a scan starts: lines before the caret, and bytes on a page without colours.
constexpr int LinesBack = 200;
constexpr int LinesSearched = 5000;
constexpr qint64 BytesBack = 64 * 1024;

constexpr int MessageMilliseconds = 4000;

struct ProblemMessage
{
    TagProblem problem;
    const char *message;
};
constexpr ProblemMessage ProblemMessages[] = {
    {TagProblem::NoTag, "光标不在标签上"},
    {TagProblem::Unclosed, "标签没有结束的 >"},
    {TagProblem::InComment, "光标在注释中，没有可编辑的标签"},
    {TagProblem::InScript, "光标在脚本中，没有可编辑的标签"},
    {TagProblem::InAsp, "光标在 ASP 代码中，没有可编辑的标签"},
    {TagProblem::NoStartTag, "找不到这个结束标签的开始标签"},
};

struct BuilderDialogOf
{
    Composition builder;
    DialogId dialog;
    int page;
};
constexpr BuilderDialogOf BuilderDialogs[] = {
    {Composition::Hyperlink, DialogId::Hyperlink, -1},
    {Composition::MailLink, DialogId::MailLink, -1},
    {Composition::Anchor, DialogId::Anchor, -1},
    {Composition::Image, DialogId::Image, -1},
    {Composition::Video, DialogId::Video, -1},
    {Composition::BackgroundSound, DialogId::BackgroundSound, -1},
    {Composition::Flash, DialogId::Flash, -1},
    {Composition::StylesheetLink, DialogId::StylesheetLink, -1},
    {Composition::Script, DialogId::Script, -1},
    {Composition::TextInput, DialogId::TextField, 0},
    {Composition::TextArea, DialogId::TextField, 1},
    {Composition::ButtonInput, DialogId::Button, -1},
    {Composition::Form, DialogId::Form, -1},
    {Composition::Select, DialogId::Select, -1},
};

// Characters after which a list may be wanted.
bool asksForList(char c)
{
    return c == '<' || c == '/' || c == ' ' || c == '&' || c == '=' || c == '"' || c == '\'';
}

} // namespace

TagEditController::TagEditController(WindowHost &window, const DialogContext &dialogs)
    : QObject(window.hostWidget()),
      m_window(window),
      m_session(window.session()),
      m_editor(window.editor()),
      m_dialogs(dialogs)
{
    m_window.setCommandHandler(QStringLiteral("edit.editTag"), [this] { editTag(); });
    m_window.setCommandHandler(QStringLiteral("context.editTag"), [this] { editTag(); });
    m_window.setCommandHandler(QStringLiteral("options.autoComplete"), [this] {
        setAutoComplete(m_window.commandAction(QStringLiteral("options.autoComplete"))->isChecked());
    });
    m_window.setCommandHandler(QStringLiteral("options.autoEndTag"), [this] {
        setAutoEndTag(m_window.commandAction(QStringLiteral("options.autoEndTag"))->isChecked());
    });
    setAutoComplete(Settings::instance().flag(QString::fromLatin1(AutoCompleteKey), true));
    setAutoEndTag(Settings::instance().flag(QString::fromLatin1(AutoEndTagKey), true));

    // Lists come in the order they are made: nearest open element first, the toolbar's entities first.
    m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETORDER, QsciScintillaBase::SC_ORDER_CUSTOM);
    m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETIGNORECASE, 1L);
    connect(&m_session, &PageSession::changed, this, &TagEditController::typed);
    connect(m_editor, &QsciScintilla::userListActivated, this, &TagEditController::chooseCompletion);
}

void TagEditController::setAutoComplete(bool on)
{
    m_autoComplete = on;
    remember(AutoCompleteKey, "options.autoComplete", on);
}

void TagEditController::setAutoEndTag(bool on)
{
    m_autoEndTag = on;
    remember(AutoEndTagKey, "options.autoEndTag", on);
}

// The option's menu tick follows it, and the settings keep it when it changed.
void TagEditController::remember(const char *key, const char *command, bool on)
{
    if (QAction *a = m_window.commandAction(QString::fromLatin1(command)))
        a->setChecked(on);
    if (Settings::instance().flag(QString::fromLatin1(key), true) != on)
        Settings::instance().setFlag(QString::fromLatin1(key), on);
}

ScanStart TagEditController::scanStartNear(qint64 position) const
{
    using S = QsciScintillaBase;
    if (!m_session.coloured()) {
        const int line = m_session.lineFromPosition(std::max<qint64>(0, position - BytesBack));
        return {m_session.lineStart(line), 0};
    }
    // The colouring keeps the scanner's state at every line end it has reached.
    const long styled = m_editor->SendScintilla(S::SCI_GETENDSTYLED);
    if (styled < position)
        m_editor->SendScintilla(S::SCI_COLOURISE, styled, long(position));
    int line = std::max(0, m_session.lineFromPosition(position) - LinesBack);
    for (const int last = std::max(0, line - LinesSearched); line > last; --line) {
        const int state = int(m_editor->SendScintilla(S::SCI_GETLINESTATE, long(line - 1)));
        if (HtmlScanner::isText(state))
            return {m_session.lineStart(line), state};
    }
    return {m_session.lineStart(line), 0};
}

void TagEditController::tell(const QString &message)
{
    m_window.showMessage(message, MessageMilliseconds);
}

void TagEditController::editTag()
{
    const qint64 caret = m_session.caret();
    const TagReading reading = readTag(m_session.textView(), caret, scanStartNear(caret));
    if (reading.problem != TagProblem::None) {
        for (const ProblemMessage &p : ProblemMessages)
            if (p.problem == reading.problem)
                tell(QString::fromUtf8(p.message));
        return;
    }
    const TagModel &tag = reading.tag;
    const std::optional<Composition> builder = builderFor(m_session.textView(), tag);
    const auto dialog = std::find_if(std::begin(BuilderDialogs), std::end(BuilderDialogs),
                                     [&](const BuilderDialogOf &b) { return builder && b.builder == *builder; });
    if (dialog != std::end(BuilderDialogs)) {
        const FieldValues before = fieldsFromTag(*builder, m_session.textView(), tag);
        BuilderDialog d(dialogs::definition(dialog->dialog), m_dialogs, m_window.hostWidget());
        d.editFields(before, dialog->page);
        if (d.exec() != QDialog::Accepted || !d.confirmedFields())
            return;
        apply(rewriteFromFields(*builder, m_session.textView(), tag, before, *d.confirmedFields()), tag.start, tag.end);
        return;
    }
    AttributeDialog d(tag.name, attributeRows(tag), m_window.hostWidget());
    if (d.exec() != QDialog::Accepted)
        return;
    apply({tag.start, tag.end, writeTag(m_session.textView(), tag, editsFromRows(tag, d.rows()))}, tag.start, tag.end);
}

void TagEditController::apply(const TextEdit &whole, qint64 tagStart, qint64 tagEnd)
{
    const TextEdit edit = narrowed(m_session.textView(), whole);
    if (edit.from == edit.to && edit.bytes.isEmpty())
        return; // nothing changed: not a byte, not an undo step
    const qint64 caret = m_session.caret();
    const qint64 shift = edit.bytes.size() - (edit.to - edit.from);
    m_session.replace(edit.from, edit.to, edit.bytes);
    // The caret stays in the tag it was in: after an edit before it, it moves with its text.
    qint64 moved = caret;
    if (caret >= edit.to)
        moved = caret + shift;
    else if (caret > edit.from)
        moved = std::min<qint64>(caret, edit.from + edit.bytes.size());
    if (caret >= tagStart && caret <= tagEnd)
        moved = std::clamp<qint64>(moved, tagStart, tagEnd + (edit.to <= tagEnd ? shift : 0));
    m_session.setCaret(moved);
}

void TagEditController::typed(const PageChange &change)
{
    if (change.origin != PageChange::Origin::Typing || !change.removed.isEmpty() || change.inserted.size() != 1)
        return;
    const char c = change.inserted.at(0);
    const qint64 caret = change.position + 1;
    if (c == '>' && m_autoEndTag) {
        const QByteArray end = markup::autoEndTag(m_session.textView(), caret, scanStartNear(caret));
        if (!end.isEmpty()) {
            m_session.replace(caret, caret, end);
            m_session.setCaret(caret);
        }
        return;
    }
    if (m_autoComplete && asksForList(c) && m_session.caret() == caret)
        offerCompletion();
}

void TagEditController::offerCompletion()
{
    const qint64 caret = m_session.caret();
    const Completion c = completionAt(m_session.textView(), caret, scanStartNear(caret));
    if (c.items.isEmpty())
        return;
    // The editing area places its list on the screen under the caret and fails when there is
    // none (a hidden window, or the caret off every screen).
    const long x = m_editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, long(caret));
    const long y = m_editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, long(caret));
    if (!m_editor->isVisible() || !QGuiApplication::screenAt(m_editor->viewport()->mapToGlobal(QPoint(int(x), int(y)))))
        return;
    QStringList items;
    items.reserve(c.items.size());
    for (const QByteArray &item : c.items)
        items.append(QString::fromUtf8(item));
    m_editor->showUserList(CompletionListId, items);
}

void TagEditController::chooseCompletion(int id, const QString &item)
{
    if (id != CompletionListId)
        return;
    const qint64 caret = m_session.caret();
    const Completion c = completionAt(m_session.textView(), caret, scanStartNear(caret));
    if (c.kind == Completion::Kind::None)
        return;
    const CompletionInsert insert = completionInsert(c.kind, item.toUtf8());
    m_session.replace(c.from, caret, insert.bytes);
    m_session.setCaret(c.from + insert.caret);
    // Its known values, if any: after the editing area has closed the list it is choosing from,
    // which would close a list opened from here as well.
    if (c.kind == Completion::Kind::AttributeName && m_autoComplete)
        QTimer::singleShot(0, this, &TagEditController::offerCompletion);
}
