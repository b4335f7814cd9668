// A window of value fields drawn as the program draws its own (grey, no border, the fields' font), one
// for each alignment, each showing the text in SWATCHLY_PROBE_TEXT: what the real-X tests read back
// from the screen's pixels. Run by them, never by a user.
#include "toolkit/Application.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace toolkit;

class FieldProbe final : public Form {
public:
    explicit FieldProbe(const std::string& text) : Form("FieldProbe")
    {
        Caption = "Swatchly";
        Left = 1500; // at (100, 100)
        Top = 1500;
        Width = 1200;
        Height = 900;
        const int alignments[] = {vbLeftJustify, vbCenter, vbRightJustify};
        for (int i = 0; i < 3; ++i) {
            TextBox& t = fields_[i];
            t.Left = 150;
            t.Top = 150.0f + 300.0f * static_cast<float>(i);
            t.Width = 900; // 60 pixels, as the red field in hexadecimal mode
            t.Height = 225;
            t.BackColor = RGB(192, 192, 192);
            t.BorderStyle = 0;
            t.Alignment = alignments[i];
            t.FontName = "Times New Roman";
            t.FontSize = 6.75f;
            t.Text = text;
            Add(t);
        }
    }

private:
    TextBox fields_[3] = {TextBox("Field", 0), TextBox("Field", 1), TextBox("Field", 2)};
};

} // namespace

int main(int argc, char** argv)
{
    const char* text = std::getenv("SWATCHLY_PROBE_TEXT");
    const std::string shown = text ? text : "";
    return RunApplication(argc, argv, [&] { return std::make_unique<FieldProbe>(shown); });
}
