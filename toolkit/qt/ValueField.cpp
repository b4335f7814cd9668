#include "toolkit/qt/ValueField.h"

#include "toolkit/core/FieldLayout.h"
#include "toolkit/qt/HeldPaint.h"
#include "toolkit/qt/Resources.h"
#include "toolkit/qt/Widget.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace toolkit::qt {

namespace {

// The strip and what the generator put in it: each character's advance and the pairs that kern, in
// the strip's pixels. A field at a whole multiple of the strip's size (the window's scale) draws it
// that many times larger, each pixel a solid block, as the skin is drawn.
class GlyphStrip {
public:
    static const GlyphStrip* For(const std::string& fontName, int pixels)
    {
        static const std::optional<GlyphStrip> strip = Load();
        if (!strip || Latin1(fontName) != strip->font_ || pixels <= 0 || pixels % strip->pixels_ != 0)
            return nullptr;
        return &*strip;
    }
    // How many times larger than the strip a font of this size is drawn.
    int ScaleFor(int pixels) const { return pixels / pixels_; }

    bool CanShow(const QString& text) const
    {
        for (QChar c : text)
            if (chars_.indexOf(c) < 0)
                return false;
        return true;
    }

    // Where the line edit would put each glyph: pen positions as its text layout sums them.
    double Width(const QString& text) const
    {
        double x = 0;
        for (qsizetype i = 0; i < text.size(); ++i)
            x += Advance(text, i);
        return x;
    }

