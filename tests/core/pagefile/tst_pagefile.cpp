/*
 * Checks the page file layer from both ends: finding a declared charset, decoding file bytes into
 * a document plus a detected format, encoding a document back, predicting the encoded length, and
 * reading and writing files on disk. Most decode checks are round trips: reencoded() must give
 * back the exact original bytes, and encodedLength() must equal the file size minus 3 when a UTF-8
 * byte-order mark was found. Every write row runs twice, once through writeFile() and once through
 * the staged path in writeWay(). Failure rows compare a folder snapshot taken before and after the
 * write. A write probe, installed by ProbeGuard over shared global state, refuses one chosen
 * offset to make a write fail part-way. The full-disk case runs this same binary again under
 * unshare with --full-disk-child, which main() handles before QTest starts.
 */
#include "core/pagefile/encodingdeclaration.h"
#include "core/pagefile/gb18030.h"
#include "core/pagefile/pagefile.h"
#include "core/pagefile/pagefilemessages.h"
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include "support/foldersnapshot.h"
#include "support/pagefixtures.h"
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A literal's bytes, NULs included.
template <std::size_t N>
QByteArray bytes(const char (&literal)[N])
{
    // N counts the NUL the compiler appends, so N - 1 keeps every byte the literal spells out,
    // embedded NULs included; bytes("a\0b") has size 3, where the const char* constructor would
    // stop after "a".
    return QByteArray(literal, qsizetype(N - 1));
}

// Encodes a decoded page with the very format the decoder chose. On failure it returns a readable
// message instead of bytes, so a QCOMPARE against the original file prints the reason rather than
// just a mismatch.
QByteArray reencoded(const DecodedPage &page)
{
    QByteArray out;
    pagefile::Error error;
    if (!pagefile::encode(page.document, page.format, &out, &error))
        return "encode failed: " + pageFileErrorText(error).toUtf8();
    return out;
}

// Space-separated hex is used as the failure message in loops whose files may hold bytes that do
// not print.
QByteArray hex(QByteArrayView data)
{
    return data.toByteArray().toHex(' ');
}

// Writes as writeFile() does, or the way a replacement across files does: staged beside the
// target, synced, then renamed over it.
bool writeWay(bool staged, const QString &path, QByteArrayView content, pagefile::Error *error)
{
    if (!staged)
        return pagefile::writeFile(path, content, error);
    // The staged path stages the file beside the target, syncs it, then commits it by renaming it
    // over the target.
    pagefile::StagedFile file;
    if (!pagefile::stageFile(path, content, &file, error))
        return false;
    // If either the sync or the commit fails, discardStaged() removes the staged file, and the
    // failure rows then expect the folder to look exactly as it did before.
    if (!pagefile::syncStaged(file, error) || !pagefile::commitStaged(file, error)) {
        pagefile::discardStaged(file);
        return false;
    }
    // Folders are synced only after a successful commit, so that the rename itself is recorded.
    pagefile::syncFolders({file});
    return true;
}

// Masks with 07777 to keep only the permission, setuid, setgid and sticky bits, dropping the
// file-type bits. It returns 0 when stat fails, and writeFile() only compares modes on rows whose
// mode is nonzero.
mode_t modeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Root may write anywhere, so permission rows drop to nobody for the one call they test.
class WithoutRoot
{
public:
    // Only a process whose effective uid is 0 tries to switch. A process that is not root already
    // counts as dropped, because it cannot write through folder permissions anyway.
    WithoutRoot()
    {
        if (::geteuid() == 0)
            m_dropped = ::seteuid(65534) == 0;
        else
            m_dropped = true;
        // The object restores root only when the real uid is also 0, because only then will
        // seteuid(0) be allowed back.
        m_wasRoot = m_dropped && ::getuid() == 0;
    }
    ~WithoutRoot()
    {
        // Aborting here keeps later rows from running silently as the wrong user.
        if (m_wasRoot && ::seteuid(0) != 0)
            qFatal("could not return to root");
    }
    // Callers skip the row when this is false, because as root the permission being tested would
    // not stop the write.
    bool active() const { return m_dropped; }

private:
    bool m_dropped = false;
    bool m_wasRoot = false;
};

// Offsets the write probe was asked about, and the one it refuses.
QList<qint64> g_probedOffsets;
// A negative value is never equal to any offset the probe records here, which all start from 0, so
// outside a guard the probe refuses nothing.
qint64 g_failAt = -1;

// Records every offset the writer asks about and refuses exactly the one equal to g_failAt.
// Returning false at that offset is how a write is made to fail part-way.
bool recordingProbe(qint64 offset)
{
    g_probedOffsets << offset;
    return offset != g_failAt;
}

struct ProbeGuard
{
    // The list is cleared first so it holds only this write's offsets. The destructor uninstalls
    // the probe, so later rows write normally even when a check returns early.
    explicit ProbeGuard(qint64 failAt)
    {
        g_probedOffsets.clear();
        g_failAt = failAt;
        pagefile::setWriteProbe(recordingProbe);
    }
    ~ProbeGuard() { pagefile::setWriteProbe(nullptr); }
};

// One value per way of making a write fail. Each case in writeFailure() builds the disk state for
// one of them.
enum class Failure { TargetIsFolder, FolderMissing, ReadOnlyFolderNewFile, ReadOnlyFolderExistingFile, PartWay, PartWayNewFile, TargetIsPipe, LinkLoop };
// How the written path reaches real/page.html: directly, through one relative link, through two
// absolute links, or through a relative link whose target does not exist yet.
enum class Link { None, Relative, AbsoluteChain, Dangling };

// The old content that every failed write must leave byte for byte as it was.
const QByteArray kOldPage = "<p>old</p>\r\n";

