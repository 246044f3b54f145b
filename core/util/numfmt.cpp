#include "core/util/numfmt.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/util/textutil.hpp"

namespace textutil {

namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(std::max(w, 0)), '*'); }

std::string padLeft(std::string s, int w) {
    if (w <= 0) return s;
    if (static_cast<int>(s.size()) > w) return stars(w);
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string nonFinite(double v, int w) {
    std::string s = std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity");
    if (w > 0 && static_cast<int>(s.size()) > w && std::isinf(v)) s = v < 0 ? "-Inf" : "Inf";
    return padLeft(s, w);
}

// printf-style formatting in the C locale's notation ("." always).
std::string printfNumber(const char* spec, int precision, double v) {
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, spec, precision, v);
    return std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, 511)));
}

// Rounds |v| to `digits` significant digits: mantissa digits and decimal
// exponent X such that |v| ~ d0.d1d2... x 10^X.
void significant(double v, int digits, std::string& mantissa, int& exponent) {
    const std::string s = printfNumber("%.*e", std::max(digits - 1, 0), std::fabs(v));
    const std::size_t e = s.find('e');
    mantissa.clear();
    for (std::size_t k = 0; k < e; ++k)
        if (s[k] != '.') mantissa.push_back(s[k]);
    exponent = std::atoi(s.c_str() + e + 1);
}

std::string exponentField(int x, int e) {
    const int mag = std::abs(x);
    std::string digits = std::to_string(mag);
    const char sign = x < 0 ? '-' : '+';
    if (static_cast<int>(digits.size()) <= e) {
        digits.insert(0, static_cast<std::size_t>(e) - digits.size(), '0');
        return std::string("E") + sign + digits;
    }
    if (e == 2 && mag <= 999) return std::string(1, sign) + digits;  // "+100" without the letter
    return {};                                                        // does not fit
}

}  // namespace

// ---- Single edit descriptors --------------------------------------------

std::string edit_i(long long value, int w, int m) {
    std::string digits = std::to_string(value < 0 ? -static_cast<unsigned long long>(value)
                                                  : static_cast<unsigned long long>(value));
    if (m >= 0 && static_cast<int>(digits.size()) < m)
        digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
    if (m == 0 && value == 0) digits.clear();
    if (value < 0) digits.insert(0, "-");
    return padLeft(digits, w);
}

std::string edit_f(double value, int w, int d) {
    if (!std::isfinite(value)) return nonFinite(value, w);
    d = std::max(d, 0);
    std::string s = printfNumber("%.*f", d, value);
    if (d == 0) s.push_back('.');
    if (w > 0 && static_cast<int>(s.size()) > w) {
        // The leading zero is optional: "0.500" may become ".500".
        if (s.rfind("0.", 0) == 0)
            s.erase(0, 1);
        else if (s.rfind("-0.", 0) == 0)
            s.erase(1, 1);
    }
    return padLeft(s, w);
}

std::string edit_e(double value, int w, int d, int e) {
    if (!std::isfinite(value)) return nonFinite(value, w);
    d = std::max(d, 0);
    std::string digits;
    int x = 0;
    if (value == 0.0) {
        digits.assign(static_cast<std::size_t>(d), '0');
        x = 0;
    } else {
        significant(value, std::max(d, 1), digits, x);
        x += 1;  // 0.d1d2... form
        if (d == 0) digits.clear();
    }
    const std::string ex = exponentField(x, e);
    if (ex.empty()) return stars(w);
    std::string s = std::signbit(value) ? "-" : "";
    s += "0." + digits + ex;
    if (w > 0 && static_cast<int>(s.size()) > w) {
        const std::size_t z = s.find("0.");
        s.erase(z, 1);
    }
    return padLeft(s, w);
}

