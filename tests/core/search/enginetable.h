/*
 * Shared data tables for the search engine's tests: two pairs of inline functions, each pair
 * declaring QTest columns and then adding rows. A test's _data slot has to call the columns
 * function before the matching rows function, because QTest binds each row's values to columns by
 * position. Match rows give a byte page, a pattern, a Flag mask and the expected matches as
 * "from-to" byte offsets with an exclusive end. Replacement rows give the exact page bytes after
 * every match is replaced, plus the number of replacements. Offsets count bytes of the UTF-8 page,
 * so each Chinese character widens a span by three.
 */
#pragma once
// The search engine's table, shared by the find bar's tests and the engine's own: which pieces of
// a page match under each option, and the exact bytes after a replacement.
#include <QByteArray>
#include <QStringList>
#include <QtTest>

namespace enginetable {

// Each flag is its own bit, so rows can combine them as Word | Regex. Rows cast to int because the
// flags column is declared int.
enum Flag { Plain = 0, Case = 1, Word = 2, Regex = 4 };

// Columns: page (QByteArray), pattern (QString), flags (int), expected (QStringList of "from-to").
inline void addMatchColumns()
{
    // The order of these columns is the order in which each row's << values are read.
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("expected");
}

inline void addMatchRows()
{
    // Without Case all three spellings match. With Case, only the all-lowercase one at 8-11 does.
    QTest::newRow("case ignored") << QByteArray("Abc aBC abc") << "abc" << int(Plain) << QStringList{"0-3", "4-7", "8-11"};
    QTest::newRow("case kept") << QByteArray("Abc aBC abc") << "abc" << int(Case) << QStringList{"8-11"};
    // Matches never overlap: after 0-2 the scan resumes at 2, so the fifth 'a' is left unmatched.
    QTest::newRow("overlapping are taken front to back") << QByteArray("aaaaa") << "aa" << int(Plain) << QStringList{"0-2", "2-4"};
    // "cats" fails because 's' follows it and "_cat" fails because the underscore counts as a word
    // character. "cat." passes, giving 0-3 and 14-17.
    QTest::newRow("whole word") << QByteArray("cat cats _cat cat.") << "cat" << int(Word) << QStringList{"0-3", "14-17"};
    // The test looks at the neighbouring characters rather than at a regex boundary. "a." at 0 is
    // rejected because 'b' follows, even though '.' and 'b' form a word boundary.
    QTest::newRow("whole word, pattern ends in a non-word") << QByteArray("a.b a. a.") << "a." << int(Word) << QStringList{"4-6", "7-9"};
    // Chinese characters count as word characters, so the "中文" inside "中文字" is rejected. The
    // accepted one spans six bytes.
    QTest::newRow("whole word, Chinese letters are word") << QByteArray("中文 中文字") << "中文" << int(Word) << QStringList{"0-6"};
    QTest::newRow("whole word regex") << QByteArray("cat cats") << "c.t" << int(Word | Regex) << QStringList{"0-3"};
    QTest::newRow("Chinese") << QByteArray("网页中文网页") << "网页" << int(Plain) << QStringList{"0-6", "12-18"};
    // A class matches one whole character, so the span covers all three bytes, 1-4.
    QTest::newRow("Chinese regex class") << QByteArray("a中b") << "[中]" << int(Regex) << QStringList{"1-4"};
    // "Ä" takes two bytes, so the first match ends at 6 and the second starts after the space at
    // 7.
    QTest::newRow("non-ASCII case ignored") << QByteArray("Ärger ärger") << "ärger" << int(Plain) << QStringList{"0-6", "7-13"};
    QTest::newRow("regex groups") << QByteArray("<b>x</b>") << "<(/?)b>" << int(Regex) << QStringList{"0-3", "4-8"};
    // "$" matches before the CR of a CR LF, never between CR and LF, and also at the very end: 2,
    // 6 and 8.
    QTest::newRow("dollar before CR LF") << QByteArray("ab\r\ncd\r\n") << "$" << int(Regex) << QStringList{"2-2", "6-6", "8-8"};
    // "^" matches after the CR LF at 1-2 and after the lone CR at 4, which gives 3 and 5.
    QTest::newRow("caret after CR LF and CR") << QByteArray("a\r\nb\rc") << "^" << int(Regex) << QStringList{"0-0", "3-3", "5-5"};
    QTest::newRow("word end before CR LF") << QByteArray("ab\r\ncd") << "\\w+$" << int(Regex) << QStringList{"0-2", "4-6"};
    QTest::newRow("dot leaves line breaks") << QByteArray("a\r\nb") << "." << int(Regex) << QStringList{"0-1", "3-4"};
    // The page keeps its CR LF, so "\r?\n" is what lets one pattern cover both "a\r\nb" (0-4) and
    // "a\nb" (5-8).
    QTest::newRow("across CR LF") << QByteArray("a\r\nb a\nb") << "a\\r?\\nb" << int(Regex) << QStringList{"0-4", "5-8"};
    QTest::newRow("literal across CR LF") << QByteArray("x\r\ny") << "\r\n" << int(Plain) << QStringList{"1-3"};
    // After the empty match at 0 the scan steps one character. An empty match may sit where a
    // non-empty one ended, as 3-3 right after 1-3.
    QTest::newRow("zero length x*") << QByteArray("axxb") << "x*" << int(Regex) << QStringList{"0-0", "1-3", "3-3", "4-4"};
    QTest::newRow("zero length word boundary") << QByteArray("ab cd") << "\\b" << int(Regex) << QStringList{"0-0", "2-2", "3-3", "5-5"};
    // After an empty match the scan steps a whole three-byte character, so empty matches land only
    // at 0, 3 and 6.
    QTest::newRow("zero length over Chinese") << QByteArray("中文") << "x*" << int(Regex) << QStringList{"0-0", "3-3", "6-6"};
    // A byte that does not decode counts as one character, so "." matches it.
    QTest::newRow("raw byte is one character") << QByteArray("a\xFF" "b") << "a.b" << int(Regex) << QStringList{"0-3"};
    // Undecodable bytes are not word characters, so "cat" between them is a whole word.
    QTest::newRow("raw byte is not a word") << QByteArray("\xE4" "cat\x80") << "cat" << int(Word) << QStringList{"1-4"};
    // The lone first byte is a one-byte character of its own, and the whole character after it
    // still matches at 1-4.
    QTest::newRow("raw lead before a whole character") << QByteArray("\xE4\xE4\xB8\xAD") << "中" << int(Plain) << QStringList{"1-4"};
    QTest::newRow("raw lead before a character, regex") << QByteArray("\xE4\xE4\xB8\xAD") << "中" << int(Regex) << QStringList{"1-4"};
    // A truncated sequence never matches the full character, so this row expects no match.
    QTest::newRow("cut-off character is no match") << QByteArray("\xE4\xB8" "a") << "中" << int(Plain) << QStringList{};
    // The emoji takes four bytes, so 'a' sits at 4-5.
    QTest::newRow("four-byte characters") << QByteArray("😀a😀") << "a" << int(Regex) << QStringList{"4-5"};
    // Passing the length 5 keeps the embedded NUL bytes, which a plain C string would cut off.
    QTest::newRow("NUL bytes") << QByteArray("a\0b\0a", 5) << "a" << int(Plain) << QStringList{"0-1", "4-5"};
    // Plain mode treats '.' and '(' literally and still folds case beyond ASCII. Ä takes bytes
    // 2-4, so the matches are 2-6 and 8-12.
    QTest::newRow("plain with regex characters, case beyond ASCII") << QByteArray("x Ä.(b ä.(B") << "ä.(" << int(Plain) << QStringList{"2-6", "8-12"};
    // Without Case, the back-reference to the captured "P" also accepts "p". The match is 3 + 6 +
    // 4 bytes, giving 0-13.
    QTest::newRow("Chinese regex with groups and case") << QByteArray("<P>中文</p>") << "<(p)>(\\S+)</\\1>" << int(Regex) << QStringList{"0-13"};
    QTest::newRow("raw byte in a negated class") << QByteArray("a\xFF" "b") << "[^ab]" << int(Regex) << QStringList{"1-2"};
    QTest::newRow("raw bytes never match a word") << QByteArray("\xFF\xFE") << "\\w" << int(Regex) << QStringList{};
    // The lookbehind may inspect the 'a' that lies before the match, yet each reported span covers
    // only the 'b'.
    QTest::newRow("lookbehind sees text before the start") << QByteArray("ab ab") << "(?<=a)b" << int(Regex) << QStringList{"1-2", "4-5"};
    // An empty pattern gives no match, unlike "x*", which matches the empty string.
    QTest::newRow("empty pattern finds nothing") << QByteArray("abc") << "" << int(Regex) << QStringList{};
}

// Columns: page, pattern, flags, replacement (QString), expected (QByteArray), count (qint64).
inline void addReplacementColumns()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QByteArray>("expected");
    // QTest checks each value's type against its column, so rows must pass qint64(...) and not a
    // plain int.
    QTest::addColumn<qint64>("count");
}

