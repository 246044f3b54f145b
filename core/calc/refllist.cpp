/*
 * Turns reflection lists into text listings and into a binary file that can be read back.
 * write_reflection_list picks the output unit, works out how many lines to show and passes each
 * kind to a small writer; powder lines and the agreement listing have their own helpers, while
 * observed and calculated intensities share write_hkl_values. The listings take the list as const,
 * so sorting works on a copy. Grouping and sorting come from reflpos, and all output goes through
 * fileutil units. The binary pair copies records byte for byte, so writer and reader must agree on
 * the record layout.
 */
#include "core/calc/refllist.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/calc/reflection.hpp"
#include "core/calc/reflpos.hpp"
#include "core/numerics/epsilon.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/numfmt.hpp"
#include "core/numerics/angles.hpp"

namespace reflection_type_util {

namespace {

using numfmt::fixed_text;
using numfmt::int_text_width;

void put(int unit, const std::string& line) { fileutil::unit_write_line(unit, line); }

std::string hkl4(const REFLECTION_TYPE& r) {
    return int_text_width(r.h, 4) + int_text_width(r.k, 4) + int_text_width(r.l, 4);
}

// Without intensities nothing is written, not even the heading. The cut to n comes before the
// sort, so a line limit keeps the first n reflections in list order, and imax is the largest
// intensity among those.
void powder_lines(int unit, const ReflectionList& list, std::size_t n, const ListingOptions& o) {
    if (o.intensities == nullptr) return;
    n = std::min(n, o.intensities->size());
    ReflectionList copy(list.begin(), list.begin() + std::ptrdiff_t(n));
    std::vector<float> inten(o.intensities->begin(), o.intensities->begin() + std::ptrdiff_t(n));
    float imax = 0.0f;
    for (float v : inten) imax = std::max(imax, v);
    // Guards the division by imax in the last column: when all intensities are zero, that column
    // shows 0 instead of NaN.
    if (std::fabs(imax) < numutil::kEpsilonF) {
        imax = 1.0f;
    } else if (o.sort_key >= 1) {
        // With keys 1 and 2 the intensities are passed as companion and move with the records, so
        // copy[i] and inten[i] still belong together.
        sort_reflections(copy, o.sort_key, &inten);
    }
    std::size_t lines = n;
    // Key 2 puts the intensities in descending order, so the lines that reach the threshold are
    // the first ones and a count is enough to end the loop.
    if (o.sort_key == 2) {
        lines = 0;
        for (float v : inten) lines += v >= kLineShare * imax ? 1 : 0;
    }
    put(unit, "  h   k  l      2theta    d      mult           LP               Fc^2             "
              "Intensity                   Intensity(%)");
    for (std::size_t i = 0; i < lines; ++i) {
        const REFLECTION_TYPE& r = copy[i];
        // d is computed back from the first 2θ, so o.lambda must be the wavelength that angle was
        // calculated with.
        const float d = numutil::d_from_2theta(r.two_theta[0], o.lambda);
        put(unit, hkl4(r) + fixed_text(r.two_theta[0], 4, 10) + fixed_text(d, 4, 10) + int_text_width(r.mult, 4) +
                      fixed_text(r.lp[0], 4, 20) + fixed_text(r.fc * r.fc, 4, 20) + fixed_text(inten[i], 4, 20) +
                      fixed_text(1000.0f * inten[i] / imax, 4, 20));
    }
}

// The scale, RF and the interval table cover the whole list; n limits only the printed lines.
// Neighbours are grouped and intervals are cut by position in the list, so it should arrive in
// order of 2θ.
void agreement_listing(int unit, const ReflectionList& list, std::size_t n) {
    put(unit, "");
    put(unit, "                               List of Reflections");
    put(unit, "   n.  h   k  l    2theta   Fc      Fo       Fv   |Fo-Fv|   ph      phv   overlap   group");
    put(unit, " " + std::string(89, '-'));
    GroupList groups;
    group_reflections(list, groups);
    float sfo = 0.0f, sfv = 0.0f;
    for (const auto& r : list) {
        sfo += r.fo;
        sfv += r.fv;
    }
    // Puts Fo on the scale of Fv by making their sums equal. With sums of 200 for Fo and 100 for
    // Fv, t is 0.5, so Fo 40 is printed as 20.00, and beside Fv 22 the difference is 2.00.
    const float t = sfo != 0.0f ? sfv / sfo : 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const REFLECTION_TYPE& r = list[i];
        // The lookup finds the last group starting at or before i. That is the reflection's own
        // group only because group_reflections ran with its default minimum size of 1, which
        // leaves no reflection out.
        const int g = reflection_group_of(groups, int(i));
        const int members = g >= 0 ? groups[std::size_t(g)].nrefs : 0;
        const int first = g >= 0 ? groups[std::size_t(g)].refs.front() + 1 : 0;
        std::string line = int_text_width(int(i + 1), 4) + hkl4(r);
        for (const double v : {double(r.two_theta[0]), double(r.fc), double(t * r.fo), double(r.fv),
                               double(std::fabs(t * r.fo - r.fv)), double(r.ph), double(r.phv)})
            line += fixed_text(v, 2, 8);
        put(unit, line + int_text_width(members, 8) + int_text_width(first, 8));
    }
    float rf = 0.0f;
    std::vector<float> rvals, pos;
    for (const auto& r : list) {
        rf += std::fabs(r.fv - t * r.fo);
        // Each share is already divided by the total Fv, so the five interval sums add up to RF.
        // In the example above, the difference of 2 contributes 0.02.
        rvals.push_back(sfv != 0.0f ? std::fabs(r.fv - t * r.fo) / sfv : 0.0f);
        pos.push_back(r.two_theta[0]);
    }
    put(unit, "");
    put(unit, " RF=" + fixed_text(sfv != 0.0f ? rf / sfv : 0.0f, 5, 10));
    write_interval_sums(rvals, pos, 5, unit);
}

}  // namespace

