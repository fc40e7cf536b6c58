#include "ui/toolbarpictures.h"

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

// Each picture's drawn size, the same as its SVG's viewBox, kept here so that laying out
// the toolbar does not parse every file a second time.
struct PictureEntry
{
    std::u16string_view name;
    int width = 0;
    int height = 0;
};

constexpr std::array pictures = {
    // tab 常用
    PictureEntry{.name = u"link", .width = 18, .height = 18},
    PictureEntry{.name = u"envelope", .width = 28, .height = 28},
    PictureEntry{.name = u"anchor", .width = 26, .height = 26},
    PictureEntry{.name = u"table", .width = 26, .height = 27},
    PictureEntry{.name = u"image", .width = 26, .height = 25},
    PictureEntry{.name = u"flash", .width = 23, .height = 22},
    PictureEntry{.name = u"script", .width = 26, .height = 25},
    PictureEntry{.name = u"hr", .width = 30, .height = 28},
    PictureEntry{.name = u"calendar", .width = 26, .height = 29},
    PictureEntry{.name = u"comment", .width = 27, .height = 25},
    // tab 表单
    PictureEntry{.name = u"form", .width = 32, .height = 32},
    PictureEntry{.name = u"button", .width = 32, .height = 32},
    PictureEntry{.name = u"textbox", .width = 32, .height = 32},
    PictureEntry{.name = u"radio", .width = 32, .height = 32},
    PictureEntry{.name = u"checkbox", .width = 32, .height = 32},
    PictureEntry{.name = u"select", .width = 32, .height = 32},
    PictureEntry{.name = u"groupbox", .width = 32, .height = 32},
    // tab 特殊字符
    PictureEntry{.name = u"ent_trade", .width = 26, .height = 25},
    PictureEntry{.name = u"ent_reg", .width = 26, .height = 25},
    PictureEntry{.name = u"ent_copy", .width = 30, .height = 28},
    PictureEntry{.name = u"ent_para", .width = 26, .height = 25},
    PictureEntry{.name = u"ent_pound", .width = 26, .height = 25},
    PictureEntry{.name = u"ent_cent", .width = 26, .height = 25},
    PictureEntry{.name = u"ent_yen", .width = 30, .height = 28},
    PictureEntry{.name = u"ent_sect", .width = 26, .height = 25},
    PictureEntry{.name = u"ent_permille", .width = 26, .height = 25},
    // tab 媒体 (its flash button shows "flash")
    PictureEntry{.name = u"mediaplayer", .width = 23, .height = 22},
    PictureEntry{.name = u"sound", .width = 16, .height = 16},
    // window icon
    PictureEntry{.name = u"app", .width = 32, .height = 32},
};

void ensureRegistered()
{
    static const bool registered = [] {
        registerPictureResource();
        return true;
    }();
    Q_UNUSED(registered);
}

const PictureEntry *find(QStringView name)
{
    const auto it = std::find_if(pictures.begin(), pictures.end(), [name](const PictureEntry &entry) {
        return QStringView(entry.name.data(), qsizetype(entry.name.size())) == name;
    });
    return it == pictures.end() ? nullptr : &*it;
}

// Only names from the table map to a resource, so a caller's text never picks another file.
QString resourcePath(QStringView name)
{
    if (!find(name))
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
    const PictureEntry *entry = find(name);
    return entry ? QSize(entry->width, entry->height) : QSize();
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
