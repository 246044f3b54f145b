/*
 * Moves peak records between a PeakList, separate per-field vectors and a two-record binary form
 * on an open unit, and also resets flags and samples intensities from a pattern. The array
 * routines pair one vector with one member through fill and take, which skip absent vectors and
 * stop at the shorter side, so nothing here resizes a caller's vector. The binary routines mirror
 * each other: put_peak and get_peak must handle the same fields in the same order, and kPeakBytes
 * must equal the size they produce.
 */
#include "core/pattern/peak_arrays.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/pattern/geometry.hpp"
#include "core/util/units.hpp"

namespace peakutil {

namespace {

// Nine fields of four bytes each. The reader checks the record length against this, so a field
// added to put_peak and get_peak has to change it too.
constexpr std::size_t kPeakBytes = 36;

template <class T, class Field>
void fill(PeakList& list, const std::vector<T>* values, Field field) {
    if (!values) return;
    const std::size_t n = std::min(list.size(), values->size());
    for (std::size_t i = 0; i < n; ++i) list[i].*field = (*values)[i];
}

template <class T, class Field>
void take(const PeakList& list, std::size_t n, std::vector<T>* values, Field field) {
    if (!values) return;
    const std::size_t m = std::min(n, values->size());
    for (std::size_t i = 0; i < m; ++i) (*values)[i] = list[i].*field;
}

// The nine fields one after another, as the record type lays them out.
void put_peak(std::string& bytes, const PEAK_TYPE& p) {
    auto put = [&](const auto& v) {
        char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        bytes.append(b, sizeof v);
    };
    put(p.twotheta);
    put(p.dspacing);
    put(p.intensity);
    put(p.area);
    put(p.fwhm);
    put(p.aux_value);
    put(static_cast<std::int32_t>(p.flag));
    put(static_cast<std::int32_t>(p.tag));
    put(static_cast<std::int32_t>(p.unindexed_mark));
}

// The caller must supply kPeakBytes readable bytes at `at`; nothing is checked here. The lambda
// advances `at` itself, so the order of the calls alone decides which bytes reach which field.
PEAK_TYPE get_peak(const char* at) {
    PEAK_TYPE p;
    auto get = [&](auto& v) {
        std::memcpy(&v, at, sizeof v);
        at += sizeof v;
    };
    get(p.twotheta);
    get(p.dspacing);
    get(p.intensity);
    get(p.area);
    get(p.fwhm);
    get(p.aux_value);
    std::int32_t i = 0;
    get(i);
    p.flag = i;
    get(i);
    p.tag = i;
    get(i);
    p.unindexed_mark = i;
    return p;
}

}  // namespace

void peak_list_from_arrays(PeakList& list, std::optional<int> n, const PeakArrays& arrays, std::optional<int> tag,
                           std::optional<float> wavelength) {
    // A different size discards every old record, not just the surplus ones; a negative n is
    // ignored.
    if (n && *n >= 0 && static_cast<std::size_t>(*n) != list.size()) list.assign(static_cast<std::size_t>(*n), PEAK_TYPE{});
    fill(list, arrays.twotheta, &PEAK_TYPE::twotheta);
    fill(list, arrays.intensity, &PEAK_TYPE::intensity);
    fill(list, arrays.fwhm, &PEAK_TYPE::fwhm);
    fill(list, arrays.aux_values, &PEAK_TYPE::aux_value);
    fill(list, arrays.flags, &PEAK_TYPE::flag);
    if (tag)
        for (auto& p : list) p.tag = *tag;
    // Reads the angles back from the list, so it has to follow the 2θ fill. Peaks beyond the end
    // of the array keep their old d-spacing.
    if (arrays.twotheta && wavelength) {
        const std::size_t m = std::min(list.size(), arrays.twotheta->size());
        for (std::size_t i = 0; i < m; ++i) list[i].dspacing = diffgeom::d_from_2theta(list[i].twotheta, *wavelength);
    }
}

void peak_list_to_arrays(const PeakList& list, int& n, const PeakArrays& arrays) {
    // The 2θ array alone sets n: without it n is 0 and no other array is filled. With 10 peaks, 8
    // angles and room for 5 intensities, n becomes 8 and 5 intensities are written.
    const std::size_t m = arrays.twotheta ? std::min(list.size(), arrays.twotheta->size()) : 0;
    n = static_cast<int>(m);
    take(list, m, arrays.twotheta, &PEAK_TYPE::twotheta);
    take(list, m, arrays.intensity, &PEAK_TYPE::intensity);
    take(list, m, arrays.fwhm, &PEAK_TYPE::fwhm);
    take(list, m, arrays.aux_values, &PEAK_TYPE::aux_value);
    take(list, m, arrays.flags, &PEAK_TYPE::flag);
}

void peak_list_clear_marks(PeakList& list) {
    for (auto& p : list) p.flag = 0;
}

void peak_list_intensities_from_pattern(PeakList& list, const std::vector<float>& x, const std::vector<float>& y,
                                        const std::vector<float>* background) {
    if (x.empty() || y.size() != x.size()) return;
    // A background of another length than y is ignored instead of stopping the update.
    const std::vector<float>* b = background && background->size() == y.size() ? background : nullptr;
    for (auto& p : list) p.intensity = pattern_value_at(p.twotheta, x, y, b);
}

void peak_list_write_unformatted(int unit, const PeakList& list) {
    std::string count;
    const auto n = static_cast<std::int32_t>(list.size());
    count.resize(sizeof n);
    std::memcpy(count.data(), &n, sizeof n);
    fileutil::unit_write_bytes(unit, count);
    // An empty list ends after its count record; the reader likewise asks for no second record
    // when the count is 0.
    if (n <= 0) return;
    std::string records;
    records.reserve(list.size() * kPeakBytes);
    for (const auto& p : list) put_peak(records, p);
    fileutil::unit_write_bytes(unit, records);
}

void peak_list_read_unformatted(int unit, PeakList& list, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    list.clear();
    auto fail = [&] {
        list.clear();
        errormod::error_set(err, "Error on reading peak positions");
    };
    std::string bytes;
    std::int32_t n = 0;
    if (fileutil::unit_read_bytes(unit, bytes) != 0 || bytes.size() != sizeof n) return fail();
    std::memcpy(&n, bytes.data(), sizeof n);
    if (n < 0) return fail();
    if (n == 0) return;
    // The length is compared before anything is reserved, so a count that disagrees with its
    // record allocates nothing: a count of 3 needs exactly 108 bytes. The product is formed in
    // std::size_t because it can exceed a 32-bit int.
    if (fileutil::unit_read_bytes(unit, bytes) != 0 || bytes.size() != static_cast<std::size_t>(n) * kPeakBytes)
        return fail();
    list.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) list.push_back(get_peak(bytes.data() + static_cast<std::size_t>(i) * kPeakBytes));
}

}  // namespace peakutil
