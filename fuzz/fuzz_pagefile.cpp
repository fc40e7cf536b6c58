// Any file bytes through the page-file path: opening must never crash, saving an unedited
// page must give back the identical bytes, and the size the status bar shows must be the
// size that would be saved.
#include "core/pagefile/pagefile.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, QByteArrayView input, const PageFormat &format)
{
    std::fprintf(stderr, "page-file fuzz: %s (%lld input bytes, read as %s%s)\n", what, qlonglong(input.size()),
                 format.encoding.constData(), format.utf8Bom ? " with BOM" : "");
    std::abort();
}

qint64 bomLength(const PageFormat &format)
{
    return format.isUtf8() && format.utf8Bom ? 3 : 0;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));

    const DecodedPage page = pagefile::decode(input);
    QByteArray saved;
    pagefile::Error error;
    if (!pagefile::encode(page.document, page.format, &saved, &error))
        fail("an opened page cannot be saved again", input, page.format);
    if (saved != input)
        fail("saving an opened page changed its bytes", input, page.format);
    if (pagefile::encodedLength(page.document, page.format) != saved.size() - bomLength(page.format))
        fail("encodedLength differs from the saved size of an opened page", input, page.format);

    // The same bytes as edited text in the same format: what typing and pasting can leave in
    // the editing area. Whenever it can be saved, the shown size must match the saved one.
    QByteArray edited;
    if (pagefile::encode(input, page.format, &edited, nullptr)
        && pagefile::encodedLength(input, page.format) != edited.size() - bomLength(page.format))
        fail("encodedLength differs from the saved size of an edited page", input, page.format);
    return 0;
}
