/*
 * Builds lists of element records from the element table, changes, sorts and searches them, sums
 * over them and stores them in binary form. A record is a copy of a table entry with its own count
 * in the cell, radiation kind and dispersion values. cell_content_merge shows the main path: count
 * atoms per entry, copy the entries, fill in dispersion, select coefficients, sort, then join or
 * replace the target. table_index refers to the element table loaded now, so it is worked out
 * again when a stored list is read.
 */
#include "core/crystal/cell_content.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/crystal/anomalous.hpp"
#include "core/crystal/sequential_records.hpp"
#include "core/numerics/sort.hpp"
#include "core/util/textutil.hpp"

namespace elements {

using textutil::equal_ignore_case;

// ---- coefficients and wavelength-dependent values --------------------------

int element_select_coefficients(ELEMENT_TYPE& r) {
    // Copies the set that belongs to r.radiation into the active fields. It must run again after
    // the kind or one of the sets has changed, since the active fields are copies.
    switch (r.radiation) {
        case kXray:
            r.active_a = r.xray_a;
            r.active_b = r.xray_b;
            r.active_c = r.xray_c;
            break;
        case kNeutron:
            // With zero amplitudes the sum of Gaussians vanishes and only the constant is left: a
            // neutron scattering length that does not depend on the angle.
            r.active_a.fill(0.0f);
            r.active_b.fill(0.0f);
            r.active_c = r.neutron_b;
            break;
        case kElectron:
            r.active_a = r.electron_a;
            r.active_b = r.electron_b;
            r.active_c = r.electron_c;
            break;
        // An unknown kind keeps the active coefficients as they were.
        default: break;
    }
    return r.radiation;
}

void element_set_radiation(ELEMENT_TYPE& r, int kind) {
    r.radiation = kind;
    element_select_coefficients(r);
}

void cell_content_select_coefficients(ElementList& list) {
    for (auto& r : list) element_select_coefficients(r);
}

void cell_content_set_flag(ElementList& list, int kind) {
    for (auto& r : list) r.radiation = kind;
    cell_content_select_coefficients(list);
}

void element_fill_dispersion(ELEMENT_TYPE& r, float lambda, int kind, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    // Zeroed before the test of the kind, so a neutron or electron record, or one whose lookup
    // fails, keeps no values from an earlier wavelength.
    r.f_prime = r.f_double_prime = r.mu_rho = 0.0f;
    if (kind != kXray) return;
    float fp, fpp, mu;
    anomalous::dispersion_coefficients(r, lambda, fp, fpp, mu, err);
    if (err.error) return;
    r.f_prime = fp;
    r.f_double_prime = fpp;
    r.mu_rho = mu;
}

void cell_content_fill_properties(ElementList& list, float lambda, int kind, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    for (auto& r : list) {
        element_fill_dispersion(r, lambda, kind, err);
        // Stops at the first failure: the records before it are filled, the failing one holds
        // zeros and those after it are unchanged.
        if (err.error) return;
    }
}

// ---- building and changing lists -------------------------------------------

namespace {

// The highest index that both the count and the table allow. An empty table gives -1, which is why
// sums_per_entry limits it to 0.
int table_entries() { return std::min(element_count, static_cast<int>(element_table.size()) - 1); }

std::vector<float> sums_per_entry(const std::vector<int>& indices, const std::vector<float>* weights) {
    // Slot k collects the weights of the atoms with index k, and slot 0 stays unused. Indices 6,
    // 8, 6 with weights 1, 0.5, 0.5 give 1.5 in slot 6 and 0.5 in slot 8. Without weights each
    // atom counts 1.
    std::vector<float> sums(static_cast<std::size_t>(std::max(0, table_entries())) + 1, 0.0f);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const int k = indices[i];
        // Skips unresolved atoms, which carry index 0, and indices past the table.
        if (k < 1 || k > table_entries()) continue;
        sums[k] += (weights && i < weights->size()) ? (*weights)[i] : 1.0f;
    }
    return sums;
}

}  // namespace