std::string edit_es(double value, int w, int d) {
    if (!std::isfinite(value)) return nonFinite(value, w);
    d = std::max(d, 0);
    std::string digits;
    int x = 0;
    if (value == 0.0) {
        digits.assign(static_cast<std::size_t>(d) + 1, '0');
    } else {
        significant(value, d + 1, digits, x);
    }
    const std::string ex = exponentField(x, 2);
    if (ex.empty()) return stars(w);
    std::string s = std::signbit(value) ? "-" : "";
    s += digits.substr(0, 1) + "." + digits.substr(1) + ex;
    return padLeft(s, w);
}

std::string edit_g(double value, int w, int d) {
    if (!std::isfinite(value)) return nonFinite(value, w);
    const int n = 4;  // blanks that stand for the exponent field
    if (value == 0.0) {
        if (w > 0 && w - n < 1) return stars(w);
        return edit_f(value, w > 0 ? w - n : 0, std::max(d - 1, 0)) + std::string(n, ' ');
    }
    std::string mantissa;
    int x = 0;
    significant(value, std::max(d, 1), mantissa, x);
    const int s = x + 1;  // integer digits of the rounded value
    if (s >= 0 && s <= d) {
        if (w > 0 && w - n < 1) return stars(w);
        return edit_f(value, w > 0 ? w - n : 0, d - s) + std::string(n, ' ');
    }
    return edit_e(value, w, d);
}

std::string edit_a(std::string_view text, int w) {
    if (w < 0) return std::string(text);
    if (static_cast<int>(text.size()) >= w) return std::string(text.substr(0, static_cast<std::size_t>(w)));
    return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + std::string(text);
}

// ---- Edit-format interpreter ----------------------------------------------

namespace {

struct Node {
    enum Kind { I, F, E, ES, G, A, L, X, Slash, Literal, Group } kind = I;
    int repeat = 1;
    int w = -1, d = -1, e = 2, m = -1;
    std::string literal;
    std::vector<Node> group;
};

class FormatParser {
public:
    explicit FormatParser(std::string_view f) : f_(f) {}

    bool parse(std::vector<Node>& out) {
        skipBlanks();
        if (!eat('(')) return false;
        if (!list(out)) return false;
        skipBlanks();
        return pos_ == f_.size();
    }

private:
    bool list(std::vector<Node>& out) {
        for (;;) {
            skipBlanks();
            if (eat(')')) return true;
            if (pos_ >= f_.size()) return false;
            if (eat(',')) continue;
            Node node;
            if (!item(node)) return false;
            out.push_back(std::move(node));
        }
    }

