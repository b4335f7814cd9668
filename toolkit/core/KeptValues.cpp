/*
 * Holds one program-wide KeptValues pointer, not owned, null until KeepValuesWith sets it.
 */
#include "toolkit/KeptValues.h"

namespace toolkit {

namespace {
KeptValues* kept = nullptr;
} // namespace

void KeepValuesWith(KeptValues* values) { kept = values; }

KeptValues* ProgramKeptValues() { return kept; }

} // namespace toolkit