// Runs in a private mount namespace on a tiny tmpfs; prints the verdict for the parent.
int fullDiskChild(const QString &dir)
{
    // The child speaks to the parent only through stdout and its exit code. Exit code 0 means
    // pass, 1 means fail, and 77 makes the parent skip.
    QTextStream out(stdout);
    const QString target = dir + "/page.html";
    pagefile::Error error;
    // The first save must succeed while the tmpfs still has room, so that there is an old page to
    // protect.
    if (!pagefile::writeFile(target, kOldPage, &error)) {
        out << "FAIL: the first save failed: " << pageFileErrorText(error) << Qt::endl;
        return 1;
    }
    QFile filler(dir + "/filler");
    // Returning 77 instead of 1 makes the parent skip rather than fail when the filler cannot even
    // be created.
    if (!filler.open(QIODevice::WriteOnly))
        return 77;
    const QByteArray block(4096, 'x');
    // Writes 4096-byte blocks until a write or a flush comes up short, which leaves the tmpfs
    // full. The loop body is empty on purpose.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();

    // 256 KiB is twice the 128k the parent mounts, so this save cannot fit even on an empty disk.
    if (pagefile::writeFile(target, QByteArray(256 * 1024, 'n'), &error)) {
        out << "FAIL: a save onto a full disk reported success" << Qt::endl;
        return 1;
    }
    QFile page(target);
    if (!page.open(QIODevice::ReadOnly) || page.readAll() != kOldPage) {
        out << "FAIL: the old page did not survive" << Qt::endl;
        return 1;
    }
    // Only the filler and the page may remain. A staging file left behind by the failed save would
    // appear in this sorted list.
    const QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    if (names != QStringList{"filler", "page.html"}) {
        out << "FAIL: left behind " << names.join(' ') << Qt::endl;
        return 1;
    }
    // The save must report why it failed, not only that it failed.
    if (pageFileErrorText(error).isEmpty()) {
        out << "FAIL: no reason given" << Qt::endl;
        return 1;
    }
    // The parent checks that the output starts with this exact text.
    out << "old page intact: " << pageFileErrorText(error) << Qt::endl;
    return 0;
}

} // namespace

// Registering the enums lets QTest use them as data columns.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(Link)

class TestPageFile : public QObject
{
    Q_OBJECT
private slots:
    void declaredCharset_data();
    void declaredCharset();
    void decode_data();
    void decode();
    void everySingleByte_data();
    void everySingleByte();
    void everyBytePair();
    void randomBytes();
    void longRunsOfTwoByteCodes();
    void largeFiles_data();
    void largeFiles();
    void strayBytesInUtf8_data();
    void strayBytesInUtf8();
    void encode_data();
    void encode();
    void encodeErrorPosition_data();
    void encodeErrorPosition();
    void survivesGb18030Save_data();
    void survivesGb18030Save();
    void encodedLength_data();
    void encodedLength();
    void encodedLengthOfEveryBmpCharacter();
    void readFile_data();
    void readFile();
    void writeFile_data();
    void writeFile();
    void writeFailure_data();
    void writeFailure();
    void writeFailureOnFullDisk();
};

// An empty expected charset means no declaration was found. Results come back in lower case, so
// "UTF-8" is expected as "utf-8".
void TestPageFile::declaredCharset_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("charset");

    QTest::newRow("meta charset") << QByteArray("<head><meta charset=\"UTF-8\"></head>") << QByteArray("utf-8");
    QTest::newRow("http-equiv content") << QByteArray("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=GB2312\">")
                                        << QByteArray("gb2312");
    QTest::newRow("unquoted") << QByteArray("<meta charset=big5>") << QByteArray("big5");
    QTest::newRow("spaces and single quotes") << QByteArray("<meta http-equiv='Content-Type' content='text/html;charset = shift_jis'>")
                                              << QByteArray("shift_jis");
    QTest::newRow("self-closing") << QByteArray("<meta/charset=\"euc-kr\"/>") << QByteArray("euc-kr");
    QTest::newRow("editor's template") << QByteArray("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n"
                                                     "<meta name=\"GENERATOR\" content=\"Tavrik\">\r\n")
                                       << QByteArray("gb2312");
    QTest::newRow("meta without charset first") << QByteArray("<meta name=\"GENERATOR\" content=\"x\"><meta charset=utf-8>") << QByteArray("utf-8");
    // Only the first declaration counts, even when a later one names another charset.
    QTest::newRow("first declaration wins") << QByteArray("<meta charset=\"big5\"><meta charset=\"utf-8\">") << QByteArray("big5");
    QTest::newRow("xml declaration") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><html>") << QByteArray("iso-8859-1");
    // A classic ASP CODEPAGE directive is mapped to a name: 65001 gives utf-8, 936 gives gbk and
    // 950 gives big5.
    QTest::newRow("asp codepage utf-8") << QByteArray("<%@ LANGUAGE=\"VBSCRIPT\" CODEPAGE=\"65001\" %>\r\n<html>") << QByteArray("utf-8");
    QTest::newRow("asp codepage 936") << QByteArray("<%@ CodePage = 936 %>") << QByteArray("gbk");
    QTest::newRow("asp codepage 950") << QByteArray("<%@CODEPAGE=950%>") << QByteArray("big5");
    // A codepage with no mapping is passed over, and scanning goes on to the meta tag after it.
    QTest::newRow("asp codepage unknown") << QByteArray("<%@ CODEPAGE=12345 %><meta charset=big5>") << QByteArray("big5");
    QTest::newRow("asp codepage utf-7 ignored") << QByteArray("<%@ CODEPAGE=65000 %>") << QByteArray();
    QTest::newRow("css @charset") << QByteArray("@charset \"UTF-8\";\r\nbody { color: red }") << QByteArray("utf-8");
    // @charset counts only at the very first byte; a single leading space is enough to lose it.
    QTest::newRow("css @charset not at start") << QByteArray(" @charset \"big5\";") << QByteArray();
    // Text inside an HTML comment is skipped, and an unclosed comment hides everything after it.
    QTest::newRow("inside a comment") << QByteArray("<!-- <meta charset=\"big5\"> --><meta charset=\"gb2312\">") << QByteArray("gb2312");
    QTest::newRow("unclosed comment hides the rest") << QByteArray("<!-- <meta charset=\"big5\">") << QByteArray();
    QTest::newRow("charset in body text") << QByteArray("<p>charset=big5</p>") << QByteArray();
    QTest::newRow("meta-like tag name") << QByteArray("<metadata charset=big5>") << QByteArray();
    QTest::newRow("empty value") << QByteArray("<meta charset=\"\">") << QByteArray();
    QTest::newRow("none") << QByteArray("<html><head><title>x</title></head>") << QByteArray();
    // Padding of exactly DeclarationScanBytes spaces puts the whole tag outside the scanned
    // window.
    QTest::newRow("beyond the head") << QByteArray(pagefile::DeclarationScanBytes, ' ') + "<meta charset=big5>" << QByteArray();
    // "<meta charset=big5>" is 19 bytes long. Starting at DeclarationScanBytes - 18, its closing
    // '>' lands at offset DeclarationScanBytes, one byte past the window, so a tag must fit the
    // window whole to count.
    QTest::newRow("cut off by the head's end") << QByteArray(pagefile::DeclarationScanBytes - 18, ' ') + "<meta charset=big5>" << QByteArray();
    QTest::newRow("unclosed at the end of the page") << QByteArray("<meta charset=big5") << QByteArray();
}

void TestPageFile::declaredCharset()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, charset);
    QCOMPARE(pagefile::declaredCharset(page), charset);
}

