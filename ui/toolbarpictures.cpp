#include "ui/toolbarpictures.h"

#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <string_view>

// Q_INIT_RESOURCE has to be used outside any namespace. The resource lives in a static
// library, so nothing registers it unless someone calls this.
static void registerPictureResource()
{
    Q_INIT_RESOURCE(pictures);
}

namespace {

struct PictureEntry
{
    std::u16string_view name;
};

constexpr std::array pictures = {
    // tab 常用
    PictureEntry{.name = u"link"},
    PictureEntry{.name = u"envelope"},
    PictureEntry{.name = u"anchor"},
    PictureEntry{.name = u"table"},
    PictureEntry{.name = u"image"},
    PictureEntry{.name = u"flash"},
    PictureEntry{.name = u"script"},
    PictureEntry{.name = u"hr"},
    PictureEntry{.name = u"calendar"},
    PictureEntry{.name = u"comment"},
    // tab 表单
    PictureEntry{.name = u"form"},
    PictureEntry{.name = u"button"},
    PictureEntry{.name = u"textbox"},
    PictureEntry{.name = u"radio"},
    PictureEntry{.name = u"checkbox"},
    PictureEntry{.name = u"select"},
    PictureEntry{.name = u"groupbox"},
    // tab 特殊字符
    PictureEntry{.name = u"ent_trade"},
    PictureEntry{.name = u"ent_reg"},
    PictureEntry{.name = u"ent_copy"},
    PictureEntry{.name = u"ent_para"},
    PictureEntry{.name = u"ent_pound"},
    PictureEntry{.name = u"ent_cent"},
    PictureEntry{.name = u"ent_yen"},
    PictureEntry{.name = u"ent_sect"},
    PictureEntry{.name = u"ent_permille"},
    // tab 媒体 (its flash button shows "flash")
    PictureEntry{.name = u"mediaplayer"},
    PictureEntry{.name = u"sound"},
    // window icon
    PictureEntry{.name = u"app"},
};

void ensureRegistered()
{
    static const bool registered = [] {
        registerPictureResource();
        return true;
    }();
    Q_UNUSED(registered);
}

// Only names from the table map to a resource, so a caller's text never picks another file.
QString resourcePath(QStringView name)
{
    const auto known = std::any_of(pictures.begin(), pictures.end(), [name](const PictureEntry &entry) {
        return QStringView(entry.name.data(), qsizetype(entry.name.size())) == name;
    });
    if (!known)
        return {};
    ensureRegistered();
    return QStringLiteral(":/pictures/%1.svg").arg(name);
}

} // namespace

QIcon toolbarPicture(QStringView name)
{
    const QString path = resourcePath(name);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QSize toolbarPictureSize(QStringView name)
{
    const QString path = resourcePath(name);
    if (path.isEmpty())
        return {};
    const QSvgRenderer renderer(path);
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QStringList toolbarPictureNames()
{
    ensureRegistered();
    QStringList names;
    names.reserve(qsizetype(pictures.size()));
    for (const PictureEntry &entry : pictures)
        names.append(QString::fromUtf16(entry.name.data(), qsizetype(entry.name.size())));
    return names;
}
