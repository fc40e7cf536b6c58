#pragma once
#include <QByteArray>
#include <QMainWindow>

class QsciScintilla;

// The floor the editor is measured against: a main window holding a QScintilla editor with
// the HTML lexer, and a file loaded into it with a known encoding. Nothing else.
class BaselineWindow : public QMainWindow
{
public:
    BaselineWindow();
    QsciScintilla *editor() const { return m_editor; }
    // Reads the file and shows it decoded with `encoding`; false when it cannot be read.
    bool load(const QString &path, const QByteArray &encoding);

private:
    QsciScintilla *m_editor;
};