// "encoding" is the format the decoder detects, "bom" is the UTF-8 byte-order-mark flag, and
// "document" is the text the editor gets, with bytes that do not decode kept as they were.
void TestPageFile::decode_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QByteArray>("document");

    // Fixture files.
    QTest::newRow("crlf") << fixture("crlf.html") << QByteArray("GB18030") << false << QByteArray("<p>a</p>\r\n<p>b</p>\r\n");
    QTest::newRow("lf") << fixture("lf.html") << QByteArray("GB18030") << false << QByteArray("<p>a</p>\n<p>b</p>\n");
    QTest::newRow("lone cr") << fixture("cr.html") << QByteArray("GB18030") << false << QByteArray("<p>a</p>\r<p>b</p>\r");
    QTest::newRow("mixed breaks") << fixture("mixed-breaks.html") << QByteArray("GB18030") << false << QByteArray("a\r\nb\nc\rd\n\re");
    QTest::newRow("utf-8 bom") << fixture("utf8-bom.html") << QByteArray("UTF-8") << true << QByteArray("<p>中文</p>\r\n");
    QTest::newRow("utf-8 chinese") << fixture("utf8-chinese.html") << QByteArray("UTF-8") << false << QByteArray("<p>中文网页</p>\r\n");
    QTest::newRow("ascii declaring utf-8") << fixture("utf8-declared-ascii.html") << QByteArray("UTF-8") << false
                                           << QByteArray("<meta charset=\"utf-8\">\r\n<p>hello</p>\r\n");
    QTest::newRow("gb2312 chinese")
        << fixture("gb2312.html") << QByteArray("GB18030") << false
        << QByteArray("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n"
                      "<title>New Page 1</title>\r\n</head>\r\n\r\n<body>\r\n<p>你好，世界</p>\r\n</body>\r\n</html>\r\n");
    QTest::newRow("gb18030 four-byte") << fixture("gb18030-four-byte.html") << QByteArray("GB18030") << false
                                       << QByteArray("<p>𠀀\u0080€</p>");
    // A lead byte at the very end of the file has no partner, so it stays in the document as a raw
    // byte.
    QTest::newRow("cut-off lead byte") << fixture("cut-off-lead.html") << QByteArray("GB18030") << false << QByteArray("<p>你\xC4");
    QTest::newRow("0x80 and 0xff") << fixture("high-bytes.html") << QByteArray("GB18030") << false << QByteArray("a\x80" "b\xFF" "c中");
    QTest::newRow("nul bytes") << fixture("nul-bytes.html") << QByteArray("GB18030") << false << bytes("a\0b\0中\0");
    QTest::newRow("declared big5") << fixture("big5.html") << QByteArray("big5") << false
                                   << QByteArray("<meta charset=\"big5\">\r\n<p>中文</p>\r\n");
    QTest::newRow("declared shift_jis") << fixture("shift_jis.html") << QByteArray("shift_jis") << false
                                        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n<p>日本</p>");
    QTest::newRow("empty file") << fixture("empty.html") << QByteArray("GB18030") << false << QByteArray("");
    // The whole file, stray byte included, becomes the document unchanged, and the format is still
    // UTF-8.
    QTest::newRow("stray byte in utf-8") << fixture("utf8-stray-byte.html") << QByteArray("UTF-8") << false << fixture("utf8-stray-byte.html");

    // Declarations and their limits.
    QTest::newRow("asp codepage 65001") << QByteArray("<%@ CODEPAGE=65001 %>\r\n<%\r\n%>") << QByteArray("UTF-8") << false
                                        << QByteArray("<%@ CODEPAGE=65001 %>\r\n<%\r\n%>");
    QTest::newRow("asp codepage 936") << QByteArray("<%@ CODEPAGE=936 %>\xD6\xD0") << QByteArray("GB18030") << false
                                      << QByteArray("<%@ CODEPAGE=936 %>中");
    QTest::newRow("gbk declaration means gb18030") << QByteArray("<meta charset=gbk>\xD6\xD0") << QByteArray("GB18030") << false
                                                   << QByteArray("<meta charset=gbk>中");
    // Bytes that read as valid UTF-8 override a page that declares gb2312.
    QTest::newRow("utf-8 bytes beat a gb2312 declaration")
        << QByteArray("<meta charset=gb2312><p>中文</p>") << QByteArray("UTF-8") << false << QByteArray("<meta charset=gb2312><p>中文</p>");
    QTest::newRow("ascii declaring gb2312") << QByteArray("<meta charset=gb2312>") << QByteArray("GB18030") << false
                                            << QByteArray("<meta charset=gb2312>");
    QTest::newRow("ascii declaring big5") << QByteArray("<meta charset=big5>") << QByteArray("big5") << false
                                          << QByteArray("<meta charset=big5>");
    QTest::newRow("declared latin-1") << QByteArray("<meta charset=iso-8859-1>caf\xE9") << QByteArray("iso-8859-1") << false
                                      << QByteArray("<meta charset=iso-8859-1>café");
    // The page declares big5, but the expected format is GB18030, with the trailing lone byte kept
    // raw.
    QTest::newRow("big5 declared, cut-off big5 lead") << QByteArray("<meta charset=big5>\xD6\xD0\xC4") << QByteArray("GB18030") << false
                                                      << QByteArray("<meta charset=big5>中\xC4");
    QTest::newRow("declared windows-1252") << QByteArray("<meta charset=windows-1252>caf\xE9 \x80") << QByteArray("windows-1252") << false
                                           << QByteArray("<meta charset=windows-1252>café €");
    // A page written in ASCII cannot really be UTF-16, so it is read as UTF-8.
    QTest::newRow("utf-16 declared in ascii") << QByteArray("<meta charset=utf-16><p>x</p>") << QByteArray("UTF-8") << false
                                              << QByteArray("<meta charset=utf-16><p>x</p>");
    // Declarations that are not honoured, here EBCDIC and an unknown name, fall back to GB18030
    // just as if nothing were declared.
    QTest::newRow("ebcdic declaration ignored") << QByteArray("<meta charset=ibm037>\xD6\xD0") << QByteArray("GB18030") << false
                                                << QByteArray("<meta charset=ibm037>中");
    QTest::newRow("unknown declaration") << QByteArray("<meta charset=x-no-such>\xD6\xD0") << QByteArray("GB18030") << false
                                         << QByteArray("<meta charset=x-no-such>中");

    // GB18030 by its byte structure.
    QTest::newRow("unassigned four-byte kept raw") << QByteArray("\x84\x31\xA5\x30\xD6\xD0") << QByteArray("GB18030") << false
                                                   << QByteArray("\x84\x31\xA5\x30中");
    QTest::newRow("last four-byte sequences") << QByteArray("\x84\x31\xA4\x39\xE3\x32\x9A\x35\xE3\x32\x9A\x36") << QByteArray("GB18030") << false
                                              << QByteArray("\uFFFF\U0010FFFF\xE3\x32\x9A\x36");
    QTest::newRow("lead byte before a digit") << QByteArray("\xC4" "1\xD6\xD0") << QByteArray("GB18030") << false << QByteArray("\xC4" "1中");
    // The GB18030 byte-order mark becomes U+FEFF at the start of the document rather than a flag.
    // The encode row "gb18030 leading U+FEFF" writes it back the same way.
    QTest::newRow("gb18030 byte-order mark kept") << QByteArray("\x84\x31\x95\x33<p>\xD6\xD0") << QByteArray("GB18030") << false
                                                  << QByteArray("\xEF\xBB\xBF<p>中");
    // A UTF-8 byte-order mark sets UTF-8 and the flag even when the rest is not valid UTF-8. The
    // rest is then kept byte for byte.
    QTest::newRow("utf-8 bom with invalid rest") << QByteArray("\xEF\xBB\xBF\xD6\xD0\xFF") << QByteArray("UTF-8") << true
                                                 << QByteArray("\xD6\xD0\xFF");
    QTest::newRow("bom alone") << QByteArray("\xEF\xBB\xBF") << QByteArray("UTF-8") << true << QByteArray("");
}

