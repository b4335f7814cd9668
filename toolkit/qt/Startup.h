// What the Qt backend sets up before the application object exists.
#pragma once

#include <string>
#include <vector>

namespace toolkit::qt {

// Qt's own scaling would round the pointer and the window to logical pixels; the program counts
// device pixels, 15 twips each, whatever scale the desktop asks for. Also keeps Qt on X, painting without
// shared memory, with the pointer's events from the core protocol, on Qt's own event loop.
void OneDevicePixelPerPixel();
// The environment as it was before that, for the programs the picker opens: what the backend asks
// of Qt is for this process alone.
std::vector<std::string> StartingEnvironment();

} // namespace toolkit::qt
