#pragma once
#include "core/page/templates.h"
#include <QString>
#include <functional>

class PageBuffer;
class MainCommonDialog;
class DialogSeam;

// The page's life cycle: new pages from templates, open, save, and the prompt that
// guards every action that would replace or abandon a modified page.
class PageDocument
{
public:
    enum class PromptResult { Proceed, Stop };

    PageDocument(PageBuffer &page, MainCommonDialog &common, DialogSeam &seam);

    // Asks to save a modified page. Stop means the page must be kept: the user
    // cancelled, or chose to save and nothing was written.
    PromptResult SavePrompt();
    // Asks for a file name and writes the page; true only when the file was written.
    bool SavePage();
    void insertTemplate(templates::Kind kind);
    void newPage(templates::Kind kind);
    void openPage();
    // Opens the file at `path` as the page; false (with a message shown) when it cannot be read.
    bool loadFile(const QString &path);
    // The close-time prompt: true when the window may close.
    bool closePrompt();
    // Asked with the chosen path before a save writes; false keeps the file as it is.
    void setOverwriteCheck(std::function<bool(const QString &path)> check) { m_overwriteCheck = std::move(check); }

private:
    PageBuffer &m_page;
    MainCommonDialog &m_common;
    DialogSeam &m_seam;
    std::function<bool(const QString &path)> m_overwriteCheck;
};
