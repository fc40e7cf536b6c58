#pragma once
#include "core/pagefile/pagefile.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// One rewrite of a charset declaration's value.
struct DeclarationEdit
{
    qint64 from;
    qint64 to;
    QByteArray bytes;
    friend bool operator==(const DeclarationEdit &, const DeclarationEdit &) = default;
};

// The rewrites that make the page's charset declarations (<meta> charset, ASP CodePage,
// Response.CodePage, Response.Charset) name `format`'s encoding, first to last; declarations
// that already mean it are left alone. Empty when there is nothing to change.
QList<DeclarationEdit> declarationEdits(QByteArrayView page, const PageFormat &format);
