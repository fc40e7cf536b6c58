#pragma once
#include "core/page/encodedlengthcounter.h"
#include "core/pagefile/pagefile.h"
#include <QByteArray>
#include <QList>
#include <QPointer>

class QObject;
class QsciScintilla;

// The editing area's document behind a page session and the views that show it. The first view
// attached holds it as long as the session lives; the others share it and are given the page's
// settings whenever the document is replaced.
class SharedDocument final : public EncodedLengthCounter::Text
{
public:
    // Pages of `colourLimit` bytes or more are held without colours.
    explicit SharedDocument(qint64 colourLimit) : m_colourLimit(colourLimit) {}
    ~SharedDocument();
    SharedDocument(const SharedDocument &) = delete;
    SharedDocument &operator=(const SharedDocument &) = delete;

    QsciScintilla *primary() const;
    QList<QsciScintilla *> views() const;
    bool shows(const QObject *object) const;
    // The first view's document becomes the page's; a later view is moved onto it.
    void attach(QsciScintilla *view);
    // A later view gets an empty document of its own; false for the first one or a stranger.
    bool detach(QsciScintilla *view);
    // Forgets the views that are gone.
    void dropDestroyed();

    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    qint64 length() const override;
    QByteArray read(qint64 from, qint64 to) const override;
    QByteArrayView view() const override;

    bool coloured() const;
    // Puts the views on a new document with colours or without, as fits a text of `textBytes`;
    // false when the one they have fits already.
    bool takeDocument(qint64 textBytes);
    // Replaces the whole text and forgets the history; true when the document was replaced.
    bool fill(QByteArrayView document);
    // Reads the page file at `path` straight into the document, block by block. Should the file
    // fail once the document has started taking it, the text becomes `before`.
    struct Filled
    {
        bool read = false;
        bool swapped = false; // the views are on another document
        PageFormat format;
        pagefile::Error failure;
    };
    Filled fill(const QString &path, const QByteArray &before);

private:
    struct Settings;

    QList<QPointer<QsciScintilla>> m_views;
    void *m_document = nullptr; // held by the session
    qint64 m_colourLimit;
};
