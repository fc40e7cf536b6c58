#include "ui/toolbarpictures.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>
#include <memory>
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

// Draws a picture only when it is first shown: the pictures of tabs nobody opens are never
// parsed, and start-up does not wait for any of them.
class PictureEngine : public QIconEngine
{
public:
    PictureEngine(QString path, QSize size) : m_path(std::move(path)), m_size(size) {}

    QIconEngine *clone() const override { return new PictureEngine(m_path, m_size); }
    QString key() const override { return QStringLiteral("ZantryPicture"); }
    // One natural size: the window system then asks for one rendering, not one per standard size.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {m_size}; }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return m_size.scaled(size, Qt::KeepAspectRatio);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = scaledPixmap(rect.size(), mode, state, ratio);
        painter->drawPixmap(rect, drawn);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const QSize pixels = (QSizeF(actualSize(size, mode, QIcon::Off)) * scale).toSize();
        if (pixels.isEmpty())
            return {};
        const QString cacheKey = QStringLiteral("%1x%2/%3").arg(pixels.width()).arg(pixels.height()).arg(int(mode));
        if (const auto it = m_drawn.constFind(cacheKey); it != m_drawn.constEnd())
            return *it;

        if (!m_renderer)
            m_renderer = std::make_unique<QSvgRenderer>(m_path);
        QPixmap drawn(pixels);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            m_renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        }
        if (mode != QIcon::Normal && qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QApplication::palette();
            drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
        }
        drawn.setDevicePixelRatio(scale);
        m_drawn.insert(cacheKey, drawn);
        return drawn;
    }

private:
    QString m_path;
    QSize m_size;
    std::unique_ptr<QSvgRenderer> m_renderer;
    QHash<QString, QPixmap> m_drawn;
};

} // namespace

QIcon toolbarPicture(QStringView name)
{
    const QString path = resourcePath(name);
    return path.isEmpty() ? QIcon() : QIcon(new PictureEngine(path, toolbarPictureSize(name)));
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
