/*
 * Fits the window to its two switches, Dmode and Zoom; it runs at load and whenever a glyph flips
 * one.
 */
#include "app/Form1.h"

using namespace toolkit;

void Form1::SizeBox()
{
    if (Dmode == True) {
        tR.Width = 900; // covers tG and tB, room for the whole colour code
        tR.FontSize = 7;
        tR.AccessibleName = std::string("Colour code");
    } else {
        tR.Width = 300;
        tR.FontSize = 7;
        tR.AccessibleName = std::string("Red");
        tR.Height = 165;
    }
    if (Zoom == True) {
        ZoomGlyph.ToolTipText = "Hide Zoom Window";
        Picture = Expand.Picture.Get();
        Width = 2100;
        ZoomTime.Enabled = True;
        // Held for this one Blito and then cleared, since a ScreenDC left set would be released
        // again at unload.
        ScreenDC = GetDC(nullptr);
        Blito();
        ReleaseDC(nullptr, ScreenDC);
        ScreenDC = nullptr;
    } else {
        ZoomGlyph.ToolTipText = "Show Zoom Window";
        Picture = Shrunk.Picture.Get();
        Width = 1050;
        ZoomTime.Enabled = False;
    }
}
