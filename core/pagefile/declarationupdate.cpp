#include "core/pagefile/declarationupdate.h"
#include "core/pagefile/encodingdeclaration.h"

namespace {

// What a page in the format declares: a charset label and an ASP code page (0: none known).
struct Declared
{
    QByteArray charset;
    int codePage;
};

Declared declaredFor(const PageFormat &format)
{
    if (format.isUtf8())
        return {"utf-8", 65001};
    if (format.isGb18030())
        return {"gb18030", 54936};
    return {format.encoding.toLower(), 0};
}

}

QList<DeclarationEdit> declarationEdits(QByteArrayView page, const PageFormat &format)
{
    const Declared target = declaredFor(format);
    QList<DeclarationEdit> edits;
    for (const pagefile::CharsetDeclaration &declaration : pagefile::charsetDeclarations(page)) {
        QByteArray bytes;
        if (declaration.kind == pagefile::CharsetDeclaration::Kind::Charset) {
            if (!pagefile::declaresEncoding(declaration.value, format.encoding))
                bytes = target.charset;
        } else if (target.codePage != 0) {
            const QByteArray charset = pagefile::charsetForCodePage(declaration.value.toInt());
            if (!pagefile::declaresEncoding(charset, format.encoding))
                bytes = QByteArray::number(target.codePage);
        }
        if (!bytes.isEmpty())
            edits.append({declaration.from, declaration.to, bytes});
    }
    return edits;
}