inline void addReplacementRows()
{
    // Plain mode ignores case, so "Cat" is replaced too.
    QTest::newRow("plain") << QByteArray("a cat, a Cat") << "cat" << int(Plain) << "dog" << QByteArray("a dog, a dog") << qint64(2);
    // Without the regex flag, backslashes in the replacement are copied as typed.
    QTest::newRow("plain keeps backslashes") << QByteArray("x") << "x" << int(Plain) << "\\1\\n" << QByteArray("\\1\\n") << qint64(1);
    QTest::newRow("groups swapped") << QByteArray("ab=cd;") << "(\\w+)=(\\w+)" << int(Regex) << "\\2=\\1" << QByteArray("cd=ab;") << qint64(1);
    // \0 is the whole match and the group that did not take part gives nothing, so "a" becomes
    // "[a]" and "b" stays.
    QTest::newRow("whole match and missing group") << QByteArray("ab") << "a(x)?" << int(Regex) << "[\\0\\1]" << QByteArray("[a]b") << qint64(1);
    QTest::newRow("escapes") << QByteArray("a,b") << "," << int(Regex) << "\\n\\t\\\\" << QByteArray("a\n\t\\b") << qint64(1);
    QTest::newRow("other backslashes stay") << QByteArray("a") << "a" << int(Regex) << "\\q" << QByteArray("\\q") << qint64(1);
    QTest::newRow("tags") << QByteArray("<B>x</B>") << "<(/?)B>" << int(Regex | Case) << "<\\1strong>" << QByteArray("<strong>x</strong>") << qint64(2);
    // These are the matches from the "zero length x*" match row. Trace: "-" at 0, 'a', "-" for
    // "xx", "-" at 3, 'b', "-" at 4, giving "-a--b-".
    QTest::newRow("zero length x*") << QByteArray("axxb") << "x*" << int(Regex) << "-" << QByteArray("-a--b-") << qint64(4);
    // "$" matches before each CR LF and at the end, three times.
    QTest::newRow("line ends in CR LF page") << QByteArray("a\r\nb\r\n") << "$" << int(Regex) << ";" << QByteArray("a;\r\nb;\r\n;") << qint64(3);
    QTest::newRow("line starts") << QByteArray("a\r\nb\nc") << "^" << int(Regex) << "> " << QByteArray("> a\r\n> b\n> c") << qint64(3);
    QTest::newRow("joins CR LF lines") << QByteArray("a\r\nb\r\nc") << "\\r\\n" << int(Regex) << " " << QByteArray("a b c") << qint64(2);
    QTest::newRow("Chinese") << QByteArray("网页，网页。") << "网页" << int(Plain) << "主页" << QByteArray("主页，主页。") << qint64(2);
    QTest::newRow("Chinese groups") << QByteArray("中文网") << "(中)(文)" << int(Regex) << "\\2\\1" << QByteArray("文中网") << qint64(1);
    // Undecodable bytes outside the matches come back byte for byte, including the cut-off
    // sequence at the end.
    QTest::newRow("raw bytes around matches stay") << QByteArray("\xFF" "a\x80" "a\xE4\xB8") << "a" << int(Plain) << "b" << QByteArray("\xFF" "b\x80" "b\xE4\xB8") << qint64(2);
    QTest::newRow("raw byte inside a match is replaced") << QByteArray("<\xFF>") << "<.>" << int(Regex) << "[]" << QByteArray("[]") << qint64(1);
    // A group that captured an undecodable byte writes that same byte back.
    QTest::newRow("raw byte kept through a group") << QByteArray("<\xFF>") << "<(.)>" << int(Regex) << "\\1\\1" << QByteArray("\xFF\xFF") << qint64(1);
    // The page holds four characters, counting the three-byte one and the undecodable byte, so
    // there are four replacements.
    QTest::newRow("every character") << QByteArray("a中\xFF" "b") << "." << int(Regex) << "x" << QByteArray("xxxx") << qint64(4);
    // Regex mode also ignores case unless Case is set, so both "-B" and "-b" match.
    QTest::newRow("regex of plain characters") << QByteArray("a-B-b") << "-b" << int(Regex) << "[\\0]" << QByteArray("a[-B][-b]") << qint64(2);
    QTest::newRow("no match leaves the page") << QByteArray("abc") << "z" << int(Plain) << "y" << QByteArray("abc") << qint64(0);
    QTest::newRow("replacement empty") << QByteArray("a b c") << " " << int(Plain) << "" << QByteArray("abc") << qint64(2);
}

} // namespace enginetable
