// What an action raised, for tests of the errors the program raises; a failure when it raised nothing.
#pragma once

#include "toolkit/Error.h"

#include <gtest/gtest.h>

#include <functional>

inline toolkit::RaisedError Raised(const std::function<void()>& action)
{
    try {
        action();
    } catch (const toolkit::RaisedError& e) {
        return e;
    }
    ADD_FAILURE() << "nothing was raised";
    return {};
}
