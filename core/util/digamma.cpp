/*
 * Computes psi(x) from two rational approximations, one up to 3 and one for larger arguments,
 * after reflecting x below 0.5 to 1 - x. Failures set a code and go through
 * error_message_by_level, which filters by the message level and writes to the output unit. Level,
 * units and remembered name are unguarded process-wide state, so calls from several threads would
 * share them.
 */
#include "core/util/digamma.hpp"

#include <cmath>
#include <cstdio>

#include "core/util/numfmt.hpp"
#include "core/util/units.hpp"
#include "core/numerics/angles.hpp"

namespace smallmath {

namespace {

// Message settings and the remembered routine name, one set per process.
int messageLevel = 4;
int outputUnit = fileutil::kStdoutUnit;
int inputUnit = fileutil::kStdinUnit;
std::string currentName = "      ";
std::string rememberedName = "      ";
bool remembered = false;

// Cuts or pads to exactly six characters, so that the comparison with "UERSET" and the printed
// names have a fixed width.
std::string name6(std::string_view name) {
    std::string s(name.substr(0, std::min<std::size_t>(name.size(), 6)));
    s.resize(6, ' ');
    return s;
}

using numutil::kPi;

double P1(double x) {
    return ((((((((0.004510468124576294 * x + 5.493285583300039) * x + 376.4669317592928) * x +
                 7952.5490849152) * x + 71451.59581895193) * x + 306559.76301987364) * x +
              636069.9778896446) * x + 580413.1278353757) * x + 165856.95029761022);
}

double Q1(double x) {
    return ((((((((x + 96.14165477422236) * x + 2628.771579058119) * x + 29862.497022250278) * x +
                 162065.66091533672) * x + 434878.8071276833) * x + 542563.8453726999) * x +
              242421.85002017985) * x + 6.415522378357623e-8);
}

// With Q2, the tail of the large-argument form. At w = 0 the ratio is -0.24615 / 2.95382 = -1/12,
// the leading coefficient of the asymptotic series.
double P2(double w) {
    return ((((-2.4313931584346555 * w - 10.77240563464793) * w - 10.422683363883529) * w -
             3.0502476808038677) * w - 0.24615139673456288);
}

double Q2(double w) {
    return (((((w + 38.68046608354867) * w + 140.5216313263703) * w + 128.62137781526425) * w +
             36.89835384569604) * w + 2.953816760814839);
}

double pole(double x, int& code) {
    code = x <= 0 ? 130 : 131;
    error_message_by_level(code, "MMPSI ");
    return code == 130 ? 1.797693e307 : -1.797693e307;
}

}  // namespace

double MMPSI(double x, int& code) {
    code = 0;
    double c = 0;
    double xx = x;
    if (x < 0.5) {
        // Reflection psi(x) = psi(1 - x) - pi / tan(pi x), with tan(pi x)
        // reduced to an octant of the circle.
        if (std::fabs(x) <= 0x1.0p-32) {
            if (std::fabs(x) * 0x1.0p61 < 7.65e-283) return pole(x, code);
            // So close to zero pi / tan(pi x) equals 1 / x to working precision, so the tangent is
            // not needed.
            c = -1 / x;
        } else {
            double w = std::fabs(x);
            // From 2^52 on a double has no fractional part, so the tangent of pi x can't be
            // determined.
            if (w >= 4503599627370496.0) {
                code = 129;
                error_message_by_level(code, "MMPSI ");
                return 0;
            }
            // The tangent is odd and w is |x|, so the sign of x is carried by s.
            double s = x < 0 ? kPi / 4 : -kPi / 4;
            w = w - std::trunc(w);
            // q is the quarter of the unit interval that holds the fraction. For x = -0.3 the
            // fraction 0.3 gives q = 1 and w = 0.2, turned to 0.8, so z = 0.2 pi and c = pi
            // tan(0.2 pi), which equals pi / tan(0.3 pi).
            const int q = int(4 * w);
            w = 4 * (w - q / 4.0);
            if (q % 2 == 1) w = 1 - w;
            if (q == 2 || q == 3) s = -s;
            const double z = (kPi / 4) * w;
            if (q == 1 || q == 2) {
                c = 4 * s * std::tan(z);
            } else {
                // Only a zero fraction gets here with z = 0, that is, a negative integer x.
                if (z == 0) return pole(x, code);
                c = 4 * s / std::tan(z);
            }
        }
        xx = 1 - x;
    }
    // The factor xx - 1.4616321449683618 holds the positive zero of psi explicitly, which keeps
    // relative accuracy close to it.
    if (xx <= 3) return P1(xx) * (xx - 1.4616321449683618) / Q1(xx) + c;
    if (c == 0) c = 0;  // -0 taken as +0
    // Beyond this size 0.5 / xx is lost in the rounding of the logarithm.
    if (xx >= 5764607523034235.0) return std::log(xx) + c;
    const double w = 1 / (xx * xx);
    return std::log(xx) + ((c - 0.5 / xx) + w * P2(w) / Q2(w));
}

void error_message_by_level(int& code, std::string_view name) {
    currentName = name6(name);
    if (code < -32) {
        rememberedName = currentName;
        remembered = true;
        return;
    }
    if (currentName == "UERSET" && code >= -32 && code <= 32) {
        const int old = messageLevel;
        messageLevel = (code >= 0 && code <= 4) ? code : 4;
        code = old;
        // A remembered name lasts for one following call only, whether that call prints, is
        // filtered out or sets the level.
        remembered = false;
        return;
    }
    const char* title;
    int minLevel, width;
    if (code >= 129 && code <= 999)
        title = " *** TERMINAL ERROR", minLevel = 1, width = 3;
    else if (code >= 65 && code <= 128)
        title = " *** WARNING WITH FIX ERROR", minLevel = 2, width = 3;
    else if (code >= 33 && code <= 64)
        title = " *** WARNING ERROR", minLevel = 3, width = 3;
    else
        title = " *** UNDEFINED ERROR", minLevel = 4, width = 5;
    if (messageLevel < minLevel) {
        remembered = false;
        return;
    }
    std::string line(title);
    line.resize(29, ' ');
    line += "(IER = ";
    line += numfmt::int_text_width(code, width);
    line += ") FROM IMSL ROUTINE ";
    if (remembered) line += rememberedName + "=";
    line += currentName;
    remembered = false;
    fileutil::unit_write_line(outputUnit, line);
}

void io_units(int op, int& input, int& output) {
    switch (op) {
    case 1:
        input = inputUnit;
        output = outputUnit;
        break;
    case 2:
        inputUnit = input;
        break;
    case 3:
        outputUnit = output;
        break;
    default:
        break;
    }
}

}  // namespace smallmath