    bool item(Node& node) {
        int count = -1;
        if (pos_ < f_.size() && is_digit(f_[pos_])) count = number();
        skipBlanks();
        if (pos_ >= f_.size()) return false;
        const char c = to_upper_ascii(f_[pos_]);
        if (c == '(') {
            ++pos_;
            node.kind = Node::Group;
            node.repeat = count < 0 ? 1 : count;
            return list(node.group);
        }
        if (c == '\'' || c == '"') {
            const char q = f_[pos_++];
            for (;;) {
                if (pos_ >= f_.size()) return false;
                if (f_[pos_] == q) {
                    if (pos_ + 1 < f_.size() && f_[pos_ + 1] == q) {
                        node.literal.push_back(q);
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                node.literal.push_back(f_[pos_++]);
            }
            node.kind = Node::Literal;
            return true;
        }
        if (c == '/') {
            ++pos_;
            node.kind = Node::Slash;
            node.repeat = count < 0 ? 1 : count;
            return true;
        }
        ++pos_;
        node.repeat = count < 0 ? 1 : count;
        switch (c) {
            case 'X':
                node.kind = Node::X;
                node.w = count < 0 ? 1 : count;
                node.repeat = 1;
                return true;
            case 'I':
                node.kind = Node::I;
                if (!width(node.w)) return false;
                if (eat('.')) node.m = number();
                return true;
            case 'F':
            case 'G':
                node.kind = c == 'F' ? Node::F : Node::G;
                if (!width(node.w) || !eat('.')) return false;
                node.d = number();
                return node.d >= 0;
            case 'E':
                node.kind = Node::E;
                if (pos_ < f_.size() && to_upper_ascii(f_[pos_]) == 'S') {
                    ++pos_;
                    node.kind = Node::ES;
                }
                if (!width(node.w) || !eat('.')) return false;
                node.d = number();
                if (node.d < 0) return false;
                if (pos_ < f_.size() && to_upper_ascii(f_[pos_]) == 'E') {
                    ++pos_;
                    node.e = number();
                    if (node.e < 1) return false;
                }
                return true;
            case 'A':
                node.kind = Node::A;
                if (pos_ < f_.size() && is_digit(f_[pos_])) node.w = number();
                return true;
            case 'L':
                node.kind = Node::L;
                return width(node.w);
            default:
                return false;
        }
    }

    bool width(int& w) {
        if (pos_ >= f_.size() || !is_digit(f_[pos_])) return false;
        w = number();
        return w >= 0;
    }

    int number() {
        int v = 0;
        bool any = false;
        while (pos_ < f_.size() && is_digit(f_[pos_])) {
            v = std::min(v * 10 + (f_[pos_] - '0'), 100000);
            ++pos_;
            any = true;
        }
        return any ? v : -1;
    }

    bool eat(char c) {
        skipBlanks();
        if (pos_ < f_.size() && f_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void skipBlanks() {
        while (pos_ < f_.size() && f_[pos_] == ' ') ++pos_;
    }

    std::string_view f_;
    std::size_t pos_ = 0;
};

class FormatWriter {
public:
    FormatWriter(const std::vector<FmtValue>& values, std::string& out) : values_(values), out_(out) {}

    // Runs the list once; false on a mismatch.  `stopped` is set when the
    // values ran out at a data descriptor.
    bool run(const std::vector<Node>& nodes) {
        for (const Node& n : nodes) {
            for (int r = 0; r < n.repeat; ++r) {
                if (stopped_) return true;
                if (!one(n)) return false;
            }
        }
        return true;
    }

    bool stopped() const { return stopped_; }
    bool exhausted() const { return next_ >= values_.size(); }
    std::size_t consumed() const { return next_; }
    void newRecord() { out_.push_back('\n'); }

private:
    bool one(const Node& n) {
        switch (n.kind) {
            case Node::Group:
                return run(n.group);
            case Node::X:
                out_.append(static_cast<std::size_t>(n.w), ' ');
                return true;
            case Node::Slash:
                out_.push_back('\n');
                return true;
            case Node::Literal:
                out_ += n.literal;
                return true;
            default:
                break;
        }
        if (exhausted()) {
            stopped_ = true;
            return true;
        }
        const FmtValue& v = values_[next_++];
        switch (n.kind) {
            case Node::I:
                if (!std::holds_alternative<long long>(v)) return false;
                out_ += edit_i(std::get<long long>(v), n.w, n.m);
                return true;
            case Node::F:
            case Node::E:
            case Node::ES:
            case Node::G: {
                double x = 0;
                if (std::holds_alternative<double>(v))
                    x = std::get<double>(v);
                else if (n.kind == Node::G && std::holds_alternative<long long>(v))
                    x = static_cast<double>(std::get<long long>(v));
                else
                    return false;
                if (n.kind == Node::F) out_ += edit_f(x, n.w, n.d);
                if (n.kind == Node::E) out_ += edit_e(x, n.w, n.d, n.e);
                if (n.kind == Node::ES) out_ += edit_es(x, n.w, n.d);
                if (n.kind == Node::G) out_ += edit_g(x, n.w, n.d);
                return true;
            }
            case Node::A:
                if (!std::holds_alternative<std::string>(v)) return false;
                out_ += edit_a(std::get<std::string>(v), n.w);
                return true;
            case Node::L:
                if (!std::holds_alternative<bool>(v)) return false;
                out_ += edit_a(std::get<bool>(v) ? "T" : "F", std::max(n.w, 1));
                return true;
            default:
                return false;
        }
    }

    const std::vector<FmtValue>& values_;
    std::string& out_;
    std::size_t next_ = 0;
    bool stopped_ = false;
};

bool hasData(const std::vector<Node>& nodes) {
    for (const Node& n : nodes) {
        if (n.kind == Node::Group) {
            if (hasData(n.group)) return true;
        } else if (n.kind != Node::X && n.kind != Node::Slash && n.kind != Node::Literal) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool format_record(std::string_view format, const std::vector<FmtValue>& values, std::string& out) {
    out.clear();
    std::vector<Node> nodes;
    if (!FormatParser(format).parse(nodes)) return false;
    FormatWriter writer(values, out);
    if (!writer.run(nodes)) return false;
    if (writer.stopped() || writer.exhausted()) return true;
    // Values remain: the format is used again from its last top-level group
    // (or from the start), each time on a new record.
    if (!hasData(nodes)) return false;
    std::vector<Node> tail;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (it->kind == Node::Group) {
            tail.assign(std::prev(it.base()), nodes.end());
            break;
        }
    }
    if (tail.empty() || !hasData(tail)) tail = nodes;
    while (!writer.exhausted() && !writer.stopped()) {
        writer.newRecord();
        if (!writer.run(tail)) return false;
    }
    return true;
}

// ---- Integers and reals as texts ----------------------------------------

std::string int_text(int i) { return edit_i(i, 0); }

std::string int_text_width(int i, int w) {
    std::string s = int_text(i);
    if (static_cast<int>(s.size()) < w) s.insert(0, static_cast<std::size_t>(w) - s.size(), ' ');
    return s;
}

namespace {

bool integral(float x) {
    if (std::isnan(x) || x >= 2147483648.0f || x < -2147483648.0f) return false;
    return static_cast<float>(static_cast<int>(x)) == x;
}

std::string trimmedField(const std::string& s) { return std::string(trim_both(s)); }

}  // namespace

std::string real_text(float x, std::optional<int> decimals) {
    if (decimals && *decimals < 0 && integral(x)) return int_text(static_cast<int>(x));
    if (!decimals && integral(x)) return int_text(static_cast<int>(x));
    const int c = decimals ? std::abs(*decimals) : 6;
    if (std::fabs(x) < 999999.5f) return trimmedField(edit_f(x, 14, c));
    return trimmedField(edit_g(x, 14, c));
}

namespace {

// Powers of ten from a table of 10^0..10^16 and their inverses.
double power10(int k) {
    static const double up[17] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                  1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
    static const double down[17] = {1e0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7, 1e-8,
                                    1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16};
    const double* t = k >= 0 ? up : down;
    int m = std::min(std::abs(k), 400);
    double r = 1.0;
    while (m > 16) {
        r *= t[16];
        m -= 16;
    }
    return r * t[m];
}

double roundHalfAway(double v) { return std::round(v); }

// x * 10^k, in steps where 10^k itself would leave the double range.
double scaled(double x, int k) {
    if (std::abs(k) <= 300) return x * power10(k);
    while (k > 16) {
        x *= 1e16;
        k -= 16;
    }
    while (k < -16) {
        x *= 1e-16;
        k += 16;
    }
    return x * power10(k);
}

}  // namespace

std::string real_to_exp_text(double x, int n) {
    const int k = std::min(std::max(n, 1), 14);
    if (x == 0.0 || std::isnan(x)) {
        if (n <= 1) return " 0.E+00";
        return " 0." + std::string(static_cast<std::size_t>(k - 1), '0') + "E+00";
    }
    std::string out = x < 0 ? "-" : " ";
    if (std::isinf(x)) return out + "Infinity";
    x = std::fabs(x);
    const double L = std::log10(x);
    const int e = static_cast<int>(std::trunc(L));
    double y;
    int E;
    if (L < 0) {
        y = scaled(x, 1 - e);
        E = e - 1;
    } else {
        y = scaled(x, -e);
        E = e;
    }
    double v = roundHalfAway(y * power10(k - 1));
    v = (v + 0.125) * power10(-(k - 1));
    if (v >= 10.0) {
        v *= 0.1;
        E += 1;
    }
    int d = static_cast<int>(std::floor(v));
    out.push_back(static_cast<char>('0' + std::clamp(d, 0, 9)));
    out.push_back('.');
    if (n >= 2) {
        for (int j = 1; j < k; ++j) {
            v = (v - d) * 10.0;
            d = static_cast<int>(std::floor(v));
            out.push_back(static_cast<char>('0' + std::clamp(d, 0, 9)));
        }
    }
    // Two exponent digits, more when the exponent needs them.
    std::string digits = std::to_string(std::abs(E));
    if (digits.size() < 2) digits.insert(0, "0");
    out += E < 0 ? "E-" : "E+";
    out += digits;
    return out;
}

std::string real_to_text(double x, int n, std::string_view mode) {
    const std::string g = real_to_exp_text(x, n);
    if ((!mode.empty() && mode[0] == 'E') || std::isinf(x)) return g;
    const std::size_t ep = g.find('E');
    const int E = std::atoi(g.c_str() + ep + 1);
    const char sign = g[0];
    std::string digits(1, g[1]);
    digits += g.substr(3, ep - 3);  // the digits after the point
    const int k = static_cast<int>(digits.size());
    std::string s(1, sign);
    if (E == 0) {
        s += digits.substr(0, 1) + "." + digits.substr(1);
    } else if (E > 0 && E < k) {
        s += digits.substr(0, static_cast<std::size_t>(E) + 1) + "." + digits.substr(static_cast<std::size_t>(E) + 1);
    } else if (E >= k && n >= 2) {
        s += digits + std::string(static_cast<std::size_t>(E + 1 - k), '0');
    } else if (E >= 1) {  // n <= 1
        s += digits.substr(0, 1) + std::string(static_cast<std::size_t>(E), '0');
    } else {
        s += "0." + std::string(static_cast<std::size_t>(-E - 1), '0') + digits;
    }
    const std::size_t last = trimmed_length(s);
    if (last > 0 && s[last - 1] == '.') s[last - 1] = ' ';
    return std::string(trim_right(s));
}

namespace {

std::string autoText(double x, int n, bool switchWhenEqual) {
    if (n < -8) return {};
    const auto width = static_cast<std::size_t>(n + 8);
    bool exponent = false;
    if (x > 1.0) {
        const double r = std::round(std::log10(x));
        exponent = switchWhenEqual ? n <= r : n < r;
    }
    // Written into the field first (a longer text is cut there), then left-adjusted.
    std::string field = real_to_text(x, n, exponent ? "E" : "F");
    field.resize(width, ' ');
    std::string s(trim_both(field));
    s.resize(width, ' ');
    return s;
}

float roundf32(float v) { return std::round(v); }
float pow10f(int k) { return std::pow(10.0f, static_cast<float>(k)); }

}  // namespace

std::string real_to_text_auto(float x, int n) { return autoText(x, n, false); }
std::string real_to_text_auto_dp(double x, int n) { return autoText(x, n, true); }

std::string value_esd_text(float x, float s, std::optional<int> decimals) {
    if (std::fabs(x) > 999999.0f) return real_text(x);
    if (std::fabs(s) < 1.1920929e-7f) return decimals ? real_text(x, *decimals) : real_to_text_auto(x, 5);
    const int J = static_cast<int>(std::floor(std::log10(std::fabs(s))));
    std::string unc;
    int m = -1;  // decimals of the value; -1: written as an integer
    if (s < 1.0f) {
        const int aJ = std::abs(J);
        const int u2 = static_cast<int>(roundf32(s * pow10f(aJ + 1)));
        const std::string t2 = int_text(u2);
        if (!t2.empty() && t2[0] == '1') {
            unc = t2;
            m = aJ + 1;
        } else {
            unc = int_text(static_cast<int>(roundf32(s * pow10f(aJ))));
            m = aJ;
        }
    } else {
        const int P = static_cast<int>(std::floor(std::log10(s)));
        const float scale = pow10f(1 - P);
        const float l = roundf32(s * scale) / scale;
        const int lead = leading_digit(l);
        if (lead == 1 && l < 2.0f) {
            unc = int_text(static_cast<int>(roundf32(10.0f * l)));
            m = 1;
        } else if (lead == 1) {
            unc = int_text(static_cast<int>(roundf32(l)));
        } else {
            const float q = pow10f(-P);
            unc = int_text(static_cast<int>(roundf32(roundf32(s * q) / q)));
        }
    }
    if (m >= 0) {
        if (m > 7) return real_text(x, 7);
        return real_text(x, m) + "(" + unc + ")";
    }
    return int_text(static_cast<int>(roundf32(x))) + "(" + unc + ")";
}

std::string real_text14_dp(double x) {
    std::string s(trim_both(edit_g(x, 14, 6)));
    s.resize(14, ' ');
    return s;
}

int count_digits(int i) {
    std::uint32_t u = i < 0 ? 0u - static_cast<std::uint32_t>(i) : static_cast<std::uint32_t>(i);
    int n = 1;
    while (u >= 10) {
        u /= 10;
        ++n;
    }
    return n;
}

int leading_digit(float x) {
    if (x == 0.0f || !std::isfinite(x)) return 0;
    const float e = std::floor(std::log10(std::fabs(x)));
    return static_cast<int>(std::trunc(x * std::pow(10.0f, -e)));
}

float round_to_digits(float x, int n) {
    if (n == 0 || x == 0.0f || !std::isfinite(x)) return n == 0 ? 0.0f : x;
    const float p = std::pow(10.0f, static_cast<float>(n - 1) - std::floor(std::log10(std::fabs(x))));
    const float scaled = x * p;
    if (std::fabs(scaled) >= 2147483647.0f) return x;  // already finer than n digits allow
    return static_cast<float>(static_cast<int>(std::round(scaled))) / p;
}

char digit_char(int i) { return i >= 0 && i <= 9 ? static_cast<char>('0' + i) : '*'; }

namespace {

std::string textAndValues(std::string_view prefix, const std::vector<FmtValue>& values,
                          std::string_view format, std::size_t field) {
    std::string work;
    if (!format_record(format, values, work) || work.size() > field ||
        work.find('\n') != std::string::npos)
        return "*";
    std::string out(trim_right(prefix));
    const std::size_t width = out.size() + field;
    out += trim_both(work);
    out.resize(width, ' ');
    return out;
}

}  // namespace

std::string text_and_real(std::string_view prefix, float value, std::string_view format) {
    return textAndValues(prefix, {FmtValue(static_cast<double>(value))}, format, 100);
}

std::string text_and_int(std::string_view prefix, int value, std::string_view format) {
    return textAndValues(prefix, {FmtValue(static_cast<long long>(value))}, format, 200);
}

std::string text_and_reals(std::string_view prefix, const std::vector<float>& values,
                           std::string_view format) {
    std::vector<FmtValue> v;
    for (float x : values) v.emplace_back(static_cast<double>(x));
    return textAndValues(prefix, v, format, 200);
}

std::string text_and_ints(std::string_view prefix, const std::vector<int>& values,
                          std::string_view format) {
    std::vector<FmtValue> v;
    for (int x : values) v.emplace_back(static_cast<long long>(x));
    return textAndValues(prefix, v, format, 200);
}

void int_list_format(std::string& out, const std::vector<int>& values) {
    if (values.empty()) return;
    out = values.size() == 1 ? "(i0)" : "(" + int_text(static_cast<int>(values.size())) + "(i0,1x))";
    out.resize(100, ' ');
}

}  // namespace textutil
