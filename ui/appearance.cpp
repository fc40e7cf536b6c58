#include "ui/appearance.h"

namespace appearance {
namespace {
// The named face first where it is installed, then Debian's face of that style, then a face
// that covers every character.
const QStringList SongFamilies = {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
                                  QStringLiteral("WenQuanYi Micro Hei")};
const QStringList KaiFamilies = {QStringLiteral("楷体_GB2312"), QStringLiteral("KaiTi_GB2312"), QStringLiteral("AR PL UKai CN"),
                                 QStringLiteral("WenQuanYi Micro Hei")};

QFont make(const QStringList &families, int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    // Hinting set-up scans a whole CJK font's character map when it is first used; the
    // faces render these sizes well without it.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}
}

QFont songFont(int pixelSize, bool bold)
{
    return make(SongFamilies, pixelSize, bold);
}

QFont kaiFont(int pixelSize, bool bold)
{
    return make(KaiFamilies, pixelSize, bold);
}

QFont uiFont()
{
    // The Song face drops underscores at 12 pixels; the sans face keeps every stroke.
    return make({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("AR PL UMing CN")}, 12, false);
}

QFont labelFont()
{
    return songFont(12);
}
}
