// zantry-check: the editor's page checker. It reads requests on stdin, checks each page with
// HTML Tidy and writes the problems on stdout, one check at a time, until stdin closes.
// Tidy runs here rather than in the editor: its tables are shared by every document, a deep
// page can overflow the stack and a huge tag can take minutes, and a check cannot be stopped.
#include "core/check/checkproblem.h"
#include "markup/checkmessages.h"
#include "markup/pagecheck.h"
#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>
#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>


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

// What one check collects. A check for the editor leaves out what the editor would drop anyway
// (a page's old markup can give tens of thousands of such reports, and each would be sent).
struct Collected
{
    QList<CheckProblem> problems;
    CheckRules rules = CheckRules::Legacy;
    bool all = true;          // every report, with its English text (--print)
    bool lastDropped = false; // a note on a previous location goes with the report before it
};

Bool TIDY_CALL collect(TidyMessage message)
{
    auto *collected = static_cast<Collected *>(tidyGetAppData(tidyGetMessageDoc(message)));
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
    if (!collected->all) {
        // As the editor decides; it decides again with what only it knows (fragments, blocks).
        const bool drop = p.key == "PREVIOUS_LOCATION" && collected->lastDropped;
        if (!drop)
            collected->lastDropped = !markup::isReported(p, collected->rules, false);
        if (drop || collected->lastDropped)
            return no;
    }
    // The editor shows its own Chinese text where it has one.
    if (collected->all || !markup::hasChineseMessage(p.key))
        p.text = QString::fromUtf8(tidyGetMessageDefault(message));
    collected->problems.append(std::move(p));
    return no; // Tidy prints nothing itself
}

QList<CheckProblem> check(const QByteArray &page, CheckRules rules, bool all)
{
    Collected collected{.problems = {}, .rules = rules, .all = all};
    TidyDoc doc = tidyCreate();
    tidySetAppData(doc, &collected);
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
    return std::move(collected.problems);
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

// A page and its answer each pass the pipes in one go where the system allows pipes that
// large: with the default 64 KiB a 1 MiB page took sixteen turns of the editor's event loop.
void widenPipes()
{
#ifdef F_SETPIPE_SZ
    int limit = 0; // what a user without special rights may ask for
    if (std::FILE *file = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
        if (std::fscanf(file, "%d", &limit) != 1)
            limit = 0;
        std::fclose(file);
    }
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO})
        if (fcntl(fd, F_SETPIPE_SZ, 4 << 20) < 0 && limit > 0)
            fcntl(fd, F_SETPIPE_SZ, limit);
#endif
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
    QList<CheckProblem> problems = check(page, std::strcmp(rules, "html5") == 0 ? CheckRules::Html5 : CheckRules::Legacy, true);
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

    widenPipes();
    // Tidy makes a node and strings for every tag: keep freed memory for the next check of the
    // page instead of handing it back and faulting it in again.
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
#endif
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
        write(checkprotocol::encodeCheckResponse(check(page, rules, false)));
    }
    return 0;
}
