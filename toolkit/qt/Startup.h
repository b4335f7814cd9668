// What the Qt backend sets up before the application object exists.
#pragma once

namespace toolkit::qt {

// Qt's own scaling would round the pointer and the window to logical pixels; the program counts
// device pixels, 15 twips each, whatever scale the desktop asks for. Also keeps Qt on X, painting without shared memory.
void OneDevicePixelPerPixel();

} // namespace toolkit::qt
