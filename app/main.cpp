#include "app/Form1.h"
#include "app/PickAnywhere.h"
#include "settings/KeptValues.h"
#include "toolkit/Application.h"

int main(int argc, char** argv)
{
    // What the backends keep from run to run goes into the settings, through the program.
    SettingsKeptValues kept;
    toolkit::KeepValuesWith(&kept);
    const int status =
        toolkit::RunApplication(argc, argv, [] { return std::make_unique<Form1>(); }, PickAnywhereForms());
    toolkit::KeepValuesWith(nullptr);
    return status;
}
