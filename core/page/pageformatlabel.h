#pragma once
#include "core/page/pagechange.h"
#include "core/pagefile/pagefile.h"
#include <QByteArrayView>
#include <QList>
#include <QString>

// How a page will be saved, as the status bar names it: "GB18030", "UTF-8 BOM", "Big5", ...
QString encodingLabel(const PageFormat &format);

// The encodings 以其他编码重新打开 offers, in menu order, by the names the converters know.
QList<QByteArray> reopenEncodings();

enum class LineBreakStyle { None, CrLf, Lf, Cr, Mixed };

// Line breaks of a page by kind. A CR LF pair counts once, as CR LF.
struct LineBreakCounts
{
    qint64 crLf = 0;
    qint64 lf = 0;
    qint64 cr = 0;

    LineBreakStyle style() const;
    friend bool operator==(const LineBreakCounts &, const LineBreakCounts &) = default;
};

LineBreakCounts countLineBreaks(QByteArrayView text);

// Brings the counts up to date after `change`. `before` and `after` are the bytes next to
// the changed range in the text as it is now (-1 at either end of the text): they decide
// whether a CR and an LF on either side of the change form one pair.
void applyChange(LineBreakCounts &counts, const PageChange &change, int before, int after);

// "CRLF", "LF", "CR" or "混合"; a page without line breaks gets the kind typed ones will be.
QString lineBreakLabel(LineBreakStyle style, LineBreakStyle typed = LineBreakStyle::CrLf);

// Every line break of the text as `lineBreak` ("\r\n" or "\n"); other bytes stay as they are.
QByteArray convertLineBreaks(QByteArrayView text, QByteArrayView lineBreak);
