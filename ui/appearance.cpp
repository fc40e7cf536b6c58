#include "ui/appearance.h"

namespace appearance {
namespace {
const QStringList SongFamilies = {QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Micro Hei")};
const QStringList KaiFamilies = {QStringLiteral("AR PL UKai CN"), QStringLiteral("WenQuanYi Micro Hei")};

QFont make(const QStringList &families, int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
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

void installFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("宋体"), SongFamilies);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), SongFamilies);
    QFont::insertSubstitutions(QStringLiteral("楷体_GB2312"), KaiFamilies);
    QFont::insertSubstitutions(QStringLiteral("KaiTi_GB2312"), KaiFamilies);
}
}
