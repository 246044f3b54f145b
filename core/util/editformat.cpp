/*
 * Turns numbers, text and logicals into fixed-width fields in the style of Fortran edit
 * descriptors, and interprets whole format strings built from them. The edit_ functions each make
 * one field, and numbers that do not fit become asterisks. format_record parses the format into a
 * tree of Node, then FormatWriter walks the tree, taking one value per data descriptor and
 * appending to the output. When values outlast the format, its tail is run again on new records
 * with the same writer, which remembers the next value.
 */
#include "core/util/numfmt.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/util/textutil.hpp"

namespace numfmt {

namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(std::max(w, 0)), '*'); }

// A width of zero or less means no fixed field, so the text is returned as it is. Otherwise the
// result has exactly w characters.
std::string pad_left(std::string s, int w) {
    if (w <= 0) return s;
    if (static_cast<int>(s.size()) > w) return stars(w);
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string non_finite(double v, int w) {
    std::string s = std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity");
    // The short form is tried before giving up: a width of 5 turns "-Infinity" into " -Inf", while
    // a width of 3 still ends in asterisks for the negative value.
    if (w > 0 && static_cast<int>(s.size()) > w && std::isinf(v)) s = v < 0 ? "-Inf" : "Inf";
    return pad_left(s, w);
}

// Rounds |v| to `digits` significant digits: mantissa digits and decimal
// exponent X such that |v| ~ d0.d1d2... x 10^X.
void significant(double v, int digits, std::string& mantissa, int& exponent) {
    // The exponent is read back from the rounded text, so a carry is included: 9.96 to two digits
    // gives mantissa "10" and exponent 1.
    const std::string s = exp_text(std::fabs(v), std::max(digits - 1, 0));
    const std::size_t e = s.find('e');
    mantissa.clear();
    for (std::size_t k = 0; k < e; ++k)
        if (s[k] != '.') mantissa.push_back(s[k]);
    exponent = std::atoi(s.c_str() + e + 1);
}

std::string exponent_field(int x, int e) {
    const int mag = std::abs(x);
    std::string digits = std::to_string(mag);
    const char sign = x < 0 ? '-' : '+';
    if (static_cast<int>(digits.size()) <= e) {
        digits.insert(0, static_cast<std::size_t>(e) - digits.size(), '0');
        return std::string("E") + sign + digits;
    }
    // Dropping the letter keeps the field at four characters, the same as "E+05". When even this
    // fails the empty result tells edit_e and edit_es to fill the field with asterisks.
    if (e == 2 && mag <= 999) return std::string(1, sign) + digits;  // "+100" without the letter
    return {};                                                        // does not fit
}

}  // namespace

// ---- Single edit descriptors --------------------------------------------

std::string edit_i(long long value, int w, int m) {
    // The negation is done on the unsigned value because the most negative long long has no
    // positive counterpart.
    std::string digits = std::to_string(value < 0 ? -static_cast<unsigned long long>(value)
                                                  : static_cast<unsigned long long>(value));
    // m is the least number of digits, and -1 means none was asked for: 7 with w = 5 and m = 3
    // gives "  007". The sign is added afterwards so that it stands before the zeros.
    if (m >= 0 && static_cast<int>(digits.size()) < m)
        digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
    // With m = 0 a zero value leaves no digits, and the field is blank.
    if (m == 0 && value == 0) digits.clear();
    if (value < 0) digits.insert(0, "-");
    return pad_left(digits, w);
}

std::string edit_f(double value, int w, int d) {
    if (!std::isfinite(value)) return non_finite(value, w);
    d = std::max(d, 0);
    std::string s = fixed_text(value, d);
    // The decimal point is shown even without decimals, so 3 becomes "3.".
    if (d == 0) s.push_back('.');
    if (w > 0 && static_cast<int>(s.size()) > w) {
        // The leading zero is optional: "0.500" may become ".500".
        if (s.rfind("0.", 0) == 0)
            s.erase(0, 1);
        else if (s.rfind("-0.", 0) == 0)
            s.erase(1, 1);
    }
    return pad_left(s, w);
}

std::string edit_e(double value, int w, int d, int e) {
    if (!std::isfinite(value)) return non_finite(value, w);
    d = std::max(d, 0);
    std::string digits;
    int x = 0;
    if (value == 0.0) {
        digits.assign(static_cast<std::size_t>(d), '0');
        x = 0;
    } else {
        // At least one digit is requested even for d = 0, because the exponent is still needed;
        // the digit itself is dropped below.
        significant(value, std::max(d, 1), digits, x);
        // For 123.4 and d = 3 the digits are "123" with exponent 2, which becomes 3 and gives
        // "0.123E+03". At w = 8 that is one character too long, so the leading zero goes.
        x += 1;  // 0.d1d2... form
        if (d == 0) digits.clear();
    }
    const std::string ex = exponent_field(x, e);
    if (ex.empty()) return stars(w);
    // The sign bit is tested instead of value < 0 so that negative zero keeps its minus.
    std::string s = std::signbit(value) ? "-" : "";
    s += "0." + digits + ex;
    if (w > 0 && static_cast<int>(s.size()) > w) {
        const std::size_t z = s.find("0.");
        s.erase(z, 1);
    }
    return pad_left(s, w);
}

