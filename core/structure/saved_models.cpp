/*
 * Keeps alternative models of one structure in an array and picks, orders, edits, lists and stores
 * them by their values. The searches, the sort, the mean and the listing read a value through
 * value_at, which checks nothing, so a position has to pass valid_position or a clamp first.
 * Atoms, bonds and values enter and leave a model through model_set and model_get. The best and
 * worst searches also record their result in two variables shared by all arrays, so
 * models_last_best and models_last_worst answer for the latest search, whichever array it ran on.
 */
#include "core/structure/saved_models.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/crystal/sequential_records.hpp"
#include "core/numerics/sort.hpp"
#include "core/structure/structure_records.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace model_util {

namespace {

// Both stay 0 until a search has run. A call that returns early on an empty array or a bad k
// leaves the earlier position standing.
int last_best_position = 0;
int last_worst_position = 0;

// A list of 12 values gives 10 and a list of 3 gives 3, so copies overrun neither the model's
// array nor the caller's span.
std::size_t value_count(std::size_t n) { return std::min<std::size_t>(n, 10); }

// Precondition: k is 1 to 10, since k - 1 indexes the array without a check.
float value_at(const MODEL_TYPE& m, int k) { return m.values[std::size_t(k - 1)]; }

bool valid_position(int k) { return k >= 1 && k <= 10; }

}  // namespace

// A partial update: a null pointer leaves that part of the model alone, and values beyond the
// given list keep what they held.
void model_set(MODEL_TYPE& model, const AtomList* atoms, const BondList* bonds, std::span<const float> values) {
    if (atoms) model.atoms = *atoms;
    if (bonds) model.bonds = *bonds;
    std::copy_n(values.begin(), value_count(values.size()), model.values.begin());
}

void model_get(const MODEL_TYPE& model, AtomList* atoms, BondList* bonds, std::span<float> values) {
    if (atoms) *atoms = model.atoms;
    if (bonds) *bonds = model.bonds;
    std::copy_n(model.values.begin(), value_count(values.size()), values.begin());
}

void model_assign(MODEL_TYPE& destination, const MODEL_TYPE& source) { destination = source; }

void models_assign(ModelArray& destination, const ModelArray& source) { destination = source; }

int allocated_size(const ModelArray& models) { return int(models.size()); }

void models_alloc(ModelArray& models, int n) {
    if (n < 0 || n == int(models.size())) return;
    // Assigning instead of resizing drops the old models: going from 5 to 3 gives three empty
    // ones, where models_resize would keep the first three.
    models.assign(std::size_t(n), MODEL_TYPE{});
}

void models_resize(ModelArray& models, int n) {
    n = std::max(n, 0);
    if (n == int(models.size())) return;
    models.resize(std::size_t(n));
}

// Swapping with a temporary gives the memory back, while clear() would keep the capacity.
void models_free(ModelArray& models) { ModelArray().swap(models); }

void models_append_one(ModelArray& models, const AtomList& atoms, std::span<const float> values,
                       const BondList* bonds) {
    MODEL_TYPE m;
    model_set(m, &atoms, bonds, values);
    // The atoms were copied into the local model before the array can reallocate, so they may come
    // from a model of this same array.
    models.push_back(std::move(m));
}

void models_append(ModelArray& models, const ModelArray& other, std::optional<int> n) {
    // An n above the size of `other` is cut to it, so 5 asked from 3 appends 3; zero or less
    // appends nothing.
    const int count = n ? std::min(*n, int(other.size())) : int(other.size());
    if (count <= 0) return;
    models.insert(models.end(), other.begin(), other.begin() + count);
}

int models_best(const ModelArray& models, int k, AtomList& atoms, std::span<float> values, BondList* bonds,
                std::optional<int> q) {
    // Clearing before the checks means that a call returning 0 hands back empty lists; `values` is
    // left untouched then.
    atoms.clear();
    if (bonds) bonds->clear();
    if (models.empty() || !valid_position(k) || (q && !valid_position(*q))) return 0;
    int best = 0;
    float best_value = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < models.size(); ++i) {
        // The negated test also leaves out a model whose value q is NaN.
        if (q && !(value_at(models[i], *q) > 0.0f)) continue;
        const float v = value_at(models[i], k);
        // Strict comparison keeps the earliest of equal values, and a value of plus infinity
        // cannot win either.
        if (v < best_value) {  // NaN compares false and never wins
            best_value = v;
            best = int(i) + 1;
        }
    }
    if (best == 0) best = 1;
    last_best_position = best;
    model_get(models[std::size_t(best - 1)], &atoms, bonds, values);
    return best;
}

int models_replace_worst(ModelArray& models, const AtomList& atoms, std::span<const float> values, int k,
                         const BondList* bonds) {
    if (models.empty() || !valid_position(k)) return 0;
    int worst = 1;
    for (std::size_t i = 1; i < models.size(); ++i)
        if (value_at(models[i], k) > value_at(models[std::size_t(worst - 1)], k)) worst = int(i) + 1;
    // Recorded before the comparison with the new value, so models_last_worst tells the worst
    // model even when nothing is replaced.
    last_worst_position = worst;
    // The new model needs a value at position k, otherwise there is nothing to compare.
    if (std::size_t(k) > values.size()) return 0;
    MODEL_TYPE& m = models[std::size_t(worst - 1)];
    // An equal value does not replace: a worst of 8.0 gives way to 7.9 but not to 8.0.
    if (!(value_at(m, k) > values[std::size_t(k - 1)])) return 0;
    model_set(m, &atoms, bonds, values);
    return worst;
}

