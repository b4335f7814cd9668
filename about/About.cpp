/*
 * Shows the About panel over the window, sends its labels' clicks to the browser, the mail program
 * or back to the picker, and stops the refresh timer on opening.
 */
#include "about/Endpoints.h"
#include "app/Form1.h"

#include "toolkit/Error.h"

using namespace toolkit;

void Form1::picEnlarge_Click()
{
    ZoomTime.Enabled = False;
    Width = 2100;
    About.Visible = True;
}

void Form1::Label2_Click(int Index)
{
    switch (Index) {
    case 0:
    case 1:
        try {
            Shell(Index == 0 ? std::string("Explorer ") + endpoints::WebPage
                             : std::string("Explorer mailto:") + endpoints::SupportAddress,
                  vbNormalFocus);
        } catch (const RaisedError& error) {
            // No browser or mail program is no reason to lose the picker and its settings.
            MsgBox(error.Description);
        }
        break;
    case 2:
        // SizeBox narrows the window again when the zoom view is off: opening the panel had
        // widened it to 2100.
        SizeBox();
        About.Visible = False;
        ZoomTime.Enabled = Zoom;
        break;
    default:
        break;
    }
}

void Form1::Label2_MouseMove(int Index, std::int16_t, std::int16_t, float, float)
{
    Label2[Index].MouseIcon = MailLabel.MouseIcon.Get();
}
