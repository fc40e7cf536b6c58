// zantry-check: the editor's page checker. It reads requests on stdin, checks each page with
// HTML Tidy and writes the problems on stdout, one check at a time, until stdin closes.
// Tidy runs here rather than in the editor: its tables are shared by every document, a deep
// page can overflow the stack and a huge tag can take minutes, and a check cannot be stopped.
#include "core/checkproblem.h"
#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>
#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>


namespace {

QString argumentText(TidyMessage message, TidyMessageArgument *argument)
{
    switch (tidyGetArgType(message, argument)) {
    case tidyFormatType_STRING:
        return QString::fromUtf8(tidyGetArgValueString(message, argument));
    case tidyFormatType_UINT:
        return QString::number(tidyGetArgValueUInt(message, argument));
    case tidyFormatType_INT:
        return QString::number(tidyGetArgValueInt(message, argument));
    case tidyFormatType_DOUBLE:
        return QString::number(tidyGetArgValueDouble(message, argument));
    default:
        return QString();
    }
}

Bool TIDY_CALL collect(TidyMessage message)
{
    auto *problems = static_cast<QList<CheckProblem> *>(tidyGetAppData(tidyGetMessageDoc(message)));
    const TidyReportLevel level = tidyGetMessageLevel(message);
    CheckProblem p;
    switch (level) {
    case TidyInfo:
        p.kind = CheckProblem::Kind::Info;
        break;
    case TidyWarning:
    case TidyAccess:
        p.kind = CheckProblem::Kind::Warning;
        break;
    case TidyError:
    case TidyBadDocument:
    case TidyFatal:
        p.kind = CheckProblem::Kind::Error;
        break;
    default: // configuration notes and Tidy's own summaries say nothing about the page
        return no;
    }
    p.line = std::max(0, tidyGetMessageLine(message));
    p.column = p.line > 0 ? std::max(1, tidyGetMessageColumn(message)) : 0;
    p.key = tidyGetMessageKey(message);
    TidyIterator it = tidyGetMessageArguments(message);
    while (it) {
        TidyMessageArgument argument = tidyGetNextMessageArgument(message, &it);
        p.arguments.append(argumentText(message, &argument));
    }
    p.text = QString::fromUtf8(tidyGetMessageDefault(message));
    problems->append(p);
    return no; // Tidy prints nothing itself
}

QList<CheckProblem> check(const QByteArray &page, CheckRules rules)
{
    QList<CheckProblem> problems;
    TidyDoc doc = tidyCreate();
    tidySetAppData(doc, &problems);
    tidySetMessageCallback(doc, collect);
    tidySetInCharEncoding(doc, "utf8");
    tidyOptSetInt(doc, TidyTabSize, 1); // columns count code points, as the editing area does
    tidyOptSetInt(doc, TidyShowErrors, 1000000);
    tidyOptSetBool(doc, TidyShowWarnings, yes);
    tidyOptSetBool(doc, TidyShowInfo, yes);
    tidyOptSetBool(doc, TidyQuiet, yes);
    tidyOptSetBool(doc, TidyForceOutput, yes);
    if (rules == CheckRules::Legacy)
        tidyOptSetValue(doc, TidyDoctype, "loose"); // HTML 4.01 Transitional: <font>, align, bgcolor

    TidyBuffer input;
    tidyBufInit(&input);
    if (!page.isEmpty())
        tidyBufAttach(&input, reinterpret_cast<byte *>(const_cast<char *>(page.constData())), uint(page.size()));
    tidyParseBuffer(doc, &input);
    tidyCleanAndRepair(doc);
    tidyBufDetach(&input);
    tidyRelease(doc);

    // In Tidy's order, not the page's: a note follows the report it belongs to.
    return problems;
}

bool readAll(std::FILE *in, QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const size_t n = std::fread(bytes.data() + done, 1, size_t(bytes.size() - done), in);
        if (n == 0)
            return false;
        done += qint64(n);
    }
    return true;
}

void write(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// zantry-check --print legacy|html5 FILE: the problems as text, for trying pages by hand.
int printProblems(const char *rules, const char *path)
{
    std::FILE *file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "zantry-check: cannot read %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    QByteArray page;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        page.append(chunk, qsizetype(n));
    std::fclose(file);
    const char *kinds[] = {"error", "warning", "info"};
    QList<CheckProblem> problems = check(page, std::strcmp(rules, "html5") == 0 ? CheckRules::Html5 : CheckRules::Legacy);
    std::stable_sort(problems.begin(), problems.end(), [](const CheckProblem &a, const CheckProblem &b) {
        return std::pair(a.line, a.column) < std::pair(b.line, b.column);
    });
    for (const CheckProblem &p : std::as_const(problems))
        std::printf("%d:%d %s %s [%s] %s\n", p.line, p.column, kinds[int(p.kind)], p.key.constData(),
                    qPrintable(p.arguments.join(QLatin1String("|"))), qPrintable(p.text));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--print") == 0)
        return printProblems(argv[2], argv[3]);

    char header[128];
    while (std::fgets(header, sizeof header, stdin)) {
        CheckRules rules;
        qint64 length = 0;
        if (!checkprotocol::decodeCheckRequestHeader(QByteArrayView(header, qsizetype(std::strlen(header))), &rules, &length)) {
            std::fprintf(stderr, "zantry-check: not a request: %s\n", header);
            return 2;
        }
        QByteArray page(length, Qt::Uninitialized);
        if (!readAll(stdin, page))
            return 2;
        write(checkprotocol::encodeCheckResponse(check(page, rules)));
    }
    return 0;
}
