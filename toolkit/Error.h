// A raised error: what a handler throws when it cannot go on. Only the toolkit's event dispatch
// catches it; it shows the description and ends the program.
#pragma once

#include <cstdint>
#include <string>

namespace toolkit {

struct RaisedError {
    std::int32_t Number = 0;
    std::string Source;
    std::string Description;
};

[[noreturn]] inline void Raise(std::int32_t number, std::string source, std::string description)
{
    throw RaisedError{number, std::move(source), std::move(description)};
}

} // namespace toolkit
