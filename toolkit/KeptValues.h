// Values a backend keeps from one run to the next (the desktop portal's restore token, say). They live
// with the program's settings, which the program alone writes: it hands the backends this service
// before the window is made, and a backend asks it to keep a value instead of opening the settings'
// key itself.
#pragma once

#include <string>

namespace toolkit {

class KeptValues {
public:
    virtual ~KeptValues() = default;
    // What was kept under the name; empty when nothing was.
    virtual std::string Kept(const std::string& name) = 0;
    // Kept at once, so a run that ends badly keeps it too.
    virtual void Keep(const std::string& name, const std::string& value) = 0;
};

// The program's, for as long as it runs; null (nothing kept) until the program says.
void KeepValuesWith(KeptValues* values);
KeptValues* ProgramKeptValues();

} // namespace toolkit
