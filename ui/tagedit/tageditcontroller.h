#pragma once
#include "markup/completion.h"
#include "markup/tagbuilders.h"
#include "ui/dialogs/builderdialog.h"
#include <QObject>

class WindowHost;
class PageSession;
class QsciScintilla;
struct PageChange;

// 编辑标签 and completion while typing: the window's wiring of the tag reader and writer,
// the builders and the completion lists. Edits go through the page session, one undo step each.
class TagEditController : public QObject
{
    Q_OBJECT
public:
    static constexpr int CompletionListId = 18;

    TagEditController(WindowHost &window, const DialogContext &dialogs);

    // Edits the tag at the caret in its builder or the attribute table.
    void editTag();

    bool autoComplete() const { return m_autoComplete; }
    bool autoEndTag() const { return m_autoEndTag; }
    void setAutoComplete(bool on);
    void setAutoEndTag(bool on);

    // Where a scan may start to know the markup around `position`, without reading the page from its start.
    markup::ScanStart scanStartNear(qint64 position) const;

    // Offers the list for the caret now, as typing a trigger would.
    void offerCompletion();

private:
    void typed(const PageChange &change);
    void chooseCompletion(int id, const QString &item);
    void apply(const markup::TextEdit &edit, qint64 tagStart, qint64 tagEnd);
    void tell(const QString &message);
    void remember(const char *key, const char *command, bool on);

    WindowHost &m_window;
    PageSession &m_session;
    QsciScintilla *m_editor;
    DialogContext m_dialogs;
    bool m_autoComplete = true;
    bool m_autoEndTag = true;
};
