// The floor for start-up and memory: a bare Qt 6 frameless, top-most tool window of Swatchly's size
// that paints one colour, on X with Qt's scaling off as Swatchly runs, and nothing else of the
// program's. pick_bench starts it beside the program and compares the two.
//
// With the argument "tick" it also does what an idle tick cannot do without: every 200 ms a Qt timer
// reads one 21 x 21 square of the screen over X, the floor for the cost of the program's idle tick.

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {
class BareWindow final : public QWidget {
public:
    BareWindow()
    {
        setWindowFlags(Qt::Window | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setFixedSize(140, 80);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(192, 192, 192)); }
};
} // namespace

int main(int argc, char** argv)
{
    // Qt in the environment the program gives it, so the two start the same Qt.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_XCB_NO_MITSHM", "1");
    qputenv("QT_XCB_NO_XI2", "1");
    qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    BareWindow window;
    window.show();
    xcb_connection_t* connection = nullptr;
    QTimer tick;
    if (argc > 1 && std::strcmp(argv[1], "tick") == 0) {
        connection = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        QObject::connect(&tick, &QTimer::timeout, [connection, root] {
            std::free(xcb_get_image_reply(
                connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 290, 290, 21, 21, ~0u),
                nullptr));
        });
        tick.start(200);
    }
    const int status = app.exec();
    if (connection)
        xcb_disconnect(connection);
    return status;
}
