/*
 * Guards, opens and saves the one page by driving the page buffer, the shared common dialog and
 * the dialog seam. Every action that replaces the page first runs SavePrompt, which may itself
 * save; a save encodes and writes the text, and only on success clears the modified flag and tells
 * the session the path.
 */
#include "core/page/pagedocument.h"
#include "core/page/maincommondialog.h"
#include "core/page/pagebuffer.h"
#include "core/pagefile/pagefile.h"
#include "core/pagefile/pagefilemessages.h"

namespace {
const QString PromptTitle = QStringLiteral("询问");
const QString PromptText = QStringLiteral("文件已经被修改，是否保存？");
const QString ErrorTitle = QStringLiteral("Zantry");
}

PageDocument::PageDocument(PageBuffer &page, MainCommonDialog &common, DialogSeam &seam)
    : m_page(page), m_common(common), m_seam(seam)
{
}

PageDocument::PromptResult PageDocument::SavePrompt()
{
    // Only a flag of exactly 1 counts as unsaved work.
    if (m_page.Modified() != 1)
        return PromptResult::Proceed;
    switch (m_seam.askYesNoCancel(PromptTitle, PromptText)) {
    case DialogSeam::Answer::Yes:
        // A save that wrote nothing must not let the page be thrown away.
        return SavePage() ? PromptResult::Proceed : PromptResult::Stop;
    case DialogSeam::Answer::No:
        return PromptResult::Proceed;
    case DialogSeam::Answer::Cancel:
        break;
    }
    return PromptResult::Stop;
}

bool PageDocument::SavePage()
{
    m_common.setKind(MainCommonDialog::Kind::SaveFile);
    bool written = false;
    // Without an overwrite check the chosen path is written straight away; a check that answers
    // false writes nothing.
    if (m_common.showFileDialog() && (!m_overwriteCheck || m_overwriteCheck(m_common.fileName()))) {
        const QString path = m_common.fileName();
        QByteArray bytes;
        pagefile::Error error;
        if (!pagefile::encode(m_page.GetText(), m_page.format(), &bytes, &error)
            || !pagefile::writeFile(path, bytes, &error)) {
            m_seam.warn(ErrorTitle, QStringLiteral("无法保存文件“%1”：%2").arg(path, pageFileErrorText(error)));
        } else {
            written = true;
            m_page.setModified(0);
            m_page.session().markSaved(path);
        }
    }
    // Cleared on every outcome, so the next file dialog proposes no name.
    m_common.setFileName(QString());
    return written;
}

void PageDocument::insertTemplate(templates::Kind kind)
{
    const PageSession::EditGroup group(m_page.session());
    // Each piece goes in at the caret and leaves the caret after it, so the pieces follow one
    // another in order.
    for (const char *piece : templates::pieces(kind))
        m_page.InsertAtCaret(QByteArrayView(piece));
}

void PageDocument::newPage(templates::Kind kind)
{
    if (SavePrompt() == PromptResult::Stop)
        return;
    // The format is reset after the text is emptied, so the template goes into a default-format
    // page.
    m_page.SetText("");
    m_page.setFormat(PageFormat{});
    insertTemplate(kind);
    // The page that was replaced is gone for good, whatever its size.
    m_page.session().clearUndoHistory();
}

void PageDocument::openPage()
{
    if (SavePrompt() == PromptResult::Stop)
        return;
    m_common.setKind(MainCommonDialog::Kind::OpenFile);
    if (!m_common.showFileDialog())
        return;
    loadFile(m_common.fileName());
}

bool PageDocument::loadFile(const QString &path)
{
    QString error;
    if (!m_page.loadFile(path, &error)) {
        m_seam.warn(ErrorTitle, QStringLiteral("无法打开文件“%1”：%2").arg(path, error));
        return false;
    }
    return true;
}

bool PageDocument::closePrompt()
{
    return SavePrompt() == PromptResult::Proceed;
}
