// Fatal stop, assertions and size checks of the numerical library.
//
// A routine of the library that meets an argument it cannot accept, or a
// breakdown it cannot recover from, writes one diagnostic line to standard
// output (a leading blank, a head text, then the message or tag) and stops.
// In this program the stop is the exception FatalStop: it carries the line
// and the stop text ("program terminated by nrerror", ...).  Every entry
// point of the core that the front end or a console driver calls catches it
// and reports it as an ordinary core error (status 1), so a numerical
// breakdown never ends the process and never loses the user's work.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace numutil {

class FatalStop : public std::runtime_error {
public:
    FatalStop(std::string line, std::string stop_text)
        : std::runtime_error(line), line_(std::move(line)), stopText_(std::move(stop_text)) {}
    // The diagnostic line without its leading blank, e.g. "nrerror: singular matrix".
    const std::string& line() const noexcept { return line_; }
    // The stop text, e.g. "program terminated by assert_eq2".
    const std::string& stop_text() const noexcept { return stopText_; }

private:
    std::string line_;
    std::string stopText_;
};

// Writes " nrerror: <message>" to standard output and throws FatalStop.
[[noreturn]] void nrerror(std::string_view message);

// Assertions: every condition must hold.
void assert1(bool n1, std::string_view tag);
void assert2(bool n1, bool n2, std::string_view tag);
void assert3(bool n1, bool n2, bool n3, std::string_view tag);
void assert4(bool n1, bool n2, bool n3, bool n4, std::string_view tag);
void assert_v(const std::vector<bool>& n, std::string_view tag);

// Size checks: all sizes equal; the result is the first size.
int assert_eq2(int n1, int n2, std::string_view tag);
int assert_eq3(int n1, int n2, int n3, std::string_view tag);
int assert_eq4(int n1, int n2, int n3, int n4, std::string_view tag);
int assert_eqn(const std::vector<int>& nn, std::string_view tag);

// Writes the diagnostic line and throws; shared by all of the above.
[[noreturn]] void fatal_stop(std::string_view head, std::string_view text,
                             std::string_view stop_text);

}  // namespace numutil