void cell_content_from_indices(ElementList& list, const std::vector<int>& indices,
                               const std::vector<float>* weights) {
    const auto sums = sums_per_entry(indices, weights);
    list.clear();
    for (int k = 1; k < static_cast<int>(sums.size()); ++k) {
        // Entries that no atom uses are left out, and so are those whose weights add up to zero.
        // The list comes out in order of table index.
        if (sums[k] == 0.0f) continue;
        ELEMENT_TYPE r = element_table[k];
        r.number_in_cell = sums[k];
        list.push_back(r);
    }
}

void cell_content_merge(ElementList& target, const std::vector<int>& indices, float lambda,
                        int kind, bool append, int multiplier, const std::vector<float>* weights) {
    ElementList result;
    if (weights && multiplier > 0) {
        // The multiplier is applied to a copy, so the caller's weights stay as they are.
        std::vector<float> w(*weights);
        for (float& x : w) x *= static_cast<float>(multiplier);
        cell_content_from_indices(result, indices, &w);
    } else {
        cell_content_from_indices(result, indices);
        if (multiplier > 0)
            for (auto& r : result) r.number_in_cell *= static_cast<float>(multiplier);
    }
    // When no atom could be counted the target stays as it was, even when it was to be replaced.
    if (result.empty()) return;
    if (kind == kXray) {
        errormod::ERROR_TYPE err;
        cell_content_fill_properties(result, lambda, kind, err);
    }
    cell_content_set_flag(result, kind);
    // The radiation kind also serves as the sort mode here.
    cell_content_by_mode(result, kind);
    // Appending adds only elements the target lacks; counts of those already there are not
    // increased.
    if (append) cell_content_union(target, result);
    else cell_content_assign(target, result);
}

void cell_content_add(ElementList& list, int z, float lambda, int kind, std::optional<int> count,
                      std::optional<int> multiplicity, bool* added) {
    // Returns before *added is written, so the caller's own value stands for such a z.
    if (z < 1) return;
    if (added) *added = false;
    const int k = (multiplicity && *multiplicity > 0) ? *multiplicity : 1;
    const int pos = cell_content_find(list, z);
    if (pos >= 0) {
        // An element already listed only gains atoms: count 4 with multiplicity 2 adds 8. Its kind
        // and dispersion values are not renewed for the arguments given here.
        if (count) list[pos].number_in_cell += static_cast<float>(*count * k);
        return;
    }
    ELEMENT_TYPE r;
    // A z_index of 0 means that the table has no entry for z; the record then keeps its defaults.
    if (z <= kMaxAtomicNumber && z_index[z] != 0 && z_index[z] < static_cast<int>(element_table.size()))
        r = element_table[z_index[z]];
    if (count) r.number_in_cell = static_cast<float>(*count);
    if (multiplicity && *multiplicity > 0) r.number_in_cell *= static_cast<float>(*multiplicity);
    r.radiation = kind;
    element_select_coefficients(r);
    // The copied table entry carries values for the wavelength used when the table was read, so
    // they are cleared before those for lambda are filled in.
    r.f_prime = r.f_double_prime = r.mu_rho = 0.0f;
    if (kind == kXray) {
        errormod::ERROR_TYPE err;
        element_fill_dispersion(r, lambda, kind, err);
    }
    list.push_back(r);
    if (added) *added = true;
}

void cell_content_union(ElementList& target, const ElementList& source) {
    // Only the records present at the start are compared, so repeated entries within source are
    // all added. For an element in both lists the target's record and count stay.
    const std::size_t before = target.size();
    for (const auto& s : source) {
        bool present = false;
        for (std::size_t i = 0; i < before && !present; ++i) present = target[i].table_index == s.table_index;
        if (!present) target.push_back(s);
    }
}

void cell_content_assign(ElementList& target, const ElementList& source) { target = source; }

