#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// What the page checker reports and how the editor and its checker process talk.
// Kept to Qt Core so that the checker process can build it too.

// The two sets of rules a page is checked by.
enum class CheckRules {
    Legacy, // 传统网页: old elements and attributes are fine
    Html5,
};

struct CheckProblem
{
    enum class Kind { Error, Warning, Info };

    Kind kind = Kind::Warning;
    int line = 0;   // 1-based; 0 means the whole page
    int column = 0; // 1-based, in code points; 0 with line 0
    QByteArray key; // the checker's stable message name, MISSING_ENDTAG_BEFORE
    QStringList arguments;
    QString text;   // the checker's own English message

    friend bool operator==(const CheckProblem &, const CheckProblem &) = default;
};

namespace checkprotocol {

// A request is a header line "check <rules> <length>\n" followed by the page's bytes.
QByteArray encodeCheckRequest(CheckRules rules, QByteArrayView page);
// Reads a request header line; false when it is not one.
bool decodeCheckRequestHeader(QByteArrayView line, CheckRules *rules, qint64 *length);

// A response is "<length>\n" followed by that many bytes of serialised problems.
QByteArray encodeCheckResponse(const QList<CheckProblem> &problems);
// Takes one complete response off the front of `buffer`. Returns false while the response is
// incomplete; sets `*malformed` when the buffer can never become one.
bool takeCheckResponse(QByteArray &buffer, QList<CheckProblem> *problems, bool *malformed);

} // namespace checkprotocol

