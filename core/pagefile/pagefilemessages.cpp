/*
 * Turns a pagefile::Error into the message shown to the user: None gives an empty string, System
 * passes the reason through, and the other kinds are worded from the error's encoding, line,
 * character or path.
 */
#include "core/pagefile/pagefilemessages.h"

QString pageFileErrorText(const pagefile::Error &error)
{
    using Kind = pagefile::Error::Kind;
    const QString encoding = QString::fromLatin1(error.encoding);
    switch (error.kind) {
    case Kind::None:
        return QString();
    case Kind::UnknownEncoding:
        return QStringLiteral("不认识的编码“%1”，无法保存。").arg(encoding);
    case Kind::Unrepresentable:
        // A line of 0 marks no known position, so only the encoding is named.
        if (error.line <= 0)
            return QStringLiteral("这一页无法用 %1 编码保存。").arg(encoding);
        return QStringLiteral("第 %1 行有“%2”，无法用 %3 编码保存。").arg(QString::number(error.line), error.character, encoding);
    case Kind::NotRegularFile:
        return QStringLiteral("“%1”不是普通文件。").arg(error.path);
    case Kind::System:
        return error.reason;
    }
    // Reached only for a kind value outside the enum.
    return error.reason;
}
