// Starting the program on a backend: creates the window, runs Load, shows it and runs its events
// until the program ends. Returns the program's exit status.
#pragma once

#include "toolkit/Controls.h"

#include <functional>
#include <memory>

namespace toolkit {

int RunApplication(int argc, char** argv, const std::function<std::unique_ptr<Form>()>& makeMainWindow);

} // namespace toolkit
