// A colour picked anywhere on the screen without the window (the command line's one-shot pick): the
// forms it is given in, and keeping it among the recent colours the window shows.
#pragma once

#include "toolkit/Application.h"

toolkit::PickAnywhere PickAnywhereForms();
