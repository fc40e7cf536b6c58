#pragma once
#include <Qsci/qscilexerhtml.h>
#include <QByteArray>
#include <QList>
#include <QPointer>

// The editing area's colouring of HTML, ASP and script. It keeps the styles, colours and fonts
// of QsciLexerHTML but colours the page with its own scanner: the HTML lexer compiled into
// QScintilla 2.13 as Debian ships it aborts the whole program on a failed assertion for text
// as ordinary as "AT&T<!-- note -->" or "<% a = \"<%\" %><!DOCTYPE html>", and the page with it.
class PageLexer : public QsciLexerHTML
{
    Q_OBJECT
public:
    explicit PageLexer(QObject *parent = nullptr);

    // No built-in lexer: the editor asks this object for styles instead.
    const char *lexer() const override;
    int lexerId() const override;
    void setEditor(QsciScintilla *editor) override;

    struct Run
    {
        int length = 0;
        int style = 0;
        friend bool operator==(const Run &, const Run &) = default;
    };

    // The styles of `text` scanned from its start: a pure function, for tests and for the editor.
    static QList<Run> scan(QByteArrayView text);

private:
    void styleNeeded(int position);

    QPointer<QsciScintilla> m_attached;
};
