/*
 * Implements the DialogSeam calls with Qt message boxes, file, folder and input dialogs and the
 * FontDialog, each parented to m_parent. File and folder choices go through the settings store: a
 * remembered folder becomes the starting point unless an absolute path is proposed, and the chosen
 * path's folder is stored back. Opening, saving and folder picking each use their own key.
 * Cancelled dialogs come back as std::nullopt.
 */
#include "ui/dialogs/widgetdialogs.h"
#include "ui/dialogs/fontdialog.h"
#include "core/desktop/settings.h"
#include <QFileInfo>
#include <QAbstractButton>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

QString WidgetDialogs::fileDialogFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Pieces go in pairs: "HTML|*.htm|All|*.*" becomes "HTML (*.htm);;All (*.*)". An odd last
    // piece is dropped, and an empty filter gives an empty result.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
    return out.join(QStringLiteral(";;"));
}

DialogSeam::Answer WidgetDialogs::askYesNoCancel(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    // Any other result, such as closing the box without a button, counts as Cancel.
    default: return Answer::Cancel;
    }
}

namespace {

// Each file dialog starts in the folder it was last used in, this run or an earlier one.
QString startingPoint(const QString &key, const QString &proposed)
{
    const QString folder = Settings::instance().text(key);
    // A remembered "/work" with "a.htm" proposed gives "/work/a.htm"; with nothing proposed it
    // gives "/work".
    if (folder.isEmpty() || QFileInfo(proposed).isAbsolute())
        return proposed;
    return proposed.isEmpty() ? folder : folder + QLatin1Char('/') + proposed;
}

std::optional<QString> remembered(const QString &key, const QString &path)
{
    // The file dialogs return an empty path on cancel, which becomes nullopt and leaves the
    // remembered folder as it was.
    if (path.isEmpty())
        return std::nullopt;
    // Stores the folder holding the chosen file, for the next dialog under the same key.
    Settings::instance().setText(key, QFileInfo(path).absolutePath());
    return path;
}

}

std::optional<QString> WidgetDialogs::chooseOpenFile(const QString &filter, const QString &proposed)
{
    const QString key = QStringLiteral("dialogs/openFolder");
    return remembered(key, QFileDialog::getOpenFileName(m_parent, QStringLiteral("打开"), startingPoint(key, proposed),
                                                        fileDialogFilter(filter)));
}

std::optional<QString> WidgetDialogs::chooseSaveFile(const QString &filter, const QString &proposed)
{
    const QString key = QStringLiteral("dialogs/saveFolder");
    return remembered(key, QFileDialog::getSaveFileName(m_parent, QStringLiteral("保存"), startingPoint(key, proposed),
                                                        fileDialogFilter(filter)));
}

void WidgetDialogs::warn(const QString &title, const QString &text)
{
    QMessageBox::warning(m_parent, title, text);
}

void WidgetDialogs::inform(const QString &title, const QString &text)
{
    QMessageBox::information(m_parent, title, text);
}

std::optional<QString> WidgetDialogs::chooseFolder(const QString &title, const QString &proposed)
{
    const QString key = QStringLiteral("dialogs/folder");
    // A given proposal wins over the remembered folder.
    const QString start = proposed.isEmpty() ? Settings::instance().text(key) : proposed;
    const QString folder = QFileDialog::getExistingDirectory(m_parent, title, start);
    if (folder.isEmpty())
        return std::nullopt;
    Settings::instance().setText(key, QFileInfo(folder).absolutePath());
    return folder;
}

std::optional<QString> WidgetDialogs::askText(const QString &title, const QString &label, const QString &text)
{
    // The static getText() would word its buttons in English.
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<DialogSeam::FontChoice> WidgetDialogs::chooseFont(const FontChoice &preset)
{
    // Modal; the choice is read only after 确定.
    FontDialog dialog(preset, m_parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}
