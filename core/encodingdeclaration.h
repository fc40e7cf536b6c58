#pragma once
#include <QByteArray>
#include <QByteArrayView>

namespace pagefile {

// A declaration only counts in the head of a page; body text that happens to mention a
// charset must not change how the whole file is read.
inline constexpr qsizetype kDeclarationScanBytes = 16 * 1024;

// The charset the page declares, lowercased: a <meta> charset (also inside an http-equiv
// content value), an XML declaration's encoding, an ASP <%@ CODEPAGE=n %> directive mapped
// to a charset name, or a style sheet's leading @charset. The first declaration wins;
// declarations inside HTML comments are ignored. Empty when the page declares none.
QByteArray declaredCharset(QByteArrayView bytes);

// The charset name of a Windows code page number as ASP pages give it; empty when unknown.
QByteArray charsetForCodePage(int codePage);

}
