#pragma once
#include <QByteArrayView>

namespace search {
struct LineHit;
}

// Lines and columns as the editing area counts them, and the text of a listed line.
namespace search::detail {

// Follows a document front to back, keeping the line and column of the last offset asked for.
class LineCounter
{
public:
    // `wellFormed`: valid UTF-8 throughout, so characters can be counted by their lead bytes.
    explicit LineCounter(QByteArrayView document, bool wellFormed = false) : m_doc(document), m_wellFormed(wellFormed) {}

    void moveTo(qint64 offset);

    int line() const { return m_line; }
    int column() const { return m_column + 1; }
    qint64 lineStart() const { return m_lineStart; }

private:
    QByteArrayView m_doc;
    bool m_wellFormed = false;
    qint64 m_at = 0;      // lines are counted up to here
    qint64 m_colAt = 0;   // the column is counted up to here
    qint64 m_lineStart = 0;
    int m_line = 1;
    int m_column = 0;
};

// A line of the page for the list, around the match on a long line, leading blanks left out.
void describeLine(QByteArrayView document, qint64 lineStart, LineHit &hit);

} // namespace search::detail