void cell_content_by_mode(ElementList& list, int mode, std::optional<int> order,
                          std::vector<int>* permutation) {
    // Another mode leaves both the list and the permutation untouched.
    if (mode < 0 || mode > 2) return;
    std::vector<int> idx(list.size());
    if (mode == 0) {
        std::vector<int> keys;
        for (const auto& r : list) keys.push_back(r.atomic_number);
        numutil::indexx_i4b(keys, idx);
    } else {
        std::vector<float> keys;
        // Neutron lengths can be negative, so mode 1 sorts by their size without the sign.
        for (const auto& r : list) keys.push_back(mode == 1 ? std::fabs(r.neutron_b) : r.z_real);
        numutil::indexx_sp(keys, idx);
    }
    if (order && *order < 0) std::reverse(idx.begin(), idx.end());
    ElementList sorted;
    sorted.reserve(list.size());
    // idx[i] is the old position of the record now at i: an index of 1, 2, 0 puts the former
    // second record first. The permutation hands this index to the caller, for rearranging data
    // kept in parallel.
    for (int i : idx) sorted.push_back(list[i]);
    list = std::move(sorted);
    if (permutation) *permutation = idx;
}

void cell_content_neutralise(ElementList& list) {
    for (auto& r : list) {
        if (r.charge == 0) continue;
        r.charge = 0;
        // Symbol and table link move to the neutral element, while form factors and the other
        // values stay those of the ion. Two ions of one element become two records with the same
        // link; they are not joined.
        r.symbol = element_symbol(r.atomic_number);
        if (r.symbol == " ") r.symbol.clear();
        r.table_index = (r.atomic_number >= 0 && r.atomic_number <= kMaxAtomicNumber)
                            ? z_index[r.atomic_number] : 0;
    }
}

// active_c is not updated; a neutron record needs element_select_coefficients afterwards.
void element_set_neutron_length(ELEMENT_TYPE& r, float b) { r.neutron_b = b; }

// ---- searching and comparing ----------------------------------------------

int cell_content_find(const ElementList& list, int z) {
    // Returns the first record with this atomic number, whatever its charge;
    // cell_content_find_symbol goes by the symbol instead.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].atomic_number == z) return static_cast<int>(i);
    return -1;
}

int cell_content_find_symbol(const ElementList& list, std::string_view symbol) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (equal_ignore_case(list[i].symbol, symbol)) return static_cast<int>(i);
    return -1;
}

bool cell_content_entry_equal(const ELEMENT_TYPE& a, const ELEMENT_TYPE& b) {
    return equal_ignore_case(a.symbol, b.symbol) && a.number_in_cell == b.number_in_cell;
}

bool cell_content_equal(const ElementList& a, const ElementList& b) {
    // An empty list equals nothing, not even another empty list. Otherwise the order plays no
    // part: each record of a needs a partner in b with the same symbol and exactly the same count.
    if (a.empty() || a.size() != b.size()) return false;
    for (const auto& x : a)
        if (std::none_of(b.begin(), b.end(), [&](const ELEMENT_TYPE& y) { return cell_content_entry_equal(x, y); }))
            return false;
    return true;
}

int lightest_entry(const ElementList& list, bool skip_hydrogen) {
    int best = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (skip_hydrogen && list[i].atomic_number == 1) continue;
        // Among equal atomic numbers the earliest record is kept.
        if (best < 0 || list[i].atomic_number < list[best].atomic_number) best = static_cast<int>(i);
    }
    if (best < 0 && !list.empty()) best = 0;  // hydrogen only
    return best;
}

int heaviest_entry(const ElementList& list) {
    int best = -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (best < 0 || list[i].atomic_number > list[best].atomic_number) best = static_cast<int>(i);
    return best;
}

// ---- sums and counts -------------------------------------------------------

float sum_element_property(const std::vector<int>& indices, const std::vector<float>& counts) {
    float sum = 0.0f;
    // Indices and counts are paired by position up to the shorter vector. Counts 2 and 1 with
    // atomic weights 1.008 and 15.999 give 18.015.
    for (std::size_t i = 0; i < indices.size() && i < counts.size(); ++i) {
        const int k = indices[i];
        if (k > 0 && k < static_cast<int>(element_table.size())) sum += counts[i] * element_table[k].atomic_weight;
    }
    return sum;
}

