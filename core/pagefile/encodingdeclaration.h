#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace pagefile {

// A declaration only counts in the head of a page; body text that happens to mention a
// charset must not change how the whole file is read.
inline constexpr qsizetype DeclarationScanBytes = 16 * 1024;

// The charset the page declares, lowercased: a <meta> charset (also inside an http-equiv
// content value), an XML declaration's encoding, an ASP <%@ CODEPAGE=n %> directive mapped
// to a charset name, or a style sheet's leading @charset. The first declaration wins;
// declarations inside HTML comments are ignored. Empty when the page declares none.
QByteArray declaredCharset(QByteArrayView bytes);

// The charset name of a Windows code page number as ASP pages give it; empty when unknown.
QByteArray charsetForCodePage(int codePage);

// A charset named in the page's head that an editor may rewrite: a <meta> charset (also in an
// http-equiv content value), an ASP <%@ CodePage=n %>, Response.CodePage = n or
// Response.Charset = "name". `from` and `to` are the byte range of the value alone.
struct CharsetDeclaration
{
    enum class Kind { Charset, CodePage };
    Kind kind;
    qsizetype from;
    qsizetype to;
    QByteArray value; // lowercased
};
QList<CharsetDeclaration> charsetDeclarations(QByteArrayView bytes);

// Whether a declared charset label means the named encoding, as opening would read it
// (gb2312 and gbk mean GB18030, utf8 means UTF-8).
bool declaresEncoding(const QByteArray &label, const QByteArray &encoding);

}
