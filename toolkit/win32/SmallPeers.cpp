/*
 * Paints text fields from a table of hand-drawn glyphs and hands a field over to the system's edit
 * window once the glyphs no longer suffice or the user presses in it. Paintable decides whether
 * the glyphs will do, Paint draws them, and StartEditing makes the switch, which nothing here
 * reverses. The rest sets the pointer image for a control and holds the lookup tables shared by
 * the peers.
 */
#include "toolkit/win32/SmallPeers.h"

#include "toolkit/core/FieldLayout.h"

#include "resources/FieldGlyphs.h"

#include <cstring>

namespace toolkit::win32 {

long presents = 0;

void CursorNow(FormPeer& form, const Control& c)
{
    Holder* holder = form.HolderOf(c);
    if (!holder)
        return;
    int x, y;
    // During a press only the pressed control may set the image, wherever the pointer is;
    // otherwise the control must be the topmost one under it. x and y are read only after
    // PointerIn has succeeded.
    if (holder->Holding() ? holder->Pressed(c) : sys::PointerIn(holder->Window(), x, y) && holder->HitTest(x, y) == &c)
        sys::SetCursor(CursorOf(c));
}

int Align(const TextBox& box) { return box.Alignment == vbCenter ? 2 : box.Alignment == vbRightJustify ? 1 : 0; }

namespace {
const resources::FieldGlyph* GlyphOf(char c)
{
    for (const resources::FieldGlyph& g : resources::FieldGlyphs)
        if (g.c == c)
            return &g;
    return nullptr;
}
// The first row stands for the whole glyph, so all rows of a glyph must be equally long: Paint
// indexes each of them up to this width.
int GlyphWidth(const resources::FieldGlyph& g) { return static_cast<int>(std::strlen(g.rows[0])); }
} // namespace

bool TextPeer::Paintable() const
{
    const int pixels = FontPixels(box_.FontSize);
    if (box_.FontName.Get() != "Times New Roman" || box_.BorderStyle != 0 || pixels % resources::FieldGlyphPixels != 0)
        return false;
    // Paint dereferences GlyphOf without a check, so a text that fails here must switch to the
    // edit before the field is painted again; Changed sees to that.
    for (char c : box_.Text.Get())
        if (!GlyphOf(c))
            return false;
    return true;
}

void TextPeer::StartEditing()
{
    editing_ = true;
    // Recorded here so that the text check later in Changed finds nothing new and does not set the
    // edit's text twice.
    shown_ = box_.Text;
    sys::SetEditText(window_, shown_);
    sys::Show(window_, box_.Visible != False);
    const sys::Box field = FormPeer::BoxOf(box_);
    sys::Invalidate(parent_, &field);
}

void TextPeer::Edit(int x, int y)
{
    StartEditing();
    sys::Focus(window_);
    // The edit starts TextTop below the field's top, so a press at y 5 in the field is y 4 in the
    // edit.
    sys::PressAt(window_, x, y - TextTop);
}

void TextPeer::Paint(sys::Painter& p) const
{
    const sys::Box field = FormPeer::BoxOf(box_);
    p.Fill(field, box_.BackColor);
    // Laid out as the Linux fields lay them out, in the glyphs' pixels at a scale of 1 (two in from each
    // side, the text centred on the width it uses), then each pixel a block of the scale.
    const int k = std::max(1, FontPixels(box_.FontSize) / resources::FieldGlyphPixels);
    constexpr int TextRow = 1 + resources::FieldGlyphTop;
    const std::string& text = box_.Text;
    // One blank column before the first glyph and one after each: two glyphs 5 wide use 1 + 6 + 6
    // = 13.
    int used = 1;
    for (char c : text)
        used += GlyphWidth(*GlyphOf(c)) + 1;
    // From here pen, col and row count glyph pixels; multiplying by k turns them into window
    // pixels.
    int pen = FieldTextLeft(field.w / k, used, box_.Alignment);
    for (char c : text) {
        const resources::FieldGlyph& g = *GlyphOf(c);
        const int width = GlyphWidth(g);
        for (int row = 0; row < resources::FieldGlyphRows; ++row)
            for (int col = 0; col < width;) {
                if (g.rows[row][col] != '#') {
                    ++col;
                    continue;
                }
                // With k 2, pen 3 and ink in columns 1 to 3, run stops at 4 and the block spans 8
                // to 14.
                int run = col;
                while (run < width && g.rows[row][run] == '#')
                    ++run;
                // One block for a run of ink, clipped to the field.
                const int left = std::max(0, (pen + col) * k), right = std::min(field.w, (pen + run) * k);
                const int top = (TextRow + row) * k;
                if (left < right && top < field.h)
                    p.Fill(sys::Box{field.x + left, field.y + top, right - left, std::min(k, field.h - top)},
                           box_.ForeColor);
                col = run;
            }
        pen += width + 1;
    }
}

// These tables own nothing, so an entry must be gone before the control or peer it points to is
// used no more.
std::map<const Control*, sys::Handle>& Windows()
{
    static std::map<const Control*, sys::Handle> windows;
    return windows;
}
std::map<const Control*, Holder*>& Holders()
{
    static std::map<const Control*, Holder*> holders;
    return holders;
}
std::map<unsigned, TimerPeer*>& Timers()
{
    static std::map<unsigned, TimerPeer*> timers;
    return timers;
}

} // namespace toolkit::win32
