#include "core/pagefile/charsets.h"
#include "core/pagefile/encodingdeclaration.h"
#include <algorithm>
#include <array>

namespace pagefile::detail {
namespace {

struct CharsetAlias
{
    const char *label;
    CharsetFamily family;
};

// UTF-16 declarations count as UTF-8: a page whose declaration can be read as ASCII is not
// UTF-16, and browsers read it as UTF-8 too.
constexpr std::array CharsetAliases = {
    CharsetAlias{.label = "utf-8", .family = CharsetFamily::Utf8},
    CharsetAlias{.label = "utf8", .family = CharsetFamily::Utf8},
    CharsetAlias{.label = "unicode-1-1-utf-8", .family = CharsetFamily::Utf8},
    CharsetAlias{.label = "utf-16", .family = CharsetFamily::Utf8},
    CharsetAlias{.label = "utf-16le", .family = CharsetFamily::Utf8},
    CharsetAlias{.label = "utf-16be", .family = CharsetFamily::Utf8},
    CharsetAlias{.label = "unicode", .family = CharsetFamily::Utf8},
    CharsetAlias{.label = "gb18030", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "gb2312", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "gbk", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "cp936", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "x-gbk", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "gb_2312-80", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "gb_2312", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "csgb2312", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "chinese", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "ms936", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "windows-936", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "euc-cn", .family = CharsetFamily::Gb},
    CharsetAlias{.label = "x-euc-cn", .family = CharsetFamily::Gb},
};

} // namespace

CharsetFamily familyOf(const QByteArray &label)
{
    if (label.isEmpty())
        return CharsetFamily::None;
    const auto it = std::find_if(CharsetAliases.begin(), CharsetAliases.end(),
                                 [&](const CharsetAlias &alias) { return label == alias.label; });
    return it == CharsetAliases.end() ? CharsetFamily::Other : it->family;
}

} // namespace pagefile::detail

bool pagefile::declaresEncoding(const QByteArray &label, const QByteArray &encoding)
{
    using namespace pagefile::detail;
    const CharsetFamily family = familyOf(label.toLower());
    const CharsetFamily target = familyOf(encoding.toLower());
    if (family == CharsetFamily::Other || target == CharsetFamily::Other)
        return label.compare(encoding, Qt::CaseInsensitive) == 0;
    return family == target && family != CharsetFamily::None;
}
