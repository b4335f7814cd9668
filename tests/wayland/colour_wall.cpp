// A native Wayland client showing a picture of known colours over the whole output, for the tests to
// pick from. Its stdin takes "swap": the colours of the picture change places, for the refresh to see.
//
// The picture: four quarters (red 200 30 40 top left, green 30 160 60 top right, blue 40 60 200 bottom
// left, 250 220 90 bottom right), and at the centre of the top-left quarter a 4x4 checker of single
// pixels, black and white, so a read one device pixel off shows.
#include <QApplication>
#include <QPainter>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

class Wall : public QWidget {
public:
    Wall()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        auto* in = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(in, &QSocketNotifier::activated, this, [this, in] {
            std::string line;
            if (!std::getline(std::cin, line)) {
                in->setEnabled(false);
                return;
            }
            if (line == "swap") {
                swapped_ = !swapped_;
                update();
            }
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int w = width(), h = height();
        QColor quarters[4] = {QColor(200, 30, 40), QColor(30, 160, 60), QColor(40, 60, 200), QColor(250, 220, 90)};
        if (swapped_) {
            std::swap(quarters[0], quarters[3]);
            std::swap(quarters[1], quarters[2]);
        }
        p.fillRect(0, 0, w / 2, h / 2, quarters[0]);
        p.fillRect(w / 2, 0, w - w / 2, h / 2, quarters[1]);
        p.fillRect(0, h / 2, w / 2, h - h / 2, quarters[2]);
        p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, quarters[3]);
        const int cx = w / 4, cy = h / 4;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                p.fillRect(cx + x, cy + y, 1, 1, (x + y) % 2 ? Qt::white : Qt::black);
        if (!shown_) {
            shown_ = true;
            std::printf("shown %d %d\n", w, h);
            std::fflush(stdout);
        }
    }

private:
    bool swapped_ = false;
    bool shown_ = false;
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "wayland");
    QApplication app(argc, argv);
    Wall wall;
    wall.showFullScreen();
    return app.exec();
}
