// The least an open of a column file can cost, and how far the core's number
// scanner stands from the correctly rounded float.
//
//   bench_read_limit FILE               the file read with one read() into memory
//                                       that is not zero-filled first, each row's
//                                       2θ and intensity parsed with
//                                       std::from_chars<float>; prints the points
//                                       and a sum of them (timed as a whole
//                                       process from outside, as `velmo --nogui
//                                       --auto FILE` is)
//   bench_read_limit --ulps [-m N] FILE...
//                                       every number word of the files (words
//                                       parted by blanks, tabs, commas and
//                                       semicolons that both read whole), and N
//                                       words made up (default 5 000 000), read
//                                       by the scanner (getnum::number_word_value,
//                                       the single-precision digit sum) and by
//                                       std::from_chars<float>: how many differ,
//                                       and by how many units in the last place
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/getnum.hpp"

namespace {

// The whole file in memory by one read(), the memory not zero-filled first.
bool read_whole(const char* path, std::unique_ptr<char[]>& text, std::size_t& size) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    size = static_cast<std::size_t>(st.st_size);
    text.reset(new char[size + 1]);
    const ssize_t got = ::read(fd, text.get(), size);
    ::close(fd);
    if (got != static_cast<ssize_t>(size)) return false;
    text[size] = '\n';
    return true;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int read_columns(const char* path) {
    std::unique_ptr<char[]> text;
    std::size_t size = 0;
    if (!read_whole(path, text, size)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    struct Point {
        float x, y;
    };
    std::vector<Point> points;
    points.reserve(size / 8);
    const char* p = text.get();
    const char* const end = p + size;
    while (p < end) {
        Point pt{};
        while (p < end && blank(*p)) ++p;
        auto r = std::from_chars(p, end, pt.x);
        if (r.ec == std::errc()) {
            p = r.ptr;
            while (p < end && blank(*p)) ++p;
            r = std::from_chars(p, end, pt.y);
            if (r.ec == std::errc()) {
                p = r.ptr;
                points.push_back(pt);
            }
        }
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p) + 1)) + 1;
    }
    double sum = 0.0;
    for (const Point& pt : points) sum += double(pt.x) + double(pt.y);
    std::printf("%zu points, sum %.9g\n", points.size(), sum);
    return 0;
}

// Units in the last place between two finite floats.
std::int64_t ulps(float a, float b) {
    const auto ordered = [](float f) {
        std::int32_t i = 0;
        std::memcpy(&i, &f, sizeof i);
        return i < 0 ? std::int64_t(INT32_MIN) - i : std::int64_t(i);
    };
    return std::llabs(ordered(a) - ordered(b));
}

struct Tally {
    std::uint64_t words = 0, differ = 0;
    std::map<std::int64_t, std::uint64_t> by_ulps;
    void add(std::string_view w) {
        getnum::NumberWord scanned;
        float nearest = 0.0f;
        const auto r = std::from_chars(w.data(), w.data() + w.size(), nearest);
        if (r.ec != std::errc() || r.ptr != w.data() + w.size() || !std::isfinite(nearest)) return;
        std::string upper(w);  // the scanner reads words upper-cased, as GETNUM hands them on
        for (char& c : upper) c = c == 'e' ? 'E' : c;
        if (!getnum::number_word_value(upper, scanned) || !std::isfinite(scanned.real)) return;
        ++words;
        if (scanned.real == nearest) return;
        ++differ;
        ++by_ulps[ulps(scanned.real, nearest)];
    }
    void print(const char* what) const {
        std::printf("%s: %" PRIu64 " words, %" PRIu64 " read as another float than from_chars (%.1f %%)\n", what, words,
                    differ, words ? 100.0 * double(differ) / double(words) : 0.0);
        for (const auto& [n, count] : by_ulps)
            std::printf("  %" PRId64 " ulp%s: %" PRIu64 " (%.2f %% of the words)\n", n, n == 1 ? "" : "s", count,
                        100.0 * double(count) / double(words));
    }
};

int compare_words(int argc, char** argv) {
    long made_up = 5000000;
    std::vector<const char*> files;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-m") == 0 && i + 1 < argc) made_up = std::atol(argv[++i]);
        else files.push_back(argv[i]);
    }
    Tally real;
    for (const char* path : files) {
        std::unique_ptr<char[]> text;
        std::size_t size = 0;
        if (!read_whole(path, text, size)) continue;
        const std::string_view t(text.get(), size);
        const auto part = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';'; };
        for (std::size_t i = 0; i < t.size();) {
            while (i < t.size() && part(t[i])) ++i;
            std::size_t j = i;
            while (j < t.size() && !part(t[j])) ++j;
            if (j > i) real.add(t.substr(i, j - i));
            i = j;
        }
    }
    real.print("words of the files");
    // Made up: digits at random with a point and a sign, and printf forms of
    // values at random.
    std::mt19937_64 random(20261218);
    Tally made;
    char buf[64];
    for (long k = 0; k < made_up; ++k) {
        std::string w;
        if (k % 2 == 0) {
            if (random() % 4 == 0) w.push_back('-');
            const int whole = 1 + int(random() % 7), fraction = int(random() % 8);
            for (int d = 0; d < whole; ++d) w.push_back(char('0' + random() % 10));
            if (fraction > 0) {
                w.push_back('.');
                for (int d = 0; d < fraction; ++d) w.push_back(char('0' + random() % 10));
            }
        } else {
            const double v = std::ldexp(double(random() % 1000000) / 1000000.0 + 0.5, int(random() % 40) - 20);
            const int decimals = int(random() % 7);
            std::snprintf(buf, sizeof buf, random() % 3 == 0 ? "%.*e" : "%.*f", decimals, v);
            w = buf;
        }
        made.add(w);
    }
    made.print("words made up");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--ulps") == 0) return compare_words(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_read_limit FILE | bench_read_limit --ulps [-m N] FILE...\n");
        return 2;
    }
    return read_columns(argv[1]);
}