std::string edit_es(double value, int w, int d) {
    if (!std::isfinite(value)) return non_finite(value, w);
    d = std::max(d, 0);
    std::string digits;
    int x = 0;
    if (value == 0.0) {
        digits.assign(static_cast<std::size_t>(d) + 1, '0');
    } else {
        // One digit stands before the point, hence d + 1 digits and an unshifted exponent: 123.4
        // with d = 2 gives "1.23E+02".
        significant(value, d + 1, digits, x);
    }
    const std::string ex = exponent_field(x, 2);
    if (ex.empty()) return stars(w);
    std::string s = std::signbit(value) ? "-" : "";
    s += digits.substr(0, 1) + "." + digits.substr(1) + ex;
    return pad_left(s, w);
}

std::string edit_g(double value, int w, int d) {
    if (!std::isfinite(value)) return non_finite(value, w);
    const int n = 4;  // blanks that stand for the exponent field
    if (value == 0.0) {
        // A width of 4 or less leaves nothing for the number, and passing zero or less to edit_f
        // would mean an unlimited field.
        if (w > 0 && w - n < 1) return stars(w);
        return edit_f(value, w > 0 ? w - n : 0, std::max(d - 1, 0)) + std::string(n, ' ');
    }
    std::string mantissa;
    int x = 0;
    significant(value, std::max(d, 1), mantissa, x);
    // Counting after rounding matters at powers of ten: 9.996 with d = 3 rounds to 10.0, so s is 2
    // and one decimal remains, not two.
    const int s = x + 1;  // integer digits of the rounded value
    // d significant digits are split around the point. 12.34 with w = 10 and d = 4 has s = 2 and
    // becomes " 12.34" plus four blanks; values outside this range take the E form.
    if (s >= 0 && s <= d) {
        if (w > 0 && w - n < 1) return stars(w);
        return edit_f(value, w > 0 ? w - n : 0, d - s) + std::string(n, ' ');
    }
    return edit_e(value, w, d);
}

// Text that is too long keeps its leftmost w characters instead of turning into asterisks; shorter
// text is right-justified. A negative width returns it whole.
std::string edit_a(std::string_view text, int w) {
    if (w < 0) return std::string(text);
    if (static_cast<int>(text.size()) >= w) return std::string(text.substr(0, static_cast<std::size_t>(w)));
    return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + std::string(text);
}

std::string right_field(std::string text, int w) { return pad_left(std::move(text), w); }

std::string percent_text(double value, double limit) {
    // Takes the fewest decimals at which the value still exceeds the limit. For 0.21 against 0.19
    // the rounded pairs are 0 and 0, 2 and 2, then 21 and 19, so two decimals are used.
    for (int d = 0; d < 4; ++d) {
        const double step = std::pow(10.0, d);
        // The limit rounded as the value is: 0.21 against 0.19 is "0.21 %",
        // since "0.2 %" would read as the limit itself.
        if (std::round(value * step) > std::round(limit * step)) return fixed_text(value, d) + " %";
    }
    // Also reached by a value that isn't above the limit, which is then shown with four decimals.
    return fixed_text(value, 4) + " %";
}

// ---- Edit-format interpreter ----------------------------------------------

namespace {

struct Node {
    enum Kind { I, F, E, ES, G, A, L, X, Slash, Literal, Group } kind = I;
    int repeat = 1;
    // -1 stands for a part not given in the format. For X, w holds the number of blanks.
    int w = -1, d = -1, e = 2, m = -1;
    std::string literal;
    std::vector<Node> group;
};

// Recursive descent over the format text: list reads items up to its closing parenthesis, and item
// calls list again for a nested group. Any failure makes the whole parse fail.
class FormatParser {
public:
    explicit FormatParser(std::string_view f) : f_(f) {}

    bool parse(std::vector<Node>& out) {
        skip_blanks();
        if (!eat('(')) return false;
        if (!list(out)) return false;
        skip_blanks();
        // Text after the closing parenthesis makes the format invalid; blanks are allowed.
        return pos_ == f_.size();
    }

private:
    bool list(std::vector<Node>& out) {
        for (;;) {
            skip_blanks();
            if (eat(')')) return true;
            if (pos_ >= f_.size()) return false;
            // Commas are skipped wherever an item could start, so they're optional between items:
            // "(1XI5)" reads like "(1X,I5)".
            if (eat(',')) continue;
            Node node;
            if (!item(node)) return false;
            out.push_back(std::move(node));
        }
    }