float atoms_per_unit(const ElementList& list, float n, int mode) {
    if (list.empty()) return 0.0f;
    float x = 0.0f;
    // Mode 1 counts all atoms; any other mode leaves out hydrogen.
    for (const auto& r : list)
        if (mode == 1 || r.atomic_number != 1) x += r.number_in_cell;
    // A list with records never gives less than 1, even when it holds only hydrogen and hydrogen
    // is left out. 36 counted atoms with n = 4 give 9.
    return std::max(1.0f, x / n);
}

float atoms_per_unit2(const ElementList& list, float n, bool skip_hydrogen) {
    return atoms_per_unit(list, n, skip_hydrogen ? 0 : 1);
}

float scattering_power_ratio(const ElementList& list, int mode, std::optional<int> m) {
    if (list.empty() || mode < 0 || mode > 2) return 0.0f;
    float s3 = 0.0f, s2 = 0.0f;
    for (const auto& r : list) {
        // Modes 0 and 2 both use the atomic number; mode 1 uses the neutron length, whose sign
        // survives in the cube and can make the ratio negative.
        const float x = mode == 1 ? r.neutron_b : static_cast<float>(r.atomic_number);
        const float c = r.number_in_cell;
        s3 += c * x * x * x;
        s2 += c * x * x;
    }
    if (s2 == 0.0f) return 0.0f;
    // For N equal atoms this is 1 / sqrt(N): four atoms give 4 / 8 = 0.5. With m = 4 the factor
    // sqrt(4) brings it to 1.
    float ratio = s3 / std::pow(s2, 1.5f);
    if (m && *m > 0) ratio *= std::sqrt(static_cast<float>(*m));
    return ratio;
}

IndexHistogram element_index_histogram(const std::vector<int>& indices) {
    IndexHistogram h;
    // Without weights the sums are whole numbers, so the conversion to int below loses nothing.
    // entries and counts run in parallel, in ascending order of table index.
    const auto sums = sums_per_entry(indices, nullptr);
    for (int k = 1; k < static_cast<int>(sums.size()); ++k) {
        if (sums[k] == 0.0f) continue;
        ++h.distinct;
        h.entries.push_back(k);
        h.counts.push_back(static_cast<int>(sums[k]));
    }
    return h;
}

int count_value(int v, const std::vector<int>& values) {
    return static_cast<int>(std::count(values.begin(), values.end(), v));
}

// ---- unformatted record ----------------------------------------------------

