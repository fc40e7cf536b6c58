#pragma once
#include <QByteArray>
#include <QByteArrayView>

namespace search {

// Finds a fixed string of bytes in a page: two of its bytes, chosen as the least likely in
// web pages (not ASCII letters, not the lead bytes of Chinese characters), are compared at 32
// places at once, and only where both stand is the whole string compared.
class ByteFinder
{
public:
    ByteFinder() = default;
    explicit ByteFinder(const QByteArray &needle);

    // The offset of the first whole occurrence in [from, end), or -1.
    qint64 find(const char *text, qint64 from, qint64 end) const;
    const QByteArray &needle() const { return m_needle; }

private:
    QByteArray m_needle;
    qsizetype m_first = 0;  // the two bytes compared first, first < second when the needle has two
    qsizetype m_second = 0;
};

} // namespace search
