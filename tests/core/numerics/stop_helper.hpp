// Runs a callable that must end in a fatal stop; returns the stop's line and
// stop text (empty, with a test failure, when it returned normally).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/numerics/nrerror.hpp"

template <class F>
std::pair<std::string, std::string> stopOf(F&& f) {
    try {
        f();
    } catch (const numutil::FatalStop& e) {
        return {e.line(), e.stop_text()};
    }
    ADD_FAILURE() << "no fatal stop";
    return {};
}

inline std::string assertTag(const std::string& tag) {
    return "nrerror: an assertion failed with this tag:" + tag;
}
inline std::string sizeTag(const std::string& tag) {
    return "nrerror: an assert_eq failed with this tag:" + tag;
}
