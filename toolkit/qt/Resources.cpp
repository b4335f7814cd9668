#include "toolkit/qt/Resources.h"

#include <QBitmap>
#include <QImageReader>

#include <map>

namespace toolkit::qt {

namespace {
std::map<std::string, QPixmap>& PixmapCache()
{
    static std::map<std::string, QPixmap> cache;
    return cache;
}

std::map<std::string, QCursor>& CursorCache()
{
    static std::map<std::string, QCursor> cache;
    return cache;
}
} // namespace

QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

QColor ColourOf(COLORREF c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QImage LoadPng(const QString& path)
{
    // As PNG and nothing else: left to guess, or even told the format, the reader loads every image
    // plugin there is (gif, ico, jpeg ...) to ask each whether it knows the file.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPixmap PixmapFor(const PictureRef& picture)
{
    auto& cache = PixmapCache();
    if (!picture)
        return {};
    auto it = cache.find(picture->Name);
    if (it == cache.end())
        it = cache
                 .emplace(picture->Name,
                          QPixmap::fromImage(LoadPng(QStringLiteral(":/resources/%1.png").arg(Latin1(picture->Name)))))
                 .first;
    return it->second;
}

QPixmap ScaledPixmapFor(const PictureRef& picture)
{
    const int scale = WindowScale();
    if (!picture || scale == 1)
        return PixmapFor(picture);
    auto& cache = PixmapCache();
    const std::string key = picture->Name + "@" + std::to_string(scale);
    auto it = cache.find(key);
    if (it == cache.end()) {
        const QPixmap one = PixmapFor(picture);
        it = cache.emplace(key, one.scaled(one.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation)).first;
    }
    return it->second;
}

QCursor CursorFor(const Control& control)
{
    if (control.MousePointer == vbArrow)
        return QCursor(Qt::ArrowCursor);
    const PictureRef& icon = control.MouseIcon;
    if (control.MousePointer != vbCustom || !icon)
        return QCursor(Qt::ArrowCursor);
    auto& cache = CursorCache();
    const int scale = WindowScale();
    const std::string key = icon->Name + "@" + std::to_string(scale);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // A monochrome cursor: black ink, white outline, the rest see-through; at the window's scale.
        const QImage image = ScaledPixmapFor(icon).toImage().convertToFormat(QImage::Format_ARGB32);
        QImage ink(image.size(), QImage::Format_MonoLSB), mask(image.size(), QImage::Format_MonoLSB);
        // A set bit is the bitmap's colour 1 (black ink, an opaque mask). A new mono image's table says
        // the opposite, and the bitmap would turn both planes over: a black square with a clear hand.
        const QList<QRgb> bits{qRgb(255, 255, 255), qRgb(0, 0, 0)};
        ink.setColorTable(bits);
        mask.setColorTable(bits);
        ink.fill(0);
        mask.fill(0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) < 128)
                    continue;
                mask.setPixel(x, y, 1);
                if (qGray(p) < 128)
                    ink.setPixel(x, y, 1);
            }
        it = cache
                 .emplace(key, QCursor(QBitmap::fromImage(ink), QBitmap::fromImage(mask), icon->HotX * scale,
                                       icon->HotY * scale))
                 .first;
    }
    return it->second;
}

void ReleaseResources()
{
    CursorCache().clear();
    PixmapCache().clear();
}

} // namespace toolkit::qt