// Each row is checked five ways: detected encoding, bom flag, document, exact re-encoding, and
// predicted length. The length leaves out the 3 BOM bytes because encodedLength() counts only the
// document's own bytes.
void TestPageFile::decode()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, encoding);
    QFETCH(bool, bom);
    QFETCH(QByteArray, document);

    const DecodedPage page = pagefile::decode(file);
    QCOMPARE(page.format.encoding, encoding);
    QCOMPARE(page.format.utf8Bom, bom);
    QCOMPARE(page.document, document);
    QCOMPARE(reencoded(page), file);
    QCOMPARE(pagefile::encodedLength(page.document, page.format), file.size() - (bom ? 3 : 0));
}

void TestPageFile::everySingleByte_data()
{
    QTest::addColumn<QByteArray>("file");
    for (int b = 0; b < 256; ++b) {
        const QByteArray file(1, char(b));
        QTest::addRow("byte %02x", b) << file;
    }
}

// Every one of the 256 one-byte files must come out with the default format and decode to exactly
// its own byte.
void TestPageFile::everySingleByte()
{
    QFETCH(QByteArray, file);
    // ASCII decodes to itself; a lone high byte is nothing in GB18030 and stays raw.
    const DecodedPage page = pagefile::decode(file);
    QCOMPARE(page.format, PageFormat());
    QCOMPARE(page.document, file);
    QCOMPARE(reencoded(page), file);
}

// All 65536 two-byte files are tried. The format differs from pair to pair, so only the round trip
// and the length are checked, and the pair's hex is printed on failure.
void TestPageFile::everyBytePair()
{
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const char pair[2] = {char(a), char(b)};
            const QByteArray file(pair, 2);
            const DecodedPage page = pagefile::decode(file);
            QVERIFY2(reencoded(page) == file, hex(file).constData());
            QVERIFY2(pagefile::encodedLength(page.document, page.format) == file.size() - (page.format.utf8Bom ? 3 : 0),
                     hex(file).constData());
        }
    }
}

// Long runs of two-byte codes, every lead with every trail from 80 up (assigned, unassigned and
// those that would not come back), at every alignment: each reads as it does alone.
void TestPageFile::longRunsOfTwoByteCodes()
{
    // Covers leads 0x81 to 0xFE. Shifts 0 to 16 put from 0 to 16 'a' bytes in front, so each pair
    // starts at every alignment a 16-byte block can give.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int shift = 0; shift < 17; ++shift) {
            QByteArray file(shift, 'a');
            QByteArray expected = file;
            // Per lead there are 127 trails. The 8 trails that are multiples of 16 repeat 20 times
            // and the other 119 appear once, so each run holds 279 pairs.
            for (int trail = 0x80; trail <= 0xFE; ++trail) {
                // Runs of twenty of each, so that whole vectors of one code are tried too.
                for (int k = 0; k < (trail % 16 == 0 ? 20 : 1); ++k) {
                    const char pair[2] = {char(lead), char(trail)};
                    bool raw = false;
                    // The expected text is each pair decoded alone and appended, so any state
                    // leaking between neighbouring pairs or across block edges shows up as a
                    // difference.
                    expected += pagefile::detail::decodeGb18030(QByteArrayView(pair, 2), &raw);
                    file += QByteArrayView(pair, 2);
                }
            }
            bool raw = false;
            const QByteArray document = pagefile::detail::decodeGb18030(file, &raw);
            QVERIFY2(document == expected, qPrintable(QStringLiteral("lead %1, shift %2").arg(lead, 0, 16).arg(shift)));
        }
    }
}

void TestPageFile::randomBytes()
{
    // Byte soup leaning towards the bytes that make GB18030 and UTF-8 structures.
    static const QByteArray pieces[] = {
        "\xE4\xBD\xA0", "\xD6\xD0", "\x95\x32\x82\x36", "\x84\x31\xA5\x30", "\xEF\xBB\xBF", "\r\n", "\r", "\n",
        QByteArray(1, '\0'), "\x80", "\xFF", "\xC4", "\xED\xA0\x80", "\xF4\x90", "<meta charset=utf-8>", "<meta charset=big5>",
    };
    // A fixed seed makes every run try the same 4000 files, so a failure found once can be
    // reproduced.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 4000; ++round) {
        QByteArray file;
        // bounded(24) yields 0 to 23 parts, so the empty file is among those tried.
        const int parts = random.bounded(24);
        for (int k = 0; k < parts; ++k) {
            switch (random.bounded(3)) {
            case 0:
                file += char(random.bounded(256));
                break;
            case 1:
                // Digits 0x30 to 0x39 are the second and fourth bytes of GB18030 four-byte
                // sequences, so extra digits make such sequences more likely to appear.
                file += char(random.bounded(0x30, 0x3A));
                break;
            default:
                file += pieces[random.bounded(int(std::size(pieces)))];
            }
        }
        const DecodedPage page = pagefile::decode(file);
        QVERIFY2(reencoded(page) == file, hex(file).constData());
        QVERIFY2(pagefile::encodedLength(page.document, page.format) == file.size() - (page.format.utf8Bom ? 3 : 0),
                 hex(file).constData());
    }
}

