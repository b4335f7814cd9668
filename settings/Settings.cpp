#include "app/Form1.h"

using namespace toolkit;

// Placeholder until the registry lands: the built-in defaults.
void Form1::LoadSettings()
{
    Dmode = 0;
    Top = ScreenHeight() / 2;
    Left = ScreenWidth() / 2;
    ZFact = 10;
    Zoom = -1;
}

void Form1::SaveSettings() {}
