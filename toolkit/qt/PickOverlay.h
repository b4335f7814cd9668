// The command line's one-shot pick: one frozen picture of every monitor shown over the whole screen,
// and a loupe beside the pointer with the enlarged pixels round the point, the cross and the colour.
#pragma once

#include "toolkit/Application.h"
#include "toolkit/core/CommandLine.h"

namespace toolkit::qt {

// Runs the pick once Qt runs. Returns the exit status: 0 with the colour printed on stdout, 1 when
// the user cancelled (nothing printed), 2 when the screen could not be read (why, on stderr).
int PickAnywhereNow(const PickAnywhere& program, const Options& options);

} // namespace toolkit::qt