// Builds inputs of several megabytes from repeating pieces, with each piece's file bytes paired
// with the document text it must give.
void TestPageFile::largeFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("document");

    struct Piece
    {
        QByteArray file;
        QByteArray document;
    };
    const Piece gbPieces[] = {
        {"<p>", "<p>"}, {"\xD6\xD0\xCE\xC4", "中文"}, {"\x95\x32\x82\x36", "𠀀"}, {"\r\n", "\r\n"}, {"\x80", "\x80"},
        {"abc\n", "abc\n"}, {"\xA2\xE3", "€"}, {"\xC4\xE3\xBA\xC3", "你好"}, {"\r", "\r"},
    };
    QByteArray gbFile;
    QByteArray gbDocument;
    // Pieces are added until the file reaches 4 MiB. The expected document grows from the same
    // pieces in step, so the two always match.
    for (int k = 0; gbFile.size() < 4 * 1024 * 1024; ++k) {
        const Piece &piece = gbPieces[k % std::size(gbPieces)];
        gbFile += piece.file;
        gbDocument += piece.document;
    }
    // A single lead byte at the very end checks that the end of a long buffer still keeps a
    // partial sequence raw.
    gbFile += "\xC4";
    gbDocument += "\xC4";
    QTest::newRow("gb18030 with raw bytes") << gbFile << QByteArray("GB18030") << gbDocument;

    const QByteArray line = "<p>中文 𠀀 text</p>\r\n";
    QByteArray utf8;
    while (utf8.size() < 3 * 1024 * 1024)
        utf8 += line;
    // The BOM is only in the file; the expected document starts straight with the text.
    QTest::newRow("utf-8 with bom") << "\xEF\xBB\xBF" + utf8 << QByteArray("UTF-8") << utf8;

    // Each line holds 33 Han characters for one 0xFF byte, above the 32-to-1 ratio the
    // strayBytesInUtf8 rows require, so the whole file still counts as UTF-8.
    QByteArray stray;
    while (stray.size() < 3 * 1024 * 1024)
        stray += QByteArray("网页制作系统的中文内容网页制作系统的中文内容网页制作系统的中文内容\xFF\r\n");
    QTest::newRow("utf-8 with stray bytes") << stray << QByteArray("UTF-8") << stray;
}

void TestPageFile::largeFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, document);
    const DecodedPage page = pagefile::decode(file);
    QCOMPARE(page.format.encoding, encoding);
    QVERIFY(page.document == document);
    QVERIFY(reencoded(page) == file);
    QCOMPARE(pagefile::encodedLength(page.document, page.format), file.size() - (page.format.utf8Bom ? 3 : 0));
}

// These rows pin the tolerance down: 32 characters per stray byte keep UTF-8, while 31 fall back
// to GB18030. With 2 stray bytes, 64 characters are needed.
void TestPageFile::strayBytesInUtf8_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("encoding");
    const QByteArray han = "中";
    QTest::newRow("32 characters, 1 stray byte") << han.repeated(32) + "\xFF" << QByteArray("UTF-8");
    QTest::newRow("31 characters, 1 stray byte") << han.repeated(31) + "\xFF" << QByteArray("GB18030");
    QTest::newRow("64 characters, 2 stray bytes") << "\xE9" + han.repeated(64) + "\xE9" << QByteArray("UTF-8");
    // A utf-8 declaration lowers the bar, so 4 characters with one stray byte pass as UTF-8 and 3
    // do not.
    QTest::newRow("declared, 4 characters, 1 stray byte") << "<meta charset=utf-8>" + han.repeated(4) + "\xFF" << QByteArray("UTF-8");
    QTest::newRow("declared, 3 characters, 1 stray byte") << "<meta charset=utf-8>" + han.repeated(3) + "\xFF" << QByteArray("GB18030");
    // The same text in GB18030 has plenty of pairs that look like UTF-8 but more that do not.
    QTest::newRow("gb text") << QByteArray("\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xD3\xC3\xD3\xDA\xB2\xE2\xCA\xD4\xB5\xC4\xD6\xD0\xCE\xC4\xB6\xCE\xC2\xE4"
                                           "\xA3\xAC\xB0\xFC\xBA\xAC\xB3\xA3\xD3\xC3\xBA\xBA\xD7\xD6")
                             << QByteArray("GB18030");
}

void TestPageFile::strayBytesInUtf8()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, encoding);
    const DecodedPage page = pagefile::decode(file);
    QCOMPARE(page.format.encoding, encoding);
    QCOMPARE(reencoded(page), file);
}

// An empty "error" means the encode must succeed and produce "file". Otherwise "error" is the
// exact message expected, with a 1-based line number.
void TestPageFile::encode_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");

    QTest::newRow("gb18030 ascii") << QByteArray("<p>a</p>\r\n") << QByteArray("GB18030") << false << QByteArray("<p>a</p>\r\n") << QString();
    QTest::newRow("gb18030 chinese") << QByteArray("你好") << QByteArray("GB18030") << false << QByteArray("\xC4\xE3\xBA\xC3") << QString();
    QTest::newRow("gb18030 lowercase name") << QByteArray("中") << QByteArray("gb18030") << false << QByteArray("\xD6\xD0") << QString();
    QTest::newRow("gb18030 raw bytes written back") << QByteArray("a\x80" "b\xFF" "中") << QByteArray("GB18030") << false
                                                    << QByteArray("a\x80" "b\xFF\xD6\xD0") << QString();
    QTest::newRow("gb18030 cut-off utf-8 kept") << QByteArray("中\xE4\xBD") << QByteArray("GB18030") << false << QByteArray("\xD6\xD0\xE4\xBD")
                                                << QString();
    QTest::newRow("gb18030 surrogate bytes kept") << QByteArray("\xED\xA0\x80") << QByteArray("GB18030") << false
                                                  << QByteArray("\xED\xA0\x80") << QString();
    QTest::newRow("gb18030 nul") << bytes("a\0中\0") << QByteArray("GB18030") << false << bytes("a\0\xD6\xD0\0") << QString();
    QTest::newRow("gb18030 leading U+FEFF") << QByteArray("\xEF\xBB\xBF" "a") << QByteArray("GB18030") << false
                                            << QByteArray("\x84\x31\x95\x33" "a") << QString();
    QTest::newRow("gb18030 U+FEFF after raw byte") << QByteArray("\xFF\xEF\xBB\xBF") << QByteArray("GB18030") << false
                                                   << QByteArray("\xFF\x84\x31\x95\x33") << QString();
    // The bom flag has no effect on a GB18030 save.
    QTest::newRow("gb18030 ignores the bom flag") << QByteArray("a") << QByteArray("GB18030") << true << QByteArray("a") << QString();
    QTest::newRow("utf-8 verbatim") << QByteArray("中\xFF\r\n") << QByteArray("UTF-8") << false << QByteArray("中\xFF\r\n") << QString();
    QTest::newRow("utf-8 with bom") << QByteArray("中") << QByteArray("UTF-8") << true << QByteArray("\xEF\xBB\xBF中") << QString();
    QTest::newRow("utf-8 bom on empty page") << QByteArray() << QByteArray("UTF-8") << true << QByteArray("\xEF\xBB\xBF") << QString();
    QTest::newRow("big5") << QByteArray("中文") << QByteArray("big5") << false << QByteArray("\xA4\xA4\xA4\xE5") << QString();
    QTest::newRow("big5 raw byte") << QByteArray("中\xFF") << QByteArray("big5") << false << QByteArray("\xA4\xA4\xFF") << QString();
    QTest::newRow("shift_jis") << QByteArray("日本") << QByteArray("shift_jis") << false << QByteArray("\x93\xFA\x96\x7B") << QString();
    QTest::newRow("big5 cannot hold é") << QByteArray("<p>\r\n<b>\n中é\r\n𠀀") << QByteArray("big5") << false << QByteArray()
                                        << QStringLiteral("第 3 行有“é”，无法用 big5 编码保存。");
    QTest::newRow("big5 lone cr is a line break") << QByteArray("a\rb\r\n\n中𠀀") << QByteArray("big5") << false << QByteArray()
                                                  << QStringLiteral("第 4 行有“𠀀”，无法用 big5 编码保存。");
    // The raw byte before the LF does not disturb the count, and the error names é rather than €.
    QTest::newRow("big5 after a raw byte") << QByteArray("\xFF\n中€é") << QByteArray("big5") << false << QByteArray()
                                           << QStringLiteral("第 2 行有“é”，无法用 big5 编码保存。");
    // é fits Latin-1 but 中 does not. The save fails instead of writing a substitute character.
    QTest::newRow("latin-1 writes no question mark") << QByteArray("café 中") << QByteArray("iso-8859-1") << false << QByteArray()
                                                     << QStringLiteral("第 1 行有“中”，无法用 iso-8859-1 编码保存。");
    QTest::newRow("unknown encoding") << QByteArray("a") << QByteArray("x-no-such") << false << QByteArray()
                                      << QStringLiteral("不认识的编码“x-no-such”，无法保存。");
}

