#pragma once
#include "core/page/dialogseam.h"

// The main window's one common dialog: its kind and file name carry over from one use to the next.
class MainCommonDialog
{
public:
    enum class Kind { OpenFile, SaveFile, Font };

    static const QString &pageFilter();

    explicit MainCommonDialog(DialogSeam &seam) : m_seam(seam) {}

    Kind kind() const { return m_kind; }
    void setKind(Kind kind) { m_kind = kind; }
    QString filter() const { return m_filter; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }

    // Shows the file dialog of the current kind; on confirm the chosen path becomes the file name.
    bool showFileDialog();
    // Shows the font kind preset with the given choice; the result is returned on confirm.
    std::optional<DialogSeam::FontChoice> showFontDialog(const DialogSeam::FontChoice &preset);

    DialogSeam &seam() { return m_seam; }

private:
    DialogSeam &m_seam;
    Kind m_kind = Kind::OpenFile;
    QString m_filter = pageFilter();
    QString m_fileName;
};
