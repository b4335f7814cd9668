// Renders glyphs.png, the strip the value fields are painted from: each character a field shows, drawn
// by Qt in the fields' font as a line edit would draw it, with what placing them needs (advances, the
// pairs that kern) kept in the PNG's text chunks. Run it after changing the fields' font:
//
//     cmake --build build --target glyph_strip && ./build/glyph_strip resources/glyphs.png
//
// It draws through X as the program does (xvfb-run serves), with the fonts the program is shown with
// (fonts-liberation for Times New Roman).

#include "toolkit/qt/ValueField.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <cstdio>

namespace {
const QString Chars = QStringLiteral("0123456789ABCDEF#");
constexpr int Pad = 3; // room for a glyph that reaches past its advance

// Where a line edit's layout puts each glyph of text.
QList<double> Positions(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<double> xs;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (const QPointF& p : run.positions())
            xs.push_back(p.x());
    return xs;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: glyph_strip OUT.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QGuiApplication app(argc, argv);
    const std::string name = "Times New Roman";
    const QFont font = toolkit::qt::FieldFont(name, 7);
    const QFontMetricsF fm(font);

    QStringList advances, kerning;
    QList<double> advance;
    int widest = 0;
    for (QChar c : Chars) {
        const QList<double> xs = Positions(font, QString(c) + c);
        advance.push_back(xs.size() == 2 ? xs[1] - xs[0] : fm.horizontalAdvance(c));
        advances.push_back(QString::number(advance.back()));
        widest = std::max(widest, static_cast<int>(std::ceil(advance.back())));
    }
    for (qsizetype a = 0; a < Chars.size(); ++a)
        for (qsizetype b = 0; b < Chars.size(); ++b) {
            const QList<double> xs = Positions(font, QString(Chars[a]) + Chars[b]);
            if (xs.size() == 2 && std::abs(xs[1] - xs[0] - advance[a]) > 1e-6)
                kerning.push_back(QString(Chars[a]) + Chars[b] + QLatin1Char(':') +
                                  QString::number(xs[1] - xs[0] - advance[a]));
        }

    const int cell = widest + 2 * Pad;
    const int height = static_cast<int>(std::ceil(fm.height())) + 2 * Pad;
    QImage strip(cell * static_cast<int>(Chars.size()), height, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    {
        QPainter p(&strip);
        p.setFont(font);
        p.setPen(Qt::black);
        for (qsizetype i = 0; i < Chars.size(); ++i) // each on its own, its line's top at the pad
            p.drawText(QPointF(static_cast<double>(i * cell + Pad), Pad + fm.ascent()), QString(Chars[i]));
    }
    strip.setText(QStringLiteral("Font"), QString::fromStdString(name));
    strip.setText(QStringLiteral("PixelSize"), QString::number(font.pixelSize()));
    strip.setText(QStringLiteral("Chars"), Chars);
    strip.setText(QStringLiteral("Pad"), QString::number(Pad));
    strip.setText(QStringLiteral("Advances"), advances.join(QLatin1Char(' ')));
    strip.setText(QStringLiteral("Kerning"), kerning.join(QLatin1Char(' ')));
    if (!strip.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "glyph_strip: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %lld characters, advances %s, %lld kerning pairs\n", argv[1], static_cast<long long>(Chars.size()),
                qPrintable(advances.join(QLatin1Char(' '))), static_cast<long long>(kerning.size()));
    return 0;
}