namespace {

// The size of one record as put_entry writes it. The reader checks the data against it, so a new
// field must go into put_entry, get_entry and this number.
constexpr std::size_t kEntryBytes = 304;

void put_entry(seqrec::Writer& w, const ELEMENT_TYPE& r) {
    w.put<std::int32_t>(r.atomic_number);
    w.put_text(r.element_name, kElementNameLength);
    w.put_text(r.symbol, kSymbolLength);
    w.put(r.atomic_weight);
    w.put(r.radius);
    w.put(r.contact_radius);
    w.put_all(r.xray_a);
    w.put_all(r.xray_b);
    w.put(r.xray_c);
    w.put_all(r.pair_line4);
    w.put_all(r.pair_line5);
    w.put(r.f_prime);
    w.put(r.f_double_prime);
    w.put_all(r.electron_a);
    w.put_all(r.electron_b);
    w.put(r.electron_c);
    w.put(r.neutron_b);
    w.put_all(r.electron_coeffs);
    w.put_all(r.active_a);
    w.put_all(r.active_b);
    w.put(r.active_c);
    w.put(r.number_in_cell);
    w.put(r.mu_rho);
    w.put<std::int32_t>(r.radiation);
    w.put<std::int32_t>(r.charge);
    w.put<std::int32_t>(r.table_index);
    w.put(r.z_real);
    w.put<std::int32_t>(r.reserved);
}

ELEMENT_TYPE get_entry(seqrec::Reader& rd) {
    // Reads in exactly the order of put_entry, as the bytes carry no field names: one field out of
    // place would shift all those after it.
    ELEMENT_TYPE r;
    r.atomic_number = rd.get<std::int32_t>();
    r.element_name = rd.get_text(kElementNameLength);
    r.symbol = rd.get_text(kSymbolLength);
    r.atomic_weight = rd.get<float>();
    r.radius = rd.get<float>();
    r.contact_radius = rd.get<float>();
    rd.get_all(r.xray_a);
    rd.get_all(r.xray_b);
    r.xray_c = rd.get<float>();
    rd.get_all(r.pair_line4);
    rd.get_all(r.pair_line5);
    r.f_prime = rd.get<float>();
    r.f_double_prime = rd.get<float>();
    rd.get_all(r.electron_a);
    rd.get_all(r.electron_b);
    r.electron_c = rd.get<float>();
    r.neutron_b = rd.get<float>();
    rd.get_all(r.electron_coeffs);
    rd.get_all(r.active_a);
    rd.get_all(r.active_b);
    r.active_c = rd.get<float>();
    r.number_in_cell = rd.get<float>();
    r.mu_rho = rd.get<float>();
    r.radiation = rd.get<std::int32_t>();
    r.charge = rd.get<std::int32_t>();
    r.table_index = rd.get<std::int32_t>();
    r.z_real = rd.get<float>();
    r.reserved = rd.get<std::int32_t>();
    return r;
}

// Ties a stored entry to the element table loaded now.
int resolve_table_index(const ELEMENT_TYPE& r) {
    // The stored index counts only if symbol and atomic number still match there. Otherwise the
    // symbol is searched, which finds an ion that moved to another entry. Last comes the atomic
    // number, which takes an ion absent from the table to the first entry of its element. 0 means
    // unresolved.
    const int n = table_entries();
    if (r.table_index >= 1 && r.table_index <= n &&
        equal_ignore_case(element_table[r.table_index].symbol, r.symbol) &&
        element_table[r.table_index].atomic_number == r.atomic_number)
        return r.table_index;
    const int by_symbol = element_entry_of_symbol(r.symbol);
    if (by_symbol != 0 && element_table[by_symbol].atomic_number == r.atomic_number) return by_symbol;
    if (r.atomic_number >= 1 && r.atomic_number <= kMaxAtomicNumber) return z_index[r.atomic_number];
    return 0;
}

}  // namespace

void write_cell_content(std::ostream& out, const ElementList& list, std::string_view text) {
    seqrec::write_int32(out, static_cast<std::int32_t>(list.size()));
    // An empty list writes no record, only the count 0 and the text line; the reader skips the
    // record in the same case.
    if (!list.empty()) {
        std::vector<unsigned char> buf;
        seqrec::Writer w(buf);
        for (const auto& r : list) put_entry(w, r);
        seqrec::write_record(out, buf);
    }
    seqrec::write_line(out, text);
}

void read_cell_content(std::istream& in, ElementList& list, std::string& text,
                       errormod::ERROR_TYPE& err) {
    list.clear();
    text.clear();
    errormod::error_clear(err);
    // A failure at any stage empties the list, so the caller does not get part of the content.
    auto fail = [&] {
        list.clear();
        errormod::error_set(err, "Error on reading cell content");
    };
    const auto count = seqrec::read_int32(in);
    if (!count) return fail();
    const std::int32_t n = *count;
    // Refused before the conversion to size_t below, where a negative count would become a huge
    // number.
    if (n < 0) return fail();
    if (n > 0) {
        auto data = seqrec::read_record(in);
        // The record must have exactly the size the count calls for, 912 bytes for three entries,
        // which keeps get_entry within the data.
        if (!data || data->size() != static_cast<std::size_t>(n) * kEntryBytes) return fail();
        seqrec::Reader rd(data->data(), data->size());
        for (int i = 0; i < n; ++i) {
            ELEMENT_TYPE r = get_entry(rd);
            r.table_index = resolve_table_index(r);
            list.push_back(std::move(r));
        }
    }
    auto line = seqrec::read_line(in);
    // The closing text line is required: without it the entries already read are dropped as well.
    if (!line) return fail();
    text = *line;
}

}  // namespace elements
