// Saved structure models: a small container that keeps alternative models
// of one structure (MODEL_TYPE: atoms, bonds and ten values) side by side,
// with the best and worst model by one of the values, sorting, a mean, a
// listing, and the unformatted records of the save files.
//
// Value positions k and model positions are 1-based, as directives and
// listings number them.  Value lists of any length are accepted: only the
// first min(n, 10) entries are used.
//
// File records: the model count N (int32; 0 for an empty array), then for
// every model its structure records (structure_records.hpp) and one record
// of 40 bytes holding the ten values.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "core/records/phase_records.hpp"
#include "core/util/errormod.hpp"

namespace model_util {

using crystal_phase::MODEL_TYPE;
using atom_basic::AtomList;
using connect_mod::BondList;
using ModelArray = std::vector<MODEL_TYPE>;

void model_set(MODEL_TYPE& model, const AtomList* atoms = nullptr, const BondList* bonds = nullptr,
               std::span<const float> values = {});
void model_get(const MODEL_TYPE& model, AtomList* atoms = nullptr, BondList* bonds = nullptr,
               std::span<float> values = {});
void model_assign(MODEL_TYPE& destination, const MODEL_TYPE& source);
void models_assign(ModelArray& destination, const ModelArray& source);
int allocated_size(const ModelArray& models);
// n < 0 nothing; n equal to the size keeps the models; otherwise n empty models.
void models_alloc(ModelArray& models, int n);
// Keeps the first min(n, size) models; n < 0 is taken as 0.
void models_resize(ModelArray& models, int n);
void models_free(ModelArray& models);
void models_append_one(ModelArray& models, const AtomList& atoms, std::span<const float> values = {},
                       const BondList* bonds = nullptr);
void models_append(ModelArray& models, const ModelArray& other, std::optional<int> n = std::nullopt);

// The first model with the smallest value k (NaN never wins); with q only
// the models whose value q is above 0 take part.  Model 1 when none
// qualifies.  Returns the chosen position (also kept as the last best); 0
// and nothing copied for an empty array.
int models_best(const ModelArray& models, int k, AtomList& atoms, std::span<float> values,
                BondList* bonds = nullptr, std::optional<int> q = std::nullopt);
// Replaces the first model with the largest value k by the new one when the
// new value k is smaller; returns the replaced position, 0 when nothing changed.
int models_replace_worst(ModelArray& models, const AtomList& atoms, std::span<const float> values, int k,
                         const BondList* bonds = nullptr);
int models_last_best();
int models_last_worst();
// Ascending by value |k| for k > 0, descending for k < 0; with q the models
// whose value q is 0 go after the others (before them when descending).
void models_sort(ModelArray& models, int k, std::optional<int> q = std::nullopt);
float models_mean_value(const ModelArray& models, int k);  // NaN for no model
int models_find_value(const ModelArray& models, int n, int k, int v);
// Removes model i (1..N); the array shrinks by one.  Positions outside the
// array change nothing.
void models_remove(ModelArray& models, int i);
// One line per model: c values (at most 10), the positions in `as_integers`
// truncated to integers; "PROGRAM ERROR on writing output file" when the
// stream fails.
void models_print_values(const ModelArray& models, std::ostream& out, int c = 10,
                         const std::vector<int>* as_integers = nullptr,
                         std::optional<std::string_view> prefix = std::nullopt);

// Returns false with "Error on writing structure" in `error` when the stream fails.
bool write_structure_array(std::ostream& out, const ModelArray& models, errormod::ERROR_TYPE* error = nullptr);
// "Error on reading structure" for any failed read; the array is then left
// as it was.
void read_structure_array(std::istream& in, ModelArray& models, errormod::ERROR_TYPE& error);

}  // namespace model_util