// The output buffer is preset, so the check shows that a failed encode leaves it untouched.
void TestPageFile::encode()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, encoding);
    QFETCH(bool, bom);
    QFETCH(QByteArray, file);
    QFETCH(QString, error);

    QByteArray out = "untouched";
    pagefile::Error failure;
    const bool ok = pagefile::encode(document, PageFormat{encoding, bom}, &out, &failure);
    QCOMPARE(pageFileErrorText(failure), error);
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(out, ok ? file : QByteArray("untouched"));
}

// The codec says what failed and where; the words are the caller's.
void TestPageFile::encodeErrorPosition_data()
{
    // These rows test the structured error itself, with no message text: kind, 1-based line, byte
    // offset in the document, the offending character, and the encoding.
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<pagefile::Error::Kind>("kind");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QString>("character");

    using Kind = pagefile::Error::Kind;
    QTest::newRow("fits") << QByteArray("中") << QByteArray("big5") << Kind::None << qint64(0) << qint64(-1) << QString();
    // The offset is 12 because "<p>\r\n" is 5 bytes, "<b>\n" is 4 more, and 中 is 3, so é begins at
    // byte 12.
    QTest::newRow("third line") << QByteArray("<p>\r\n<b>\n中é") << QByteArray("big5") << Kind::Unrepresentable << qint64(3)
                                << qint64(12) << QStringLiteral("é");
    QTest::newRow("after raw bytes") << QByteArray("\xFF\xFE\r𠀀") << QByteArray("big5") << Kind::Unrepresentable << qint64(2)
                                     << qint64(3) << QStringLiteral("𠀀");
    // With no character to blame, line stays 0, offset stays -1 and the character stays empty, as
    // in the row that fits.
    QTest::newRow("unknown encoding") << QByteArray("a") << QByteArray("x-no-such") << Kind::UnknownEncoding << qint64(0)
                                      << qint64(-1) << QString();
}

void TestPageFile::encodeErrorPosition()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, encoding);
    QFETCH(pagefile::Error::Kind, kind);
    QFETCH(qint64, line);
    QFETCH(qint64, offset);
    QFETCH(QString, character);

    QByteArray out;
    pagefile::Error error;
    QCOMPARE(pagefile::encode(document, PageFormat{encoding, false}, &out, &error), kind == pagefile::Error::Kind::None);
    QCOMPARE(error.kind, kind);
    QCOMPARE(error.line, line);
    QCOMPARE(error.offset, offset);
    QCOMPARE(error.character, character);
    // The encoding field is only checked on failure, since a row that fits says nothing about it.
    if (kind != pagefile::Error::Kind::None)
        QCOMPARE(error.encoding, encoding);
}

// Each row pairs a character with the bytes the default format must write for it, and reading
// those bytes must give the character back.
void TestPageFile::survivesGb18030Save_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("euro sign") << QByteArray("€") << QByteArray("\xA2\xE3");
    QTest::newRow("supplementary ideograph") << QByteArray("𠀀") << QByteArray("\x95\x32\x82\x36");
    QTest::newRow("extension A ideograph") << QByteArray("䶮") << QByteArray("\xFE\x9F");
    QTest::newRow("U+0080") << QByteArray("\u0080") << QByteArray("\x81\x30\x81\x30");
    QTest::newRow("U+FFFF") << QByteArray("\uFFFF") << QByteArray("\x84\x31\xA4\x39");
    QTest::newRow("private use U+E5E5") << QByteArray("\uE5E5") << QByteArray("\xA3\xA0");
    QTest::newRow("latin letter") << QByteArray("é") << QByteArray("\xA8\xA6");
    QTest::newRow("mixed with markup") << QByteArray("<p>€𠀀</p>") << QByteArray("<p>\xA2\xE3\x95\x32\x82\x36</p>");
}

void TestPageFile::survivesGb18030Save()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, file);
    QByteArray out;
    pagefile::Error error;
    QVERIFY(pagefile::encode(document, PageFormat(), &out, &error));
    QCOMPARE(out, file);
    const DecodedPage page = pagefile::decode(file);
    // Decoding the saved bytes must detect the same default format again, or a second save would
    // use another encoding.
    QCOMPARE(page.format, PageFormat());
    QCOMPARE(page.document, document);
}

