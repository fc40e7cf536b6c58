/*
 * Picks the open or save dialog by the stored kind and keeps a confirmed path as the name proposed
 * next time.
 */
#include "core/page/maincommondialog.h"

const QString &MainCommonDialog::pageFilter()
{
    static const QString filter = QStringLiteral("web文件|*.html|asp文件|*.asp|css文件|*.css|所有文件|*.*");
    return filter;
}

bool MainCommonDialog::showFileDialog()
{
    std::optional<QString> chosen;
    if (m_kind == Kind::SaveFile)
        chosen = m_seam.chooseSaveFile(m_filter, m_fileName);
    else {
        // Any kind but SaveFile, Font included, opens a file and is switched to OpenFile.
        m_kind = Kind::OpenFile;
        chosen = m_seam.chooseOpenFile(m_filter, m_fileName);
    }
    if (!chosen)
        return false;
    m_fileName = *chosen;
    return true;
}

std::optional<DialogSeam::FontChoice> MainCommonDialog::showFontDialog(const DialogSeam::FontChoice &preset)
{
    m_kind = Kind::Font;
    return m_seam.chooseFont(preset);
}
