/*
 * Turns failed checks into one diagnostic line on standard output and an exception. Every check
 * and nrerror itself end in fatal_stop, which never returns, so code after a passed check can rely
 * on its condition. The size checks hand back the common size, letting callers test and fetch a
 * dimension in one step.
 */
#include "core/numerics/nrerror.hpp"

#include <cstdio>

namespace numutil {

namespace {
// The tag follows the colon directly, without a blank.
constexpr std::string_view kAssertHead = "nrerror: an assertion failed with this tag:";
constexpr std::string_view kAssertEqHead = "nrerror: an assert_eq failed with this tag:";
}  // namespace

void fatal_stop(std::string_view head, std::string_view text, std::string_view stop_text) {
    std::string line;
    line.reserve(head.size() + text.size());
    line.append(head);
    line.append(text);
    // One list-directed line: a leading blank, then the text in full length.
    std::fputc(' ', stdout);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Flushed before the throw, so the line is handed on even if the exception is never caught.
    std::fflush(stdout);
    // The exception carries the line without the leading blank and newline, which are written
    // separately above.
    throw FatalStop(line, std::string(stop_text));
}

void nrerror(std::string_view message) {
    fatal_stop("nrerror: ", message, "program terminated by nrerror");
}

void assert1(bool n1, std::string_view tag) {
    if (!n1) fatal_stop(kAssertHead, tag, "program terminated by assert1");
}

void assert2(bool n1, bool n2, std::string_view tag) {
    if (!(n1 && n2)) fatal_stop(kAssertHead, tag, "program terminated by assert2");
}

void assert3(bool n1, bool n2, bool n3, std::string_view tag) {
    if (!(n1 && n2 && n3)) fatal_stop(kAssertHead, tag, "program terminated by assert3");
}

void assert4(bool n1, bool n2, bool n3, bool n4, std::string_view tag) {
    if (!(n1 && n2 && n3 && n4)) fatal_stop(kAssertHead, tag, "program terminated by assert4");
}

// An empty list passes, as no condition fails.
void assert_v(const std::vector<bool>& n, std::string_view tag) {
    for (bool b : n)
        if (!b) fatal_stop(kAssertHead, tag, "program terminated by assert_v");
}

int assert_eq2(int n1, int n2, std::string_view tag) {
    if (n1 != n2) fatal_stop(kAssertEqHead, tag, "program terminated by assert_eq2");
    return n1;
}

int assert_eq3(int n1, int n2, int n3, std::string_view tag) {
    if (!(n1 == n2 && n2 == n3)) fatal_stop(kAssertEqHead, tag, "program terminated by assert_eq3");
    return n1;
}

int assert_eq4(int n1, int n2, int n3, int n4, std::string_view tag) {
    if (!(n1 == n2 && n2 == n3 && n3 == n4))
        fatal_stop(kAssertEqHead, tag, "program terminated by assert_eq4");
    return n1;
}

int assert_eqn(const std::vector<int>& nn, std::string_view tag) {
    // An empty list has no size to return, so it is a failure here, unlike in assert_v.
    if (nn.empty()) fatal_stop(kAssertEqHead, tag, "program terminated by assert_eqn");
    for (std::size_t i = 1; i < nn.size(); ++i)
        if (nn[i] != nn[0]) fatal_stop(kAssertEqHead, tag, "program terminated by assert_eqn");
    return nn[0];
}

}  // namespace numutil
