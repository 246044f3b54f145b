// The card rows' line lists read many items at a time: every value must be
// the one an item-by-item reading gives, bit for bit, wherever an item of
// another form falls and wherever the list ends, and nothing past a list's
// last byte may be read.
#include "app/search/rowdecoding.hpp"
#include "tests/core/util/width_limit.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_view_literals;

namespace {

// The list read item by item with from_chars: blanks and one "+" dropped,
// a finite number filling the item kept, anything else skipped.
std::vector<double> fromCharsItems(std::string_view list) {
    std::vector<double> want;
    auto blank = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        while (!item.empty() && blank(item.front())) item.remove_prefix(1);
        while (!item.empty() && blank(item.back())) item.remove_suffix(1);
        if (!item.empty() && item.front() == '+') item.remove_prefix(1);
        double v = 0;
        const auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
        if (!item.empty() && ec == std::errc() && ptr == item.data() + item.size() && std::isfinite(v))
            want.push_back(v);
    }
    return want;
}

// Bytes whose last one lies just before a page that may not be read: a
// read past the end of a list placed there ends the test.
class GuardedBytes {
public:
    GuardedBytes() {
        base_ = static_cast<char*>(
            mmap(nullptr, kSize + page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED || mprotect(base_ + kSize, page_, PROT_NONE) != 0) base_ = nullptr;
    }
    ~GuardedBytes() {
        if (base_) munmap(base_, kSize + page_);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    bool valid() const { return base_ != nullptr; }
    // The list copied so that it ends at the guard.
    const char* place(std::string_view list) {
        char* p = base_ + kSize - list.size();
        std::memcpy(p, list.data(), list.size());
        return p;
    }

private:
    static constexpr size_t kSize = 1 << 16;
    const size_t page_ = size_t(sysconf(_SC_PAGESIZE));
    char* base_ = nullptr;
};

// Lists read alone and two side by side, each placed at a guard.
class ListCheck {
public:
    bool valid() const { return first_.valid() && second_.valid(); }
    // `list` read alone and beside `other`: both as from_chars reads them.
    void expectRead(std::string_view list, std::string_view other) {
        const std::vector<double> want = fromCharsItems(list);
        if (other != other_) {
            other_.assign(other);
            wantOther_ = fromCharsItems(other);
        }
        std::vector<double> alone{99.0}, got{98.0}, gotOther;  // reused between rows: cleared first
        const char* p = first_.place(list);
        const char* q = second_.place(other);
        rowdecode::numberBytes(p, int(list.size()), alone);
        rowdecode::numberBytes(p, int(list.size()), got, q, int(other.size()), gotOther);
        expectSame(alone, want, list);
        expectSame(got, want, list);
        expectSame(gotOther, wantOther_, other);
    }
    void expectSame(const std::vector<double>& got, const std::vector<double>& want, std::string_view list) {
        const bool same = got.size() == want.size() &&
                          (want.empty() || std::memcmp(got.data(), want.data(), want.size() * sizeof(double)) == 0);
        EXPECT_TRUE(same) << "[" << list << "] (" << list.size() << " bytes): " << got.size() << " values read, "
                          << want.size() << " wanted";
        failures_ += !same;
    }
    bool failedOften() const { return failures_ > 20; }

private:
    GuardedBytes first_, second_;
    std::string other_;  // the last second list, and its values
    std::vector<double> wantOther_;
    int failures_ = 0;
};

// The list readings limited to vectors of `bytes` (32, 16, 0: none) while
// it lives, through the limit the search's callers set.
class VectorLimit : public testwidths::WidthLimit {
public:
    explicit VectorLimit(int bytes) : WidthLimit(bytes, rowdecode::limitVectorBytes) {}
};

constexpr int kVectorBytes[] = {32, 16, 0};

// "%f," of a value whose integer part has `whole` digits (1..7).
std::string plainItem(int whole, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const std::uint32_t low = whole == 1 ? 0 : std::uint32_t(std::pow(10, whole - 1));
    const std::uint32_t high = std::uint32_t(std::pow(10, whole));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%06u,", unsigned(low + rng() % (high - low)), unsigned(rng() % 1000000));
    return buf;
}

// Plain items of 9..15 bytes filling exactly `length` bytes (none for 1..8,
// 16 and 17, which no such items fill).
std::string plainRun(int length, std::uint32_t seed) {
    const int count = (length + 14) / 15;
    if (count * 9 > length) return std::string();
    std::string run;
    for (int k = 0; k < count; ++k) {
        const int bytes = length / count + ((k + int(seed)) % count < length % count ? 1 : 0);
        run += plainItem(bytes - 8, seed * 131 + std::uint32_t(k));
    }
    return run;
}

// Every form of item other than the builders' "%f," that a list may hold.
constexpr std::string_view kOtherItems[] = {
    "-1.500000,"sv, "-0.000000,"sv, "1.50000,"sv, "1.5000000,"sv, "1.50000a,"sv, ".500000,"sv, "1.,"sv,
    "12345678.123456,"sv, "0000001.000000,"sv, "1.500000 ,"sv, " 1.500000,"sv, "+1.500000,"sv, "1e3,"sv, "1.5e-2,"sv,
    "2.000000E1,"sv, "inf,"sv, "nan,"sv, ","sv, ",,"sv, "1.500000000000,"sv, "1.5,"sv, "1.234567.,"sv, "1..234567,"sv,
    "1.23456:,"sv, "1/234567,"sv, "12.34567,"sv, "1234567.1234567,"sv, "0x10,"sv, "--1.000000,"sv, "1-000000,"sv,
    "1.0000-0,"sv, "12 345.000000,"sv, "1.000000\t,"sv, "\xe9.500000,"sv, "1.5000\xe9,"sv, "1.000000\0,"sv,
    "abcdefghijklmnopqrstuvwxyz0123456789.abcdefghijklmnopqrstuvwxyz,"sv, "123456789012345678901234567890.000000,"sv,
    "9999999.999999,"sv, "0.000000,"sv, "1.000000"sv,
    // Each "." seven before a ",", the ","s too close.
    "123.4567.8,1234,"sv, "123.4.6789,1,"sv};

void everyItemFormAtEveryPlace() {
    ListCheck check;
    ASSERT_TRUE(check.valid());
    const std::string other = plainRun(120, 7) + "1.5," + plainRun(60, 8);
    std::vector<std::string> forms(std::begin(kOtherItems), std::end(kOtherItems));
    for (int whole = 1; whole <= 7; ++whole) forms.push_back(plainItem(whole, 100 + whole));
    for (const std::string& form : forms)
        for (int offset = 0; offset <= 150; ++offset) {
            if (offset > 0 && plainRun(offset, 1).empty()) continue;
            const std::string list = plainRun(offset, std::uint32_t(offset)) + form + plainRun(96, 3);
            // At a block's start, within it and at its end.
            const bool cutEverywhere = offset == 0 || offset == 11 || offset == 27 || offset == 54 || offset == 57 ||
                                       offset == 60 || offset == 63 || offset == 64;
            for (size_t n = cutEverywhere ? 0 : list.size(); n <= list.size(); ++n)
                check.expectRead(std::string_view(list).substr(0, n), other);
            check.expectRead(list, std::string_view(list).substr(0, size_t(offset)));
            ASSERT_FALSE(check.failedOften());
        }
    check.expectRead("", "");
    check.expectRead(plainRun(4500, 5), plainRun(4400, 6));
}

void randomListsWithDamagedBytes(std::uint32_t seed) {
    ListCheck check;
    ASSERT_TRUE(check.valid());
    std::mt19937 rng(seed);
    const std::string_view alphabet = "0123456789.,.,-+ e\t\xe9\x80"sv;
    std::string previous;
    for (int round = 0; round < 2500; ++round) {
        std::string list;
        const int items = int(rng() % (round % 10 == 0 ? 500 : 40));
        for (int k = 0; k < items; ++k) list += plainItem(1 + int(rng() % (rng() % 3 ? 4 : 7)), rng());
        for (int damage = int(rng() % 4); damage > 0 && !list.empty(); --damage) {
            const size_t at = rng() % list.size();
            const char c = alphabet[rng() % alphabet.size()];
            switch (rng() % 3) {
                case 0:
                    list[at] = c;
                    break;
                case 1:
                    list.erase(at, 1);
                    break;
                default:
                    list.insert(at, 1, c);
            }
        }
        if (rng() % 4 == 0 && !list.empty()) list.resize(rng() % list.size());
        check.expectRead(list, previous);
        ASSERT_FALSE(check.failedOften());
        previous = list;
    }
}

}  // namespace

// Each other form as the first, a middle or the last item of a list, its
// start at every byte of the first blocks, and the list cut after every
// byte; the plain form alone too; with every width of vectors.
TEST(LineListDecoding, EveryItemFormAtEveryPlaceOfAList) {
    for (const int bytes : kVectorBytes) {
        SCOPED_TRACE(bytes);
        const VectorLimit limit(bytes);
        everyItemFormAtEveryPlace();
    }
}

// Long lists of the plain form with a few bytes damaged at random
// (seeded): any byte made another, dropped or added.
TEST(LineListDecoding, RandomListsWithDamagedBytes) {
    for (const int bytes : kVectorBytes) {
        SCOPED_TRACE(bytes);
        const VectorLimit limit(bytes);
        randomListsWithDamagedBytes(std::uint32_t(20261225 + bytes));
    }
}
