// The floor for start-up and memory: a bare Qt 6 frameless, top-most tool window of Swatchly's size
// that paints one colour, on X with Qt's scaling off as Swatchly runs, and nothing else of the
// program's. pick_bench starts it beside the program and compares the two.

#include <QApplication>
#include <QPainter>
#include <QWidget>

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
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    BareWindow window;
    window.show();
    return app.exec();
}