// Every document is listed once and added for both GB18030 and UTF-8. The invalid ones are raw
// bytes, cut-off, surrogate, overlong and out-of-range sequences, whose length must be counted the
// way the encoder writes them.
void TestPageFile::encodedLength_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("encoding");

    const char *const documents[][2] = {
        {"empty", ""},
        {"ascii and breaks", "<p>a</p>\r\n\r\n"},
        {"gb2312 chinese", "你好，世界"},
        {"outside gb2312", "€𠀀䶮é"},
        {"two-byte utf-8 range", "\u0080\u00A4\u00E9\u07FF"},
        {"bmp edges", "\uE5E5\uFEFF\uFFFF\uFFFD"},
        {"leading U+FEFF", "\xEF\xBB\xBF" "a"},
        {"raw bytes", "\x80\xFF\xC4"},
        {"cut-off character", "a\xE4\xBD"},
        {"surrogate bytes", "\xED\xA0\x80"},
        {"overlong", "\xC0\xAF\xE0\x80\xAF"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"long ascii runs", "abcdefghij你好abcdefgh\xFF" "abcdefghijklmnop𠀀qrstuvwx"},
    };
    for (const char *encoding : {"GB18030", "UTF-8"}) {
        for (const auto &row : documents)
            QTest::addRow("%s %s", encoding, row[0]) << QByteArray(row[1]) << QByteArray(encoding);
    }
    QTest::newRow("GB18030 nul") << bytes("a\0\0中") << QByteArray("GB18030");
    QTest::newRow("big5 chinese") << QByteArray("中文abc") << QByteArray("big5");
    QTest::newRow("big5 raw bytes") << QByteArray("中\x80\xFF") << QByteArray("big5");
    QTest::newRow("shift_jis") << QByteArray("日本") << QByteArray("shift_jis");
}

void TestPageFile::encodedLength()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, encoding);
    // The bom flag is always set. For UTF-8 the 3 BOM bytes are subtracted below, and GB18030,
    // big5 and shift_jis ignore the flag.
    const PageFormat format{encoding, true};
    QByteArray file;
    pagefile::Error error;
    QVERIFY2(pagefile::encode(document, format, &file, &error), qPrintable(pageFileErrorText(error)));
    const qint64 bom = format.isUtf8() ? 3 : 0;
    QCOMPARE(pagefile::encodedLength(document, format), file.size() - bom);
}

// Surrogates cannot stand alone in a QString, so 65536 - 2048 = 63488 characters, U+0000 included,
// are encoded in one document.
void TestPageFile::encodedLengthOfEveryBmpCharacter()
{
    QString all;
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
        if (cp < 0xD800 || cp > 0xDFFF)
            all.append(QChar(char16_t(cp)));
    }
    const QByteArray document = all.toUtf8();
    QByteArray file;
    pagefile::Error error;
    QVERIFY(pagefile::encode(document, PageFormat(), &file, &error));
    QCOMPARE(pagefile::encodedLength(document, PageFormat()), file.size());
    // Every character also reads back as itself.
    const DecodedPage page = pagefile::decode(file);
    QCOMPARE(page.format, PageFormat());
    QVERIFY(page.document == document);
}

// "kind" names the filesystem object made at page.html. "missing" makes nothing at all.
void TestPageFile::readFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::newRow("bytes as they are") << "file" << bytes("a\0\r\n\xFF\r") << true;
    QTest::newRow("empty file") << "file" << QByteArray() << true;
    QTest::newRow("missing file") << "missing" << QByteArray() << false;
    QTest::newRow("folder") << "folder" << QByteArray() << false;
    QTest::newRow("pipe") << "pipe" << QByteArray() << false;
}

void TestPageFile::readFile()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("page.html");
    if (kind == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    } else if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("page.html"));
    } else if (kind == "pipe") {
        // The row expects readFile() to return false for a FIFO. Opening a FIFO only for reading
        // would wait for a writer.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    }
    // The preset buffer shows that a failed read leaves the output alone. The error text must be
    // empty exactly when the read succeeds.
    QByteArray read = "untouched";
    pagefile::Error error;
    QCOMPARE(pagefile::readFile(path, &read, &error), ok);
    QCOMPARE(read, ok ? content : QByteArray("untouched"));
    QCOMPARE(pageFileErrorText(error).isEmpty(), ok);
}

void TestPageFile::writeFile_data()
{
    QTest::addColumn<QByteArray>("existing"); // null: no file yet
    QTest::addColumn<int>("permissions");     // 0: as created
    QTest::addColumn<Link>("link");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("staged");

    const QByteArray page = "<%\r\n\r\n%>";
    // The lambda appends ", staged" on the second pass, so both passes make unique row names from
    // the same list.
    for (const bool staged : {false, true}) {
        const auto row = [staged](const char *name) -> QTestData & { return QTest::addRow("%s%s", name, staged ? ", staged" : ""); };
        row("new file") << QByteArray() << 0 << Link::None << page << staged;
        row("shorter than the old file") << QByteArray("0123456789abcdef0123456789") << 0 << Link::None << QByteArray("short") << staged;
        row("empty page") << kOldPage << 0 << Link::None << QByteArray("") << staged;
        row("bytes as they are") << kOldPage << 0 << Link::None << bytes("\xEF\xBB\xBF\0\r\n\xFF") << staged;
        // Three whole blocks plus 7 bytes, so the last block is a partial one.
        row("several write blocks") << kOldPage << 0 << Link::None << QByteArray(3 * pagefile::kWriteBlockSize + 7, 'p') << staged;
        row("keeps 0600") << kOldPage << 0600 << Link::None << page << staged;
        row("keeps 0755") << kOldPage << 0755 << Link::None << page << staged;
        row("through a relative link") << kOldPage << 0640 << Link::Relative << page << staged;
        row("through a chain of absolute links") << kOldPage << 0 << Link::AbsoluteChain << page << staged;
        // The link exists but real/page.html does not, so writing through the link must create the
        // file and leave the link in place.
        row("through a dangling link") << QByteArray() << 0 << Link::Dangling << page << staged;
    }
}

void TestPageFile::writeFile()
{
    QFETCH(QByteArray, existing);
    QFETCH(int, permissions);
    QFETCH(Link, link);
    QFETCH(QByteArray, content);
    QFETCH(bool, staged);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("real"));
    const QString target = dir.filePath("real/page.html");
    // A null array means create nothing, which is different from the empty "" used as content in
    // the "empty page" row.
    if (!existing.isNull()) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(existing);
    }
    if (permissions)
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(permissions)), 0);

    QString path = target;
    QString linkTarget;
    switch (link) {
    case Link::None:
        break;
    // Relative and dangling links are built the same way; they differ only in whether
    // real/page.html was written first.
    case Link::Relative:
    case Link::Dangling:
        path = dir.filePath("link.html");
        linkTarget = "real/page.html";
        QVERIFY(QFile::link(linkTarget, path));
        break;
    case Link::AbsoluteChain:
        // second.html points to first.html, which points to the target, and both links hold
        // absolute paths.
        QVERIFY(QFile::link(target, dir.filePath("first.html")));
        path = dir.filePath("second.html");
        linkTarget = dir.filePath("first.html");
        QVERIFY(QFile::link(linkTarget, path));
        break;
    }

    pagefile::Error error;
    QVERIFY2(writeWay(staged, path, content, &error), qPrintable(pageFileErrorText(error)));
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), content);
    if (permissions)
        QCOMPARE(int(modeOf(target)), permissions);
    if (link != Link::None) {
        const QFileInfo info(path);
        QVERIFY(info.isSymLink());
        // The expected value is the link's own text, made absolute against the link's folder, so
        // it fails if the write replaced the link with a file or pointed it elsewhere.
        QCOMPARE(QFile::symLinkTarget(path), QFileInfo(QFileInfo(path).dir(), linkTarget).absoluteFilePath());
    }
    // Nothing but the page is left in its folder.
    QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"page.html"});
}

