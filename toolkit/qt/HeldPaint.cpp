#include "toolkit/qt/HeldPaint.h"

#include "toolkit/qt/HeldMoves.h"
#include "toolkit/qt/XConnection.h"
#include "toolkit/qt/Screen.h"
#include "SwatchlyIdentity.h"

#include <QPainter>
#include <QWindow>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace toolkit::qt {

namespace {

// Where a window's pixels go: a graphics context on it, once the window is known to take a QImage's
// RGB32 bytes as they are (red, green and blue in the low three bytes of 32-bit pixels, least
// significant byte first).
struct Target {
    xcb_gcontext_t gc = 0;
    bool usable = false;
    std::uint32_t foreground = 0; // the context's, as last set
};

bool TakesRgb32(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_get_geometry_cookie_t geometry = xcb_get_geometry(c, window);
    const xcb_get_window_attributes_cookie_t attributes = xcb_get_window_attributes(c, window);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, geometry, nullptr);
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, attributes, nullptr);
    const std::uint8_t depth = g ? g->depth : 0;
    const xcb_visualid_t visual = a ? a->visual : 0;
    std::free(g);
    std::free(a);
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool fourBytes = false;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth)
            fourBytes = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return fourBytes && v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           v.data->red_mask == 0xFF0000u && v.data->green_mask == 0x00FF00u &&
                           v.data->blue_mask == 0x0000FFu;
    return false;
}

Target& TargetFor(xcb_connection_t* c, xcb_window_t window)
{
    static std::map<xcb_window_t, Target> targets;
    auto [it, made] = targets.try_emplace(window);
    if (!made || !TakesRgb32(c, window))
        return it->second;
    it->second.gc = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, it->second.gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    it->second.usable = true;
    return it->second;
}

// Whether the widget's rectangle shows on its window whole, under no other widget: then its own
// image is what the window shows there.
bool Uncovered(const QWidget& widget)
{
    for (const QObject* child : widget.children())
        if (child->isWidgetType() && static_cast<const QWidget*>(child)->isVisible())
            return false;
    const QWidget* w = &widget;
    QRect r = w->geometry();
    while (!w->isWindow()) {
        const QWidget* parent = w->parentWidget();
        if (!parent || !parent->rect().contains(r))
            return false;
        const QObjectList& siblings = parent->children();
        // Siblings after it in the list are stacked above it.
        for (auto it = std::find(siblings.begin(), siblings.end(), w); it != siblings.end(); ++it)
            if (*it != w && (*it)->isWidgetType()) {
                const auto* above = static_cast<const QWidget*>(*it);
                if (above->isVisible() && above->geometry().intersects(r))
                    return false;
            }
        if (parent->isWindow())
            return true;
        r.translate(parent->pos());
        w = parent;
    }
    return false;
}

// The held images travel on the screen connection. When the server shares memory with us, each
// is written into one shared segment and the request names its place there: a few bytes on the
// socket instead of its pixels, which the server would read off it. The segment is written again only
// once the server is done with it, which a later reply on the same connection proves; a move's screen
// read is one, so a pick never waits for it.
class SharedSegment {
public:
    // The segment for connection c, made on first use; false when the server cannot share one.
    bool Ready(xcb_connection_t* c)
    {
        if (!tried_) {
            tried_ = true;
            Attach(c);
        }
        return memory_ != nullptr;
    }
    // Room for an image at offset. A paint fills the segment from offset 0, its images side by side;
    // its first waits until the server has read what the paint before put there.
    std::uint8_t* Room(std::size_t offset, std::size_t bytes)
    {
        if (!memory_ || offset + bytes > Size)
            return nullptr;
        if (offset == 0) {
            if (outstanding_ && static_cast<int>(TheScreen().RepliedThrough() - lastRead_) < 0)
                TheScreen().Sync();
            outstanding_ = false;
        }
        return memory_ + offset;
    }
    xcb_shm_seg_t Id() const { return id_; }
    // The server reads the segment for this request.
    void ReadBy(unsigned sequence)
    {
        lastRead_ = sequence;
        outstanding_ = true;
    }

private:
    static constexpr std::size_t Size = 256 * 1024; // the zoom view and the value fields several times over

    void Attach(xcb_connection_t* c)
    {
        // A descriptor passes only over a local socket; a server reached over the network (or
        // forwarded) gets the pixels on the socket.
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            address.ss_family != AF_UNIX)
            return;
        // Handing the server a descriptor of the memory needs version 1.2.
        xcb_shm_query_version_reply_t* v = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
        const bool fds = v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 2));
        std::free(v);
        if (!fds)
            return;
        const int fd = memfd_create(SWATCHLY_COMMAND "-held-paint", MFD_CLOEXEC);
        if (fd < 0)
            return;
        void* memory = MAP_FAILED;
        if (ftruncate(fd, Size) == 0)
            memory = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) {
            close(fd);
            return;
        }
        const xcb_shm_seg_t id = xcb_generate_id(c);
        // The connection sends the descriptor and closes it.
        if (xcb_generic_error_t* e = xcb_request_check(c, xcb_shm_attach_fd_checked(c, id, fd, 1))) {
            std::free(e);
            munmap(memory, Size);
            return;
        }
        id_ = id;
        memory_ = static_cast<std::uint8_t*>(memory);
    }

    bool tried_ = false;
    std::uint8_t* memory_ = nullptr;
    xcb_shm_seg_t id_ = 0;
    unsigned lastRead_ = 0;
    bool outstanding_ = false;
};

SharedSegment& Shared()
{
    static SharedSegment segment;
    return segment;
}

