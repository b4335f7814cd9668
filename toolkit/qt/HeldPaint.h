// The window's repaints while a pointer button is held. A pick changes the zoom view, the preview
// swatch and the value fields on every pointer move. Through Qt each change posts an update request,
// wakes the event loop, walks the window's dirty regions, paints into the backing store and puts the
// store's changed rectangles to the server, in writes of their own apart from the window's move. For
// the length of the gesture those widgets instead paint themselves into images of their own, which go
// straight to the window on the screen connection, through memory shared with the server when it
// offers that; the window's move follows on Qt's connection. Qt's backing store is brought up to date
// once, on release, and whenever the server says part of the window must be redrawn (Qt would show
// it from the store); what the gesture sent reaches the window first.
//
// Only a widget that paints all of itself and that nothing else covers is painted this way; any
// other change goes through Qt as before.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

namespace toolkit::qt {

// A widget that paints its whole rectangle through one function, on the screen or into an image.
class SelfPainting {
public:
    virtual void Paint(QPainter& painter) = 0;
    // The one colour Paint would fill the whole widget with, when that is all it would do.
    virtual std::optional<QRgb> Solid() const { return std::nullopt; }
    // The image Paint would copy over the whole widget, when that is all it would show: it goes to
    // the window as it is, with no painter and no copy.
    virtual const QImage* Whole() { return nullptr; }

protected:
    ~SelfPainting() = default;
};

class HeldPaint {
public:
    // Whether widget's repaint is taken here (a gesture is held, the widget qualifies); otherwise the
    // caller asks Qt for it.
    static bool Take(QWidget& widget);
    // Paints what was taken for this window, and sends it.
    static void Paint(QWidget& window);
    // What was painted here is repainted by Qt, so the backing store agrees with the screen: on
    // release, and when the server says the window must be redrawn.
    static void HandBack(QWidget& window);
    // Sends what was queued on Qt's connection.
    static void Flush();

private:
    struct Taken {
        QPointer<QWidget> widget;
        QImage image;
        bool pending = false; // changed since last sent
    };
    static std::vector<Taken>& Widgets();
};

} // namespace toolkit::qt