    bool item(Node& node) {
        // -1 keeps a missing count apart from a written 0.
        int count = -1;
        if (pos_ < f_.size() && textutil::is_digit(f_[pos_])) count = number();
        skip_blanks();
        if (pos_ >= f_.size()) return false;
        const char c = textutil::to_upper_ascii(f_[pos_]);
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
                    // A doubled quote stands for one quote character, so 'it''s' yields it's.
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
                // The count before X is a number of blanks, not a repeat, so 3X becomes one node
                // of width 3.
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
                // The S has to be looked for before the width, since only it tells ES from E.
                if (pos_ < f_.size() && textutil::to_upper_ascii(f_[pos_]) == 'S') {
                    ++pos_;
                    node.kind = Node::ES;
                }
                if (!width(node.w) || !eat('.')) return false;
                node.d = number();
                if (node.d < 0) return false;
                if (pos_ < f_.size() && textutil::to_upper_ascii(f_[pos_]) == 'E') {
                    ++pos_;
                    node.e = number();
                    if (node.e < 1) return false;
                }
                return true;
            case 'A':
                node.kind = Node::A;
                if (pos_ < f_.size() && textutil::is_digit(f_[pos_])) node.w = number();
                return true;
            case 'L':
                node.kind = Node::L;
                return width(node.w);
            default:
                return false;
        }
    }

    bool width(int& w) {
        if (pos_ >= f_.size() || !textutil::is_digit(f_[pos_])) return false;
        w = number();
        return w >= 0;
    }

    // Returns -1 when no digit is present, which callers use to detect a missing number.
    int number() {
        int v = 0;
        bool any = false;
        while (pos_ < f_.size() && textutil::is_digit(f_[pos_])) {
            // The cap keeps the next multiplication by ten within int however many digits follow.
            v = std::min(v * 10 + (f_[pos_] - '0'), 100000);
            ++pos_;
            any = true;
        }
        return any ? v : -1;
    }

    bool eat(char c) {
        skip_blanks();
        if (pos_ < f_.size() && f_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void skip_blanks() {
        while (pos_ < f_.size() && f_[pos_] == ' ') ++pos_;
    }

    std::string_view f_;
    std::size_t pos_ = 0;
};

// Holds references to the values and the output string, so both must outlive it. The value
// position and the stopped flag persist between runs, which lets a repeated run continue where the
// last one ended.
class FormatWriter {
public:
    FormatWriter(const std::vector<numfmt::FmtValue>& values, std::string& out) : values_(values), out_(out) {}

    // Runs the list once; false on a mismatch.  `stopped` is set when the
    // values ran out at a data descriptor.
    bool run(const std::vector<Node>& nodes) {
        for (const Node& n : nodes) {
            for (int r = 0; r < n.repeat; ++r) {
                // Once stopped, nothing more is written: (I2,',',I2,'x') with one value gives the
                // number and the comma, but no x.
                if (stopped_) return true;
                if (!one(n)) return false;
            }
        }
        return true;
    }

    bool stopped() const { return stopped_; }
    bool exhausted() const { return next_ >= values_.size(); }
    std::size_t consumed() const { return next_; }
    void new_record() { out_.push_back('\n'); }

private:
    bool one(const Node& n) {
        switch (n.kind) {
            case Node::Group:
                // A group runs through the same function, so a stop inside it also ends the lists
                // around it.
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
        // Checked only for data descriptors, so blanks, literals and slashes before the next one
        // are still written after the last value.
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
                // A width of 0 would make edit_a return nothing, so one character is the minimum.
                out_ += edit_a(std::get<bool>(v) ? "T" : "F", std::max(n.w, 1));
                return true;
            default:
                return false;
        }
    }

    const std::vector<numfmt::FmtValue>& values_;
    std::string& out_;
    std::size_t next_ = 0;
    bool stopped_ = false;
};

bool has_data(const std::vector<Node>& nodes) {
    for (const Node& n : nodes) {
        if (n.kind == Node::Group) {
            if (has_data(n.group)) return true;
        } else if (n.kind != Node::X && n.kind != Node::Slash && n.kind != Node::Literal) {
            return true;
        }
    }
    return false;
}

}  // namespace

// On a false result out may already hold the text written before the mismatch.
bool format_record(std::string_view format, const std::vector<numfmt::FmtValue>& values, std::string& out) {
    out.clear();
    std::vector<Node> nodes;
    if (!FormatParser(format).parse(nodes)) return false;
    FormatWriter writer(values, out);
    if (!writer.run(nodes)) return false;
    if (writer.stopped() || writer.exhausted()) return true;
    // Values remain: the format is used again from its last top-level group
    // (or from the start), each time on a new record.
    if (!has_data(nodes)) return false;
    std::vector<Node> tail;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (it->kind == Node::Group) {
            // base() of a reverse iterator points one past its element, so stepping back lands on
            // the group itself. For (I3,2(F5.1),A) the tail is 2(F5.1),A, with the repeat count
            // kept.
            tail.assign(std::prev(it.base()), nodes.end());
            break;
        }
    }
    // A tail without a data descriptor would take no values, and the loop below would never end.
    if (tail.empty() || !has_data(tail)) tail = nodes;
    while (!writer.exhausted() && !writer.stopped()) {
        writer.new_record();
        if (!writer.run(tail)) return false;
    }
    return true;
}

}  // namespace numfmt