// What a paint has sent on the screen connection and Qt has not yet painted over: it must reach the
// window before anything Qt paints there.
bool sentSinceSync = false;

void Put(xcb_connection_t* c, xcb_window_t window, xcb_gcontext_t gc, const QImage& image, QPoint at,
         std::size_t& sharedOffset)
{
    const auto stride = static_cast<std::uint32_t>(image.bytesPerLine());
    const auto bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(image.height());
    sentSinceSync = true;
    if (stride == static_cast<std::uint32_t>(image.width()) * 4u && Shared().Ready(c)) {
        if (std::uint8_t* room = Shared().Room(sharedOffset, bytes)) {
            std::memcpy(room, image.constBits(), bytes);
            const xcb_void_cookie_t cookie = xcb_shm_put_image(
                c, window, gc, static_cast<std::uint16_t>(image.width()), static_cast<std::uint16_t>(image.height()), 0,
                0, static_cast<std::uint16_t>(image.width()), static_cast<std::uint16_t>(image.height()),
                static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()), 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                Shared().Id(), static_cast<std::uint32_t>(sharedOffset));
            Shared().ReadBy(cookie.sequence);
            sharedOffset += (bytes + 63) & ~std::size_t{63};
            return;
        }
    }
    // As many whole lines to a request as the server takes.
    const std::uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4u - 24u;
    const int linesPerRequest = std::max(1, static_cast<int>(maxBytes / stride));
    for (int y = 0; y < image.height(); y += linesPerRequest) {
        const int lines = std::min(linesPerRequest, image.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<std::uint16_t>(image.width()),
                      static_cast<std::uint16_t>(lines), static_cast<std::int16_t>(at.x()),
                      static_cast<std::int16_t>(at.y() + y), 0, 24, stride * static_cast<std::uint32_t>(lines),
                      image.constScanLine(y));
    }
}

} // namespace

std::vector<HeldPaint::Taken>& HeldPaint::Widgets()
{
    static std::vector<Taken> widgets;
    return widgets;
}

bool HeldPaint::Take(QWidget& widget)
{
    if (!HeldMoves::Held() || !dynamic_cast<SelfPainting*>(&widget) || !widget.isVisible() || !Uncovered(widget))
        return false;
    QWidget* window = widget.window();
    xcb_connection_t* c = TheScreen().Connection();
    if (!c || !window->windowHandle() || !TargetFor(c, static_cast<xcb_window_t>(window->winId())).usable)
        return false;
    auto& widgets = Widgets();
    auto it = std::find_if(widgets.begin(), widgets.end(), [&](const Taken& t) { return t.widget == &widget; });
    if (it == widgets.end())
        it = widgets.insert(widgets.end(), Taken{&widget, {}, false});
    it->pending = true;
    return true;
}

void HeldPaint::Paint(QWidget& window)
{
    if (!HeldMoves::Held()) {
        HandBack(window);
        return;
    }
    xcb_connection_t* c = TheScreen().Connection();
    if (!c)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    auto& widgets = Widgets();
    std::size_t sharedOffset = 0;
    // The largest last: a request too big for what the connection has queued is written together
    // with the queue, so everything goes in one write.
    std::stable_sort(widgets.begin(), widgets.end(), [](const Taken& a, const Taken& b) {
        const auto area = [](const Taken& t) { return t.widget ? t.widget->width() * t.widget->height() : 0; };
        return area(a) < area(b);
    });
    for (Taken& t : widgets) {
        if (!t.pending || !t.widget || t.widget->window() != &window)
            continue;
        t.pending = false;
        auto& self = dynamic_cast<SelfPainting&>(*t.widget);
        Target& target = TargetFor(c, id);
        const QPoint at = t.widget->mapTo(&window, QPoint(0, 0));
        // A widget of one colour (the swatch) is a filled rectangle: a few bytes, not an image.
        if (const std::optional<QRgb> solid = self.Solid()) {
            const std::uint32_t pixel = *solid & 0xFFFFFFu;
            if (pixel != target.foreground) {
                xcb_change_gc(c, target.gc, XCB_GC_FOREGROUND, &pixel);
                target.foreground = pixel;
            }
            const xcb_rectangle_t r{static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()),
                                    static_cast<std::uint16_t>(t.widget->width()),
                                    static_cast<std::uint16_t>(t.widget->height())};
            xcb_poly_fill_rectangle(c, id, target.gc, 1, &r);
            sentSinceSync = true;
            continue;
        }
        if (const QImage* whole = self.Whole()) {
            Put(c, id, target.gc, *whole, at, sharedOffset);
            continue;
        }
        if (t.image.size() != t.widget->size())
            t.image = QImage(t.widget->size(), QImage::Format_RGB32);
        {
            QPainter p(&t.image);
            self.Paint(p);
        }
        Put(c, id, target.gc, t.image, at, sharedOffset);
    }
}

void HeldPaint::HandBack(QWidget& window)
{
    // What the gesture sent reaches the window before Qt paints over it on its own connection.
    if (sentSinceSync) {
        TheScreen().Sync();
        sentSinceSync = false;
    }
    auto& widgets = Widgets();
    for (auto it = widgets.begin(); it != widgets.end();) {
        if (!it->widget || it->widget->window() == &window) {
            if (it->widget)
                it->widget->update();
            it = widgets.erase(it);
        } else {
            ++it;
        }
    }
}

void HeldPaint::Flush()
{
    // The paint first, then the window's move on Qt's connection.
    if (xcb_connection_t* c = TheScreen().Connection())
        xcb_flush(c);
    if (xcb_connection_t* c = QtConnection())
        xcb_flush(c);
}

} // namespace toolkit::qt
