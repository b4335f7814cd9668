// The command line's one-shot pick: one frozen picture of every monitor shown over the whole screen,
// and a loupe beside the pointer with the enlarged pixels round the point, the cross and the colour.
#pragma once

#include "toolkit/Application.h"
#include "toolkit/qt/CommandLine.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

namespace toolkit::qt {

// Runs the pick once Qt runs. Returns the exit status: 0 with the colour printed on stdout, 1 when
// the user cancelled (nothing printed), 2 when the screen could not be read (why, on stderr).
int PickAnywhereNow(const PickAnywhere& program, const Options& options);

// Where the loupe of this size goes for the point: gap pixels right of and below it, or left of or above
// it where the monitor that shows the point ends first, and always wholly on that monitor.
QRect LoupePlace(QPoint point, QSize size, int gap, const std::vector<QRect>& monitors);

} // namespace toolkit::qt