int models_last_best() { return last_best_position; }
int models_last_worst() { return last_worst_position; }

void models_sort(ModelArray& models, int k, std::optional<int> q) {
    // The sign of k sets only the direction; its magnitude is the value position.
    const int j = std::abs(k);
    if (models.empty() || !valid_position(j) || (q && !valid_position(*q))) return;
    const std::size_t n = models.size();
    std::vector<float> keys(n);
    float vmax = -std::numeric_limits<float>::infinity();
    for (const auto& m : models) vmax = std::max(vmax, value_at(m, j));
    for (std::size_t i = 0; i < n; ++i) {
        const bool takes_part = !q || value_at(models[i], *q) != 0.0f;  // NaN counts as not 0
        // With vmax 12, a left-out model at index 2 gets the key 12 + 3000 = 3012. The offset
        // grows with the index, which keeps such models behind the others and in array order.
        keys[i] = takes_part ? value_at(models[i], j) : vmax + 1000.0f * float(i + 1);
    }
    std::vector<int> index(n);
    numutil::indexx_sp(keys, index);
    // Reversing the whole index is what brings the models with value q of 0 to the front in a
    // descending sort.
    if (k < 0) std::reverse(index.begin(), index.end());
    ModelArray sorted;
    sorted.reserve(n);
    for (int i : index) sorted.push_back(models[std::size_t(i)]);
    models = std::move(sorted);
}

float models_mean_value(const ModelArray& models, int k) {
    // A bad position gives NaN as well, so the caller cannot tell it from an empty array.
    if (models.empty() || !valid_position(k)) return std::numeric_limits<float>::quiet_NaN();
    float sum = 0.0f;
    for (const auto& m : models) sum += value_at(m, k);
    return sum / float(models.size());
}

int models_find_value(const ModelArray& models, int n, int k, int v) {
    if (!valid_position(k)) return 0;
    // Only the first n models are searched, and the match is exact: a stored 2.5 is found by no
    // integer v.
    const int count = std::min(n, int(models.size()));
    for (int i = 0; i < count; ++i)
        if (value_at(models[std::size_t(i)], k) == float(v)) return i + 1;
    return 0;
}

void models_remove(ModelArray& models, int i) {
    if (i < 1 || i > int(models.size())) return;
    models.erase(models.begin() + (i - 1));
}

void models_print_values(const ModelArray& models, std::ostream& out, int c, const std::vector<int>* as_integers,
                         std::optional<std::string_view> prefix) {
    c = std::clamp(c, 0, 10);
    for (const auto& m : models) {
        std::string line;
        for (int j = 1; j <= c; ++j) {
            const float v = value_at(m, j);
            const bool integer =
                as_integers && std::find(as_integers->begin(), as_integers->end(), j) != as_integers->end();
            // Truncation goes toward zero, so 3.9 is listed as 3 and -3.9 as -3.
            const std::string field =
                "   " + (integer ? numfmt::int_text_width(static_cast<long long>(std::trunc(double(v))), 10)
                                 : numfmt::fixed_text(v, 4, 10));
            line = std::string(textutil::trim_right(line)) + std::string(textutil::trim_right(field));
        }
        out << (prefix ? std::string(textutil::trim_right(*prefix)) + "  " : std::string("  "))
            << textutil::trim_right(line) << '\n';
        if (!out) {
            // A stream in a failed state ignores output, so the state has to be cleared before the
            // message can be written.
            out.clear();
            out << "PROGRAM ERROR on writing output file\n";
            return;
        }
    }
}

bool write_structure_array(std::ostream& out, const ModelArray& models, errormod::ERROR_TYPE* error) {
    seqrec::write_int32(out, std::int32_t(models.size()));
    for (const auto& m : models) {
        // The bond list is passed even when empty, matching the reader below, which also passes
        // one and so consumes the bond record.
        if (!atomlist::write_structure_binary(out, m.atoms, &m.bonds, error)) return false;
        std::vector<unsigned char> values;
        seqrec::Writer(values).put_all(m.values);
        seqrec::write_record(out, values);
    }
    if (out) return true;
    if (error) errormod::error_set(*error, "Error on writing structure");
    return false;
}

void read_structure_array(std::istream& in, ModelArray& models, errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    auto fail = [&error] { errormod::error_set(error, "Error on reading structure"); };
    const auto count = seqrec::read_int32(in);
    if (!count) return fail();
    const std::int32_t n = *count;
    ModelArray read;  // grown model by model: a damaged count allocates nothing
    for (std::int32_t i = 0; i < n; ++i) {
        MODEL_TYPE m;
        atomlist::read_structure_binary(in, m.atoms, &m.bonds, error);
        // The structure reader has already put its message in `error`, so it is passed on
        // unchanged.
        if (error.error) return;
        auto values = seqrec::read_record(in);
        // Ten 4-byte values make 40 bytes; any other length means the records are out of step.
        if (!values || values->size() != 40) return fail();
        seqrec::Reader(values->data(), 40).get_all(m.values);
        read.push_back(std::move(m));
    }
    models = std::move(read);
}

}  // namespace model_util
