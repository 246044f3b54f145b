#include "app/dbfiles/listformat.hpp"

#include <string>

#include "core/util/numfmt.hpp"

namespace listformat {

namespace {

char* writeReal(char* first, char* last, double value) { return numfmt::fixed_chars(first, last, value, kDecimals); }

// The list built as bytes and made a text once: a card has up to 500
// lines in six lists, and a text grown number by number costs the build
// more than the row it goes into.
template <class T, class Format>
QString separatedText(const T* values, const int* order, std::size_t count, bool trailing, Format format) {
    std::string bytes;
    bytes.reserve(count * 12);
    char buf[64];
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && !trailing) bytes += kSeparator;
        bytes.append(buf, format(buf, buf + sizeof buf, values[order ? std::size_t(order[i]) : i]));
        if (trailing) bytes += kSeparator;
    }
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

}  // namespace

QString formatReal(double value) {
    char buf[64];
    return QString::fromLatin1(buf, writeReal(buf, buf + sizeof buf, value) - buf);
}

QString listText(const float* values, const int* order, std::size_t count) {
    return separatedText(values, order, count, true,
                         [](char* first, char* last, float v) { return writeReal(first, last, double(v)); });
}

QString listText(const std::int32_t* values, const int* order, std::size_t count) {
    return separatedText(values, order, count, true,
                         [](char* first, char* last, std::int32_t v) { return numfmt::int_chars(first, last, v); });
}

QString strongestText(const float* values, std::size_t count) {
    return separatedText(values, nullptr, count, false,
                         [](char* first, char* last, float v) { return writeReal(first, last, double(v)); });
}

QString strongestText(const double* values, std::size_t count) {
    return separatedText(values, nullptr, count, false, writeReal);
}

}  // namespace listformat