void TestPageFile::writeFailure_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<bool>("staged");
    for (const bool staged : {false, true}) {
        const auto row = [staged](const char *name) -> QTestData & { return QTest::addRow("%s%s", name, staged ? ", staged" : ""); };
        row("target is a folder") << Failure::TargetIsFolder << staged;
        row("folder does not exist") << Failure::FolderMissing << staged;
        row("read-only folder, new file") << Failure::ReadOnlyFolderNewFile << staged;
        row("read-only folder, writable old file") << Failure::ReadOnlyFolderExistingFile << staged;
        row("fails part-way") << Failure::PartWay << staged;
        row("fails part-way, new file") << Failure::PartWayNewFile << staged;
        row("target is a pipe") << Failure::TargetIsPipe << staged;
        row("link loop") << Failure::LinkLoop << staged;
    }
}

void TestPageFile::writeFailure()
{
    QFETCH(Failure, failure);
    QFETCH(bool, staged);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // QTemporaryDir creates an owner-only folder. 0755 lets the dropped user reach locked/ inside
    // it.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString root = dir.path();
    // Lets the temporary folder be removed whatever the row did to it.
    const auto unlock = qScopeGuard([&] { ::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0755); });
    const auto writeOld = [&](const QString &path, mode_t mode) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kOldPage);
        file.close();
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
    };

    QString path = dir.filePath("page.html");
    switch (failure) {
    case Failure::TargetIsFolder:
        QVERIFY(QDir(root).mkdir("page.html"));
        // A file inside makes the folder non-empty, so the snapshot would notice if the folder
        // were removed or replaced.
        writeOld(dir.filePath("page.html/inside.html"), 0644);
        break;
    case Failure::FolderMissing:
        path = dir.filePath("missing/page.html");
        break;
    case Failure::ReadOnlyFolderNewFile:
    case Failure::ReadOnlyFolderExistingFile:
        QVERIFY(QDir(root).mkdir("locked"));
        path = dir.filePath("locked/page.html");
        if (failure == Failure::ReadOnlyFolderExistingFile)
            writeOld(path, 0666);
        // The folder is locked only after setup, because writeOld needs it writable.
        QCOMPARE(::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0555), 0);
        break;
    case Failure::PartWay:
        writeOld(path, 0640);
        break;
    case Failure::PartWayNewFile:
        break;
    case Failure::TargetIsPipe:
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        break;
    case Failure::LinkLoop:
        // a.html and b.html point at each other, so resolving either one never ends.
        QVERIFY(QFile::link("b.html", dir.filePath("a.html")));
        QVERIFY(QFile::link("a.html", dir.filePath("b.html")));
        path = dir.filePath("a.html");
        break;
    }

    const QStringList before = folderSnapshot(root);
    // The content is three blocks plus 100 bytes, so a probe refusing at two blocks fires well
    // before the end.
    const QByteArray content(3 * pagefile::kWriteBlockSize + 100, 'n');
    pagefile::Error error;
    bool ok = true;
    const bool partWay = failure == Failure::PartWay || failure == Failure::PartWayNewFile;
    if (failure == Failure::ReadOnlyFolderNewFile || failure == Failure::ReadOnlyFolderExistingFile) {
        // The lower uid lasts only for this block. The destructor restores root before the
        // snapshot is taken again.
        const WithoutRoot nobody;
        if (!nobody.active())
            QSKIP("cannot leave root to test folder permissions");
        ok = writeWay(staged, path, content, &error);
    } else if (partWay) {
        // The probe is asked about offsets 0, then one block, then two blocks, and refuses the
        // third.
        const ProbeGuard probe(2 * pagefile::kWriteBlockSize);
        ok = writeWay(staged, path, content, &error);
    } else {
        ok = writeWay(staged, path, content, &error);
    }
    QVERIFY(!ok);
    QVERIFY(!pageFileErrorText(error).isEmpty());
    if (partWay)
        QCOMPARE(g_probedOffsets, (QList<qint64>{0, pagefile::kWriteBlockSize, 2 * pagefile::kWriteBlockSize}));
    QCOMPARE(folderSnapshot(root), before);
}

void TestPageFile::writeFailureOnFullDisk()
{
    if (QStandardPaths::findExecutable("unshare").isEmpty())
        QSKIP("unshare is not available");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString disk = dir.filePath("disk");
    QVERIFY(QDir(dir.path()).mkdir("disk"));
    QProcess child;
    // unshare -m with private propagation keeps the tmpfs mount out of the parent's view. "sh"
    // fills $0, so the disk folder is $1 and this binary is $2. The script mounts a 128k tmpfs on
    // $1, or exits 77 if it cannot.
    child.start("unshare", {"-m", "--propagation", "private", "sh", "-c",
                            "mount -t tmpfs -o size=128k zantry-test \"$1\" || exit 77; exec \"$2\" --full-disk-child \"$1\"", "sh",
                            disk, QCoreApplication::applicationFilePath()});
    // Two minutes is allowed before the wait gives up.
    QVERIFY(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
    // Exit code 77, or an error printed by unshare itself such as lacking rights for a new
    // namespace, means the setup is missing here, so the row skips rather than fails.
    if (child.exitCode() == 77 || err.startsWith("unshare:"))
        QSKIP(qPrintable("no private tmpfs here: " + err));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out + err));
    QVERIFY2(out.startsWith("old page intact"), qPrintable(out));
}

int main(int argc, char **argv)
{
    // The child is dispatched before any application object or QTest exists, and only for exactly
    // this argument and one path.
    if (argc == 3 && qstrcmp(argv[1], "--full-disk-child") == 0)
        return fullDiskChild(QString::fromLocal8Bit(argv[2]));
    QGuiApplication app(argc, argv);
    TestPageFile test;
    // Sets this file's folder as QTest's source path for the lookups that depend on it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pagefile.moc"
