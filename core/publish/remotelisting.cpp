/*
 * Turns the raw bytes of a server's folder listing into RemoteEntry values. parseListing splits
 * them into lines and offers each line to three readers in turn: MLSD, then Unix ls -l, then DOS.
 * It keeps the first reader that accepts the line and drops the dot entries. Each reader finds its
 * columns with tokens(), cuts the name from the raw line by offset so inner spaces survive, and
 * decodes it in the site's encoding. Stamps come out as digits, year first.
 */
#include "core/publish/remotelisting.h"
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

using Encoding = ServerSettings::NameEncoding;

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// Whitespace-separated tokens with where each starts, so the name keeps its own spaces.
struct Token
{
    QByteArrayView text;
    qsizetype start;
};

// Stops after `max` tokens so the tail of the line, usually the name, is not split further; the
// offsets still point into the full line.
QList<Token> tokens(QByteArrayView line, int max)
{
    QList<Token> out;
    qsizetype i = 0;
    while (i < line.size() && out.size() < max) {
        while (i < line.size() && isSpace(line[i]))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && !isSpace(line[i]))
            ++i;
        if (i > start)
            out.append({line.sliced(start, i - start), start});
    }
    return out;
}

// Answers 1 to 12 for a three-letter English month abbreviation in any case, 0 for anything else.
int monthOf(QByteArrayView text)
{
    static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (text.size() != 3)
        return 0;
    const QByteArray lower = text.toByteArray().toLower();
    for (int m = 0; m < 12; ++m) {
        if (lower == months[m])
            return m + 1;
    }
    return 0;
}

bool parseUnix(QByteArrayView line, Encoding encoding, QDate today, RemoteEntry *entry)
{
    const char kind = line.isEmpty() ? 0 : line[0];
    if (kind != '-' && kind != 'd' && kind != 'l')
        return false;
    const QList<Token> t = tokens(line, 12);
    // The month finds the date, whatever owner and group columns the server shows.
    for (qsizetype m = 2; m + 2 < t.size(); ++m) {
        const int month = monthOf(t[m].text);
        if (!month)
            continue;
        bool ok = false;
        const qint64 size = t[m - 1].text.toLongLong(&ok);
        const int day = t[m + 1].text.toInt();
        if (!ok || day < 1 || day > 31)
            continue;
        const QByteArrayView timeOrYear = t[m + 2].text;
        QString stamp;
        if (timeOrYear.contains(':')) {
            const int hour = timeOrYear.first(timeOrYear.indexOf(':')).toInt();
            const int minute = timeOrYear.sliced(timeOrYear.indexOf(':') + 1).toInt();
            // A time instead of a year means the current year, unless that puts the date more than
            // a day ahead of `today`: a March entry listed in January is last year's.
            QDate date(today.year(), month, day);
            if (date > today.addDays(1))
                date = date.addYears(-1);
            // Gives twelve digits with hour and minute, while the year form below gives only
            // eight; sameStamp copes by comparing the common prefix.
            stamp = date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
        } else {
            const int year = timeOrYear.toInt();
            stamp = QDate(year, month, day).toString(QStringLiteral("yyyyMMdd"));
        }
        qsizetype nameStart = t[m + 2].start + timeOrYear.size();
        if (nameStart < line.size() && isSpace(line[nameStart]))
            ++nameStart; // exactly one separator: a name may begin with a space
        QByteArrayView name = line.sliced(nameStart);
        if (kind == 'l') {
            const qsizetype arrow = name.indexOf(" -> ");
            if (arrow >= 0)
                name = name.first(arrow);
        }
        if (name.isEmpty())
            return false;
        entry->name = decodeRemoteName(name, encoding);
        entry->isFolder = kind == 'd';
        entry->size = entry->isFolder ? -1 : size;
        entry->stamp = stamp;
        return true;
    }
    return false;
}