void write_hkl_values(int unit, const ReflectionList& list, const std::vector<float>& values) {
    float vmax = 0.0f;
    for (float v : values) vmax = std::max(vmax, v);
    // The column width follows the largest value. Up to five digits fit the usual width of 8
    // (99999.99); 123456.70 has six digits and gets width 9, plus a separate blank, since it would
    // fill the column. Rounding first lets 99999.7 count as six digits.
    const int digits = numfmt::count_digits(int(std::lround(vmax)));
    for (std::size_t i = 0; i < list.size() && i < values.size(); ++i) {
        if (digits > 5)
            put(unit, hkl4(list[i]) + " " + fixed_text(values[i], 2, digits + 3) + fixed_text(0.01, 2, 8));
        else
            put(unit, hkl4(list[i]) + fixed_text(values[i], 2, 8) + fixed_text(0.01, 2, 8));
    }
}

// Splits the values into runs of nearly equal count, not of equal width in position. positions
// needs at least as many entries as values. Fewer than one interval writes nothing, which also
// avoids a division by zero.
void write_interval_sums(const std::vector<float>& values, const std::vector<float>& positions, int intervals,
                         int unit) {
    const int n = int(values.size());
    if (intervals < 1) return;
    put(unit, "");
    put(unit, "        n.       interval            value             R");
    int start = 0;
    for (int i = 0; i < intervals; ++i) {
        // The first n % intervals runs take one extra value: 12 values in 5 intervals give 3, 3,
        // 2, 2, 2.
        const int count = n / intervals + (i < n % intervals ? 1 : 0);
        const int last = start + count - 1;
        std::string line =
            int_text_width(i + 1, 10) + ")  " + int_text_width(start + 1, 10) + "-" + numfmt::int_text(last + 1);
        if (line.size() < 29) line.resize(29, ' ');
        float sum = 0.0f;
        for (int j = start; j <= last; ++j) sum += values[std::size_t(j)];
        // An empty interval shows its bounds as 0.
        const float p0 = count > 0 ? positions[std::size_t(start)] : 0.0f;
        const float p1 = count > 0 ? positions[std::size_t(last)] : 0.0f;
        put(unit, line + fixed_text(p0, 3, 10) + fixed_text(p1, 3, 10) + fixed_text(sum, 3, 10));
        start += count;
    }
}

void write_reflection_groups(const GroupList& groups, int unit) {
    put(unit, "   n.        Io         Ic         code           ref");
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const GREF_TYPE& g = groups[i];
        std::string line = int_text_width(int(i + 1), 5) + fixed_text(g.i_obs, 2, 15) + fixed_text(g.i_calc, 2, 15) +
                           int_text_width(g.nrefs, 4);
        for (int m : g.refs) line += int_text_width(m + 1, 5);
        put(unit, line);
    }
}