    // Draws text with its line's top-left corner at origin, both in the strip's pixels, scale times
    // larger, tinted with colour.
    void Draw(QPainter& p, int scale, QPointF origin, const QString& text, const QColor& colour) const
    {
        const QImage& glyphs = Tinted(colour, scale);
        const int cellWidth = cellWidth_ * scale;
        double x = origin.x();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const int cell = static_cast<int>(chars_.indexOf(text[i]));
            p.drawImage(
                QPoint((static_cast<int>(std::floor(x)) - pad_) * scale, (static_cast<int>(origin.y()) - pad_) * scale),
                glyphs, QRect(cell * cellWidth, 0, cellWidth, glyphs.height()));
            x += Advance(text, i);
        }
    }

private:
    static std::optional<GlyphStrip> Load()
    {
        GlyphStrip s;
        s.glyphs_ =
            LoadPng(QStringLiteral(":/resources/glyphs.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (s.glyphs_.isNull())
            return std::nullopt;
        s.font_ = s.glyphs_.text(QStringLiteral("Font"));
        s.pixels_ = s.glyphs_.text(QStringLiteral("PixelSize")).toInt();
        s.chars_ = s.glyphs_.text(QStringLiteral("Chars"));
        s.pad_ = s.glyphs_.text(QStringLiteral("Pad")).toInt();
        const QStringList advances = s.glyphs_.text(QStringLiteral("Advances")).split(QLatin1Char(' '));
        if (s.chars_.isEmpty() || advances.size() != s.chars_.size())
            return std::nullopt;
        for (const QString& a : advances)
            s.advances_.push_back(a.toDouble());
        s.cellWidth_ = s.glyphs_.width() / static_cast<int>(s.chars_.size());
        for (const QString& k : s.glyphs_.text(QStringLiteral("Kerning")).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (k.size() > 3 && k[2] == QLatin1Char(':'))
                s.kerning_[{k[0], k[1]}] = k.mid(3).toDouble();
        return s;
    }

    double Advance(const QString& text, qsizetype i) const
    {
        double a = advances_[static_cast<std::size_t>(chars_.indexOf(text[i]))];
        if (i + 1 < text.size())
            if (auto k = kerning_.find({text[i], text[i + 1]}); k != kerning_.end())
                a += k->second;
        return a;
    }

    const QImage& Tinted(const QColor& colour, int scale) const
    {
        if (colour != tint_ || scale != tintScale_ || tinted_.isNull()) {
            QImage tinted = glyphs_;
            {
                QPainter p(&tinted);
                p.setCompositionMode(QPainter::CompositionMode_SourceIn);
                p.fillRect(tinted.rect(), colour);
            }
            tinted_ = scale == 1 ? tinted
                                 : tinted.scaled(tinted.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            tint_ = colour;
            tintScale_ = scale;
        }
        return tinted_;
    }

    QImage glyphs_;
    QString font_, chars_;
    int pixels_ = 0, pad_ = 0, cellWidth_ = 0;
    std::vector<double> advances_;
    std::map<std::pair<QChar, QChar>, double> kerning_;
    mutable QImage tinted_;
    mutable QColor tint_;
    mutable int tintScale_ = 0;
};

// The line edit's own placement of its text: one pixel down from the top when aligned at the top; its
// place across the field is FieldTextLeft's.
constexpr int VerticalMargin = 1;

class FieldWidget final : public QWidget, public SelfPainting, public ControlWidget {
public:
    FieldWidget(TextBox& box, QWidget* parent) : QWidget(parent), box_(box)
    {
        setAttribute(Qt::WA_OpaquePaintEvent); // it fills its rectangle
    }
    Control& Represented() const override { return box_; }
    // Makes the line edit when the user first presses in the field; that press and the rest of its
    // gesture, which Qt keeps sending here, go on to it.
    std::function<QWidget*()> WantsEdit;

    void Paint(QPainter& p) override
    {
        p.fillRect(rect(), ColourOf(box_.BackColor));
        const int pixels = FontPixels(box_.FontSize);
        const GlyphStrip* strip = GlyphStrip::For(box_.FontName, pixels);
        const QString text = Latin1(box_.Text);
        if (!strip || !strip->CanShow(text))
            return; // the peer has made a line edit by now
        // Laid out in the strip's pixels, as at a scale of 1, then drawn that much larger.
        const int scale = strip->ScaleFor(pixels);
        const int used = static_cast<int>(std::lround(strip->Width(text))) + 1;
        const int left = FieldTextLeft(width() / scale, used, box_.Alignment);
        p.setClipRect(rect());
        strip->Draw(p, scale, QPointF(left, VerticalMargin), text, ColourOf(box_.ForeColor));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        Paint(p);
    }
    void mousePressEvent(QMouseEvent* event) override { PassOn(event); }
    void mouseMoveEvent(QMouseEvent* event) override { PassOn(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { PassOn(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { PassOn(event); }

    void PassOn(QMouseEvent* event)
    {
        if (QWidget* edit = WantsEdit ? WantsEdit() : nullptr) {
            QMouseEvent copy(event->type(), event->position(), event->scenePosition(), event->globalPosition(),
                             event->button(), event->buttons(), event->modifiers());
            QCoreApplication::sendEvent(edit, &copy);
        }
        event->accept(); // a line edit takes its presses: the window under it sees none
    }

private:
    TextBox& box_;
};

class TextPeer final : public WidgetPeer {
public:
    TextPeer(TextBox& box, QWidget* parent) : WidgetPeer(box, new FieldWidget(box, parent)), box_(box)
    {
        static_cast<FieldWidget*>(widget_)->WantsEdit = [this]() -> QWidget* {
            if (!edit_) {
                MakeEdit();
                edit_->setFocus(Qt::MouseFocusReason); // as a press in a line edit gives it the focus
            }
            return edit_;
        };
    }

    void Changed(Control& control, unsigned what) override
    {
        WidgetPeer::Changed(control, what);
        if (edit_ && (what & ChangeAccessible))
            edit_->setAccessibleName(Latin1(box_.AccessibleName));
    }

protected:
    void Look(unsigned what) override
    {
        if (!edit_ && !Paintable())
            MakeEdit();
        if (!edit_)
            return; // the field repaints itself from the strip
        if (what & ChangeText) {
            const QString text = Latin1(box_.Text);
            if (edit_->text() != text)
                edit_->setText(text);
        }
        if (what & ChangeLook)
            StyleEdit();
    }

private:
    bool Paintable() const
    {
        const GlyphStrip* strip = GlyphStrip::For(box_.FontName, FontPixels(box_.FontSize));
        return strip && box_.BorderStyle == 0 && strip->CanShow(Latin1(box_.Text));
    }

    void MakeEdit()
    {
        if (edit_)
            return;
        edit_ = new QLineEdit(widget_);
        edit_->setTextMargins(0, 0, 0, 0);
        edit_->setContentsMargins(0, 0, 0, 0);
        edit_->setFocusPolicy(Qt::ClickFocus); // no caret blinking in a field the user has not chosen
        edit_->unsetCursor();                  // the field's pointer, not the line edit's own
        edit_->setAccessibleName(Latin1(box_.AccessibleName));
        StyleEdit();
        edit_->setText(Latin1(box_.Text));
        QObject::connect(edit_, &QLineEdit::textEdited,
                         [this](const QString& text) { box_.Text.SetQuietly(text.toLatin1().toStdString()); });
        edit_->setGeometry(widget_->rect());
        // The edit follows the field's size; the field's own geometry is the control's.
        widget_->installEventFilter(&resize_);
        resize_.edit = edit_;
        edit_->show();
    }

    void StyleEdit()
    {
        edit_->setFont(FieldFont(box_.FontName, box_.FontSize));
        // Text sits at the top of its field, so fields of different heights share one baseline.
        edit_->setAlignment(Qt::AlignTop | (box_.Alignment == vbCenter         ? Qt::AlignHCenter
                                            : box_.Alignment == vbRightJustify ? Qt::AlignRight
                                                                               : Qt::AlignLeft));
        // Colours through the palette, not a style sheet, which costs several times as much to paint.
        // The edit fills its whole rectangle itself.
        QPalette palette = edit_->palette();
        const QColor back = ColourOf(box_.BackColor), fore = ColourOf(box_.ForeColor);
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window})
            palette.setColor(role, back);
        palette.setColor(QPalette::Text, fore);
        edit_->setPalette(palette);
        edit_->setAutoFillBackground(true);
        edit_->setFrame(box_.BorderStyle != 0);
    }

    class Resize final : public QObject {
    public:
        QLineEdit* edit = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Resize && edit)
                edit->setGeometry(static_cast<QWidget*>(watched)->rect());
            return false;
        }
    };

    TextBox& box_;
    QLineEdit* edit_ = nullptr; // a child of the field, once there is one
    Resize resize_;
};

} // namespace

QFont FieldFont(const std::string&, float points)
{
    // Not the serif the program names: at the fields' 9 pixels it draws 9 as 3 and D as I, and a value
    // the user edits must read as plainly as the drawn glyphs it replaces. A plain sans keeps every
    // digit and letter apart at this size, crisp like the skin.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(FontPixels(points));
    font.setStyleHint(QFont::SansSerif);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

std::unique_ptr<WidgetPeer> MakeTextPeer(TextBox& box, QWidget* parent)
{
    return std::make_unique<TextPeer>(box, parent);
}

} // namespace toolkit::qt
