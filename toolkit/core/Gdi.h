// Picture-box drawing, as each backend's screen calls supply it. Toolkit-internal.
#pragma once

#include "toolkit/Controls.h"

#include <string>

namespace toolkit::gdi {

// The device context of a picture box's drawing, and its end with the box.
HDC SurfaceContext(PictureBox& box);
void ForgetSurface(HDC dc);
// The box's drawing copied out and put back, wherever the backend keeps it.
Surface CopyDrawing(PictureBox& box);
void PutDrawing(PictureBox& box, const Surface& drawing);
// A line in the box's DrawMode and ForeColor, in the box's pixels, its end point left out.
void BoxLine(PictureBox& box, int x1, int y1, int x2, int y2);

// The drawing kept as a Surface, for the backends that have no system drawing of their own.
// A line from (x1, y1) to (x2, y2) with its end point left out, clipped to the surface.
void DrawLine(Surface& surface, int x1, int y1, int x2, int y2, COLORREF pen, int drawMode);
// Nearest-pixel stretch: each source pixel becomes a solid block.
void Stretch(const COLORREF* source, int sourceWidth, int sourceHeight, Surface& target, int x, int y, int w, int h);

// The screen contexts a backend's GetDC handed out and its ReleaseDC has not yet taken back.
void HoldScreenContext(HDC dc);
bool IsScreenContext(HDC dc);
// False when the context was no screen context still held.
bool DropScreenContext(HDC dc);
// Counts one read of the screen, however large.
void CountScreenRead();

// A read of the screen failed, for this reason (a few words, the same each time for the same cause,
// with no coordinates in it; none while a source's picture is still on its way). Each reason is said
// once on stderr, until the reads recover: an event whose reads of the screen all succeeded ends the
// failure, and a later one is said again.
void ReadFailed(const std::string& why);
// What the line on stderr says follows from a failed read ("the readout shows that nothing was read").
void SayOfFailedReads(const char* what);
void ReadSucceeded();
// At the end of every event: settles whether its reads recovered.
void SettleReads();
// True from a failed read until an event whose reads all succeeded.
bool ReadsFailing();
// Reads the pixel in the middle of the primary monitor: at start, whether the screen can be read at
// all. A failure is said and leaves the reads failing.
void ProbeScreen();

// Figures for tests and benchmarks: screen contexts held, and reads of the screen.
int LiveScreenContexts();
long ScreenReads();

} // namespace toolkit::gdi
