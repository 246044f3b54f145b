#include "core/crystal/listing_format.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace listfmt {

namespace {

std::string fit(std::string s, int width) {
    if (static_cast<int>(s.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
    return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

}  // namespace

std::string int_field(long long v, int width) { return fit(std::to_string(v), width); }

std::string fixed_field(double v, int width, int decimals) { return fit(real_text(v, decimals), width); }

std::string sci_field(double v, int width, int decimals) {
    std::string mant(static_cast<std::size_t>(decimals), '0');
    int exp10 = 0;
    if (v != 0.0 && std::isfinite(v)) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%.*e", decimals - 1, std::fabs(v));
        std::string s(buf);
        const auto e = s.find('e');
        mant.clear();
        for (std::size_t i = 0; i < e; ++i)
            if (s[i] != '.') mant += s[i];
        exp10 = std::atoi(s.c_str() + e + 1) + 1;
    }
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "E%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
    return fit(std::string(v < 0 ? "-" : "") + "0." + mant + ebuf, width);
}

std::string text_field(std::string_view s, std::size_t width) {
    std::string t(s.substr(0, width));
    t.resize(width, ' ');
    return t;
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' '); }

std::string real_text(double v, int decimals) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace listfmt