bool parseDos(QByteArrayView line, Encoding encoding, RemoteEntry *entry)
{
    // "12-14-26  10:00AM       <DIR>          name" or "... 1234 name"
    const QList<Token> t = tokens(line, 3);
    // A DOS line must start with a date of at least eight characters whose third is a dash,
    // followed by a clock containing a colon.
    if (t.size() < 3 || t[0].text.size() < 8 || t[0].text[2] != '-' || !t[1].text.contains(':'))
        return false;
    const QDate date = QDate::fromString(QString::fromLatin1(t[0].text), t[0].text.size() == 8 ? QStringLiteral("MM-dd-yy") : QStringLiteral("MM-dd-yyyy"));
    QByteArrayView clock = t[1].text;
    // Turns the 12-hour clock into 24 hours: 1:05PM becomes 13:05 and 12:30AM becomes 00:30. The
    // minute is read from the two characters after the colon.
    int hour = clock.first(clock.indexOf(':')).toInt();
    const int minute = clock.sliced(clock.indexOf(':') + 1, 2).toInt();
    if (clock.endsWith("PM") && hour < 12)
        hour += 12;
    if (clock.endsWith("AM") && hour == 12)
        hour = 0;
    qsizetype nameStart = t[2].start + t[2].text.size();
    while (nameStart < line.size() && isSpace(line[nameStart]))
        ++nameStart;
    if (nameStart >= line.size())
        return false;
    bool ok = true;
    entry->isFolder = t[2].text == "<DIR>";
    entry->size = entry->isFolder ? -1 : t[2].text.toLongLong(&ok);
    if (!ok)
        return false;
    QDate d = date;
    // Two-digit years parse into the 1900s, so any year before 1970 moves forward a century.
    if (d.isValid() && d.year() < 1970)
        d = d.addYears(100);
    entry->stamp = d.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
    entry->name = decodeRemoteName(line.sliced(nameStart), encoding);
    return true;
}

bool parseMlsd(QByteArrayView line, Encoding encoding, RemoteEntry *entry)
{
    const qsizetype space = line.indexOf(' ');
    // An MLSD line begins with semicolon-terminated facts such as type=file; followed by one
    // space; anything else is left to the other readers.
    if (space <= 0 || !line.first(space).contains('=') || line[space - 1] != ';')
        return false;
    QByteArray type;
    for (QByteArrayView fact : line.first(space).toByteArray().split(';')) {
        const qsizetype eq = fact.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = fact.first(eq).toByteArray().toLower();
        const QByteArrayView value = fact.sliced(eq + 1);
        if (key == "type")
            type = value.toByteArray().toLower();
        else if (key == "size")
            entry->size = value.toLongLong();
        else if (key == "modify")
            entry->stamp = QString::fromLatin1(value.first(std::min<qsizetype>(value.size(), 14)));
    }
    // The listed folder itself and its parent appear as entries of these types; they are not kept.
    if (type == "cdir" || type == "pdir")
        return false;
    entry->isFolder = type == "dir";
    if (entry->isFolder)
        entry->size = -1;
    entry->name = decodeRemoteName(line.sliced(space + 1), encoding);
    // Types other than file and dir, and an empty name, reject the line, which is then offered to
    // the other readers.
    return !entry->name.isEmpty() && (entry->isFolder || type == "file");
}

}

QByteArray encodeRemoteName(const QString &name, Encoding encoding)
{
    // Any encoding other than UTF-8 is treated as GBK.
    if (encoding == Encoding::Utf8)
        return name.toUtf8();
    QStringEncoder encoder("GBK");
    return encoder(name);
}

QString decodeRemoteName(QByteArrayView bytes, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return QString::fromUtf8(bytes);
    QStringDecoder decoder("GBK");
    return decoder(bytes);
}

QList<RemoteEntry> parseListing(QByteArrayView listing, Encoding encoding, QDate today)
{
    QList<RemoteEntry> entries;
    for (QByteArrayView line : QByteArrayView(listing).toByteArray().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        RemoteEntry entry;
        if (!parseMlsd(line, encoding, &entry) && !parseUnix(line, encoding, today, &entry)
            && !parseDos(line, encoding, &entry))
            continue;
        if (entry.name == QLatin1String(".") || entry.name == QLatin1String(".."))
            continue;
        entries << entry;
    }
    return entries;
}
