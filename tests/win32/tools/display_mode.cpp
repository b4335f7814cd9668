// Sets the primary display's mode as a user's control panel or a game would, so the tests can shrink
// the screen under the running program:  display_mode WIDTH HEIGHT  |  display_mode reset
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    LONG result;
    if (argc == 2 && std::strcmp(argv[1], "reset") == 0) {
        result = ChangeDisplaySettingsExA(nullptr, nullptr, nullptr, 0, nullptr);
    } else if (argc == 3) {
        // The current mode, with its size changed: depth and rate as they are.
        DEVMODEA mode{};
        mode.dmSize = sizeof mode;
        EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
        mode.dmPelsWidth = static_cast<DWORD>(std::atoi(argv[1]));
        mode.dmPelsHeight = static_cast<DWORD>(std::atoi(argv[2]));
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        result = ChangeDisplaySettingsExA(nullptr, &mode, nullptr, 0, nullptr);
    } else {
        std::fprintf(stderr, "usage: display_mode WIDTH HEIGHT | display_mode reset\n");
        return 2;
    }
    if (result != DISP_CHANGE_SUCCESSFUL) {
        std::fprintf(stderr, "display_mode: ChangeDisplaySettingsEx answered %ld\n", static_cast<long>(result));
        return 1;
    }
    return 0;
}
