#pragma once
#include "core/pagefile/pagefile.h"
#include <QByteArray>
#include <QByteArrayView>

// The page's length in its file encoding, kept as a running count: a change is counted by
// re-measuring a few bytes around it before and after. The counting rule (pagefile's
// encodedLength) reads UTF-8 sequences from left to right and counts raw bytes one by one, so a
// position that holds no UTF-8 continuation byte, or follows three of them, starts a sequence
// whatever comes before it; cut at such positions on both sides of a change, the text counts the
// same piece by piece as in one go. Encodings that keep a state between characters (ISO-2022,
// UTF-16) cannot be counted piece by piece and are recounted whole when the length is asked for.
class EncodedLengthCounter
{
public:
    // The text counted.
    class Text
    {
    public:
        virtual qint64 length() const = 0;
        virtual QByteArray read(qint64 from, qint64 to) const = 0;
        virtual QByteArrayView view() const = 0;

    protected:
        ~Text() = default;
    };

    // The stretch around a change to measure again once it is in the text.
    struct Window
    {
        qint64 start = 0;     // the same before and after the change
        qint64 end = 0;       // where it ends once the change is in the text
        qint64 oldLength = 0; // its length before the change
    };

    // `format` is read whenever the length is counted, so it follows the page's.
    EncodedLengthCounter(const Text &text, const PageFormat &format) : m_text(text), m_format(format) {}

    // Before `deleted` bytes at `position` are replaced by `inserted` ones.
    Window before(qint64 position, qint64 inserted, qint64 deleted);
    // Once that change is in the text.
    void after(const Window &window);
    // The length in the page's format, every change so far counted.
    qint64 length();
    // The format changed: the next length is counted whole.
    void forget() { m_counted = false; }
    // The text was replaced without changes being told: counted whole from what it is now.
    void restart()
    {
        m_counted = false;
        m_bytes = m_text.length();
    }

private:
    bool countsRunning() const;
    qint64 startBefore(qint64 position) const;
    qint64 startAfter(qint64 position, qint64 bytes) const;
    qint64 measure(qint64 from, qint64 to) const;

    const Text &m_text;
    const PageFormat &m_format;
    qint64 m_length = 0; // while m_counted
    bool m_counted = false;
    qint64 m_bytes = 0; // the text's byte length as the changes told so far leave it
};
