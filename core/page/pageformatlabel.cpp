/*
 * Names a page's encoding and line-break style for the status bar, and keeps line-break counts by
 * kind. The counts are taken whole by countLineBreaks and then kept current with applyChange,
 * which subtracts the removed bytes and adds the inserted ones, each counted with the same
 * neighbour on either side. convertLineBreaks rewrites every break of a text to one form.
 */
#include "core/page/pageformatlabel.h"
#include <array>

namespace {

struct EncodingName
{
    const char *encoding; // lowercased, as pages declare it
    const char *label;
};

constexpr std::array EncodingNames = {
    EncodingName{.encoding = "gb18030", .label = "GB18030"},
    EncodingName{.encoding = "utf-8", .label = "UTF-8"},
    EncodingName{.encoding = "big5", .label = "Big5"},
    EncodingName{.encoding = "shift_jis", .label = "Shift_JIS"},
    EncodingName{.encoding = "euc-kr", .label = "EUC-KR"},
    EncodingName{.encoding = "windows-1252", .label = "Windows-1252"},
    EncodingName{.encoding = "iso-8859-1", .label = "ISO-8859-1"},
    EncodingName{.encoding = "euc-jp", .label = "EUC-JP"},
    EncodingName{.encoding = "windows-949", .label = "Windows-949"},
};

// The first six are what 以其他编码重新打开 offers after GB18030 and UTF-8.
constexpr int ReopenCount = 7;

LineBreakCounts &operator+=(LineBreakCounts &a, const LineBreakCounts &b)
{
    a.crLf += b.crLf;
    a.lf += b.lf;
    a.cr += b.cr;
    return a;
}

LineBreakCounts &operator-=(LineBreakCounts &a, const LineBreakCounts &b)
{
    a.crLf -= b.crLf;
    a.lf -= b.lf;
    a.cr -= b.cr;
    return a;
}

// The counts of `middle` with one neighbour byte on either side. The neighbours are the same
// before and after a change, so any pairing of theirs with bytes further out is miscounted
// the same way both times and cancels out.
LineBreakCounts countAround(int before, QByteArrayView middle, int after)
{
    QByteArray window;
    window.reserve(middle.size() + 2);
    if (before >= 0)
        window += char(before);
    window += middle;
    if (after >= 0)
        window += char(after);
    return countLineBreaks(window);
}

}

QString encodingLabel(const PageFormat &format)
{
    if (format.isUtf8())
        return format.utf8Bom ? QStringLiteral("UTF-8 BOM") : QStringLiteral("UTF-8");
    // Matched lowercased, so "BIG5" declared in any case finds its table label; names not in the
    // table are shown uppercased.
    const QByteArray name = format.encoding.toLower();
    for (const EncodingName &entry : EncodingNames) {
        if (name == entry.encoding)
            return QString::fromLatin1(entry.label);
    }
    return QString::fromLatin1(format.encoding.toUpper());
}

QList<QByteArray> reopenEncodings()
{
    QList<QByteArray> names;
    for (int i = 0; i < ReopenCount; ++i)
        names.append(EncodingNames[i].label);
    return names;
}

LineBreakStyle LineBreakCounts::style() const
{
    // Counts the kinds present: only CR LF pairs gives 1 and CrLf, CR LF pairs with lone LFs gives
    // 2 and Mixed.
    const int kinds = (crLf > 0) + (lf > 0) + (cr > 0);
    if (kinds == 0)
        return LineBreakStyle::None;
    if (kinds > 1)
        return LineBreakStyle::Mixed;
    return crLf > 0 ? LineBreakStyle::CrLf : lf > 0 ? LineBreakStyle::Lf : LineBreakStyle::Cr;
}

LineBreakCounts countLineBreaks(QByteArrayView text)
{
    LineBreakCounts counts;
    const char *p = text.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == '\n') {
            ++counts.lf;
        } else if (p[i] == '\r') {
            // A CR followed by LF is one pair and the LF is skipped: "\r\r\n\n" gives cr 1, crLf
            // 1, lf 1.
            if (i + 1 < n && p[i + 1] == '\n') {
                ++counts.crLf;
                ++i;
            } else {
                ++counts.cr;
            }
        }
    }
    return counts;
}

void applyChange(LineBreakCounts &counts, const PageChange &change, int before, int after)
{
    // Example: in "a\r" + "X" + "\nb", removing X subtracts "\rX\n" (cr 1, lf 1) and adds "\r\n"
    // (crLf 1), so the CR and LF now joined count as one pair.
    counts -= countAround(before, change.removed, after);
    counts += countAround(before, change.inserted, after);
}

QString lineBreakLabel(LineBreakStyle style, LineBreakStyle typed)
{
    // With no breaks, the kind typed ones will be is named; None as that kind falls through to
    // CRLF.
    switch (style == LineBreakStyle::None ? typed : style) {
    case LineBreakStyle::Lf:
        return QStringLiteral("LF");
    case LineBreakStyle::Cr:
        return QStringLiteral("CR");
    case LineBreakStyle::Mixed:
        return QStringLiteral("混合");
    case LineBreakStyle::None:
    case LineBreakStyle::CrLf:
        break;
    }
    return QStringLiteral("CRLF");
}

QByteArray convertLineBreaks(QByteArrayView text, QByteArrayView lineBreak)
{
    QByteArray out;
    // Room for growth when LF becomes CR LF.
    out.reserve(text.size() + text.size() / 16);
    const char *p = text.data();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != '\n' && p[i] != '\r')
            continue;
        out.append(p + start, i - start);
        out.append(lineBreak);
        // A CR LF pair is replaced once: with "\n", "a\r\nb\rc" becomes "a\nb\nc".
        if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    out.append(p + start, n - start);
    return out;
}
