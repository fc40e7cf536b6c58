#include "baselinewindow.h"
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>
#include <QFile>
#include <QStringDecoder>

BaselineWindow::BaselineWindow() : m_editor(new QsciScintilla(this))
{
    setWindowTitle(QStringLiteral("Zantry baseline"));
    m_editor->setUtf8(true);
    m_editor->setLexer(new QsciLexerHTML(m_editor));
    setCentralWidget(m_editor);
    // The editor's window opens at this size; painting costs depend on it.
    resize(702, 551);
}

bool BaselineWindow::load(const QString &path, const QByteArray &encoding)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QStringDecoder decoder(encoding.constData());
    m_editor->setText(decoder.decode(file.readAll()));
    return true;
}