void write_reflection_list(int unit, const ReflectionList& list, int kind, const ListingOptions& o) {
    fileutil::FILE_HANDLE fh;
    // A file name replaces the caller's unit. If the file can't be opened, the function returns
    // silently and nothing goes to the original unit either.
    if (o.file_name) {
        fileutil::file_open(fh, *o.file_name, "w");
        if (!fileutil::file_ok(fh)) return;
        unit = fileutil::file_unit(fh);
    }
    if (o.title) put(unit, *o.title);
    // A negative limit counts as 0, and a limit beyond the list is cut to its size, so loops up to
    // n stay within the list. Kinds 2 and 3 don't use n and write every reflection.
    const std::size_t n = std::min<std::size_t>(list.size(), std::size_t(std::max(o.max_lines.value_or(int(list.size())), 0)));
    switch (kind) {
        case 1:
            for (std::size_t i = 0; i < n; ++i) {
                std::string line = int_text_width(int(i + 1), 5) + ")" + hkl4(list[i]);
                for (int j = 0; j < std::clamp(o.columns, 0, 2); ++j)
                    line += fixed_text(list[i].two_theta[std::size_t(j)], 3, 8);
                put(unit, line);
            }
            break;
        case 2: {
            float fmax = 0.0f;
            for (const auto& r : list) fmax = std::max(fmax, r.fo);
            std::vector<float> v;
            // Squares of Fo are scaled so that the strongest becomes 1000: Fo 50 beside a maximum
            // of 100 gives 250. If all Fo are zero, the values are 0 instead of a division by
            // zero.
            for (const auto& r : list)
                v.push_back(std::fabs(fmax) < numutil::kEpsilonF ? 0.0f : 1000.0f * r.fo * r.fo / (fmax * fmax));
            write_hkl_values(unit, list, v);
            break;
        }
        case 3: {
            std::vector<float> v;
            for (const auto& r : list) v.push_back(r.fc * r.fc);
            write_hkl_values(unit, list, v);
            break;
        }
        case 4:
            put(unit, "   h   k  l      Fo      Fc     phase");
            for (std::size_t i = 0; i < n; ++i)
                put(unit, hkl4(list[i]) + fixed_text(list[i].fo, 2, 8) + fixed_text(list[i].fc, 2, 8) +
                              fixed_text(list[i].ph, 2, 8));
            break;
        case 5: powder_lines(unit, list, n, o); break;
        case 6:
            put(unit, "   h    k   l         Fc      phase");
            for (std::size_t i = 0; i < n; ++i)
                put(unit, int_text_width(list[i].h, 4) + " " + int_text_width(list[i].k, 4) + " " +
                              int_text_width(list[i].l, 4) + " " + fixed_text(list[i].fc, 2, 10) + " " +
                              fixed_text(list[i].ph, 2, 8));
            break;
        case 7: agreement_listing(unit, list, n); break;
        default: break;
    }
    if (o.file_name) fileutil::file_close(fh);
}

void write_reflections_unf(int unit, const ReflectionList& list) {
    // Stops the build if a field is added or padding changes the record size, since the raw copy
    // below would then change the file format.
    static_assert(sizeof(REFLECTION_TYPE) == kReflectionRecordBytes, "reflection record layout");
    const std::int32_t n = std::int32_t(list.size());
    std::string count(4, '\0');
    // Lowest byte first, whatever the host order: 300 is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) count[std::size_t(i)] = char((std::uint32_t(n) >> (8 * i)) & 0xffu);
    fileutil::unit_write_bytes(unit, count);
    if (n > 0) {
        std::string bytes(std::size_t(n) * kReflectionRecordBytes, '\0');
        std::memcpy(bytes.data(), list.data(), bytes.size());  // little-endian host, fields in file order
        fileutil::unit_write_bytes(unit, bytes);
    }
}

// Both records are read and checked for length before the list is touched, so after an error it
// keeps its old contents. A count of zero or less also leaves the list as it was, but without an
// error.
void read_reflections_unf(int unit, ReflectionList& list, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    std::string count;
    if (fileutil::unit_read_bytes(unit, count) != 0 || count.size() != 4) {
        errormod::error_set(err, "Error on reading reflections");
        return;
    }
    std::uint32_t u = 0;
    // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended where char
    // is signed and set all the higher bits of the count.
    for (int i = 0; i < 4; ++i) u |= std::uint32_t(static_cast<unsigned char>(count[std::size_t(i)])) << (8 * i);
    const std::int32_t n = std::int32_t(u);
    if (n <= 0) return;
    std::string bytes;
    if (fileutil::unit_read_bytes(unit, bytes) != 0 || bytes.size() != std::size_t(n) * kReflectionRecordBytes) {
        errormod::error_set(err, "Error on reading reflections");
        return;
    }
    reflection_records_alloc(list, n);
    std::memcpy(list.data(), bytes.data(), bytes.size());
}

}  // namespace reflection_type_util
