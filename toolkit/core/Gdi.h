// Device contexts and the drawing that every backend shares. Toolkit-internal.
#pragma once

#include "toolkit/Controls.h"

namespace toolkit::gdi {

HDC SurfaceContext(PictureBox& box);
void ForgetSurface(HDC dc);
// A line from (x1, y1) to (x2, y2) with its end point left out, clipped to the surface.
void DrawLine(Surface& surface, int x1, int y1, int x2, int y2, COLORREF pen, int drawMode);
// Nearest-pixel stretch: each source pixel becomes a solid block.
void Stretch(const COLORREF* source, int sourceWidth, int sourceHeight, Surface& target, int x, int y, int w, int h);

// Figures for tests and benchmarks.
int LiveScreenContexts();
long ScreenReads();

} // namespace toolkit::gdi
