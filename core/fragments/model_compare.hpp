// Comparison of structure models of one crystal (two atom lists in
// fractional coordinates of the same cell and space group): atom-by-atom
// pairing over every symmetry image and lattice translation, the
// comparison of found atoms with a reference model, and the alignment of a
// second model on a first by whole fragments.
//
// The comparisons share one module state: the origin shift and hand applied
// to model 1 (`origin_transform`: shift, sign > 0 same hand, enantiomer
// shift), the mean phase error and the values of the last peak comparison.
// No phase comparison is built, so after a reset the transform is the
// identity and the comparisons place the models as they stand.
//
// Atom numbers in the match lists are 1-based.
#pragma once

#include <array>
#include <ostream>
#include <vector>

#include "core/records/reflection_record.hpp"
#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"

namespace compare_struct {

using atom_basic::AtomList;
using reflection_type_util::ReflectionList;

struct ComparisonState {
    std::array<float, 7> origin_transform{0, 0, 0, 1, 0, 0, 0};
    float mean_phase_error = 0.0f;
    int phase_reflections = 0;
    float peak_limit = 0.0f;
    std::array<float, 4> peak_summary{};
    float peak_rmsd = 0.0f;
    std::vector<int> peak_match;
    std::vector<float> peak_match_dist;
};
/// The process-wide comparison state.
ComparisonState& comparison_state();
void reset_origin_transform();

struct COMPARE_INFO_TYPE {
    int nmatch = 0;
    float dist_limit = 0.0f;
    float mean_dist = 0.0f;
    float rms_dist = 0.0f;
    float rms_dist_heavy = 0.0f;  // minus rms_dist when model 1 holds no hydrogen
    std::vector<int> match_atom1;
    std::vector<int> match_atom2;
    std::vector<float> match_dist;
    float phase_error = 0.0f;
    int nrefl = 0;
    std::array<float, 3> shift{};
    float sign = 0.0f;
    AtomList model1;  // as compared: placed, paired atoms next to their partner
    AtomList model2;
    int nlist = 0;
};

void compare_info_init(COMPARE_INFO_TYPE& info, int n);
void print_compare_info(const COMPARE_INFO_TYPE& info, std::ostream& out);
/// The phase comparison step; no phase comparison is built: it changes nothing.
void compare_phases(const ReflectionList& reflections);

/// Pairs each atom of model 1 with the nearest unpaired atom of model 2
/// closer than dist_limit (Å).  Reflections are generated to d = 1.7 Å at
/// the wavelength when none are given.  With `out` the summary is listed.
void compare_models(const AtomList& model1, const AtomList& model2, const ReflectionList& reflections,
                    const spginfom::SPACEG_TYPE& group, const unit_cell::CELL_TYPE& cell,
                    const elements::ElementList& species, float wavelength, int sf_option, bool sf_variant,
                    float dist_limit = 0.6f, std::ostream* out = nullptr, COMPARE_INFO_TYPE* result = nullptr);

/// Found atoms against a reference model; option < 0 lists nothing, 0 the
/// summary, >= 1 also the pairs (2: the layout for map peaks).
void compare_peaks(int option, const AtomList& program_atoms, const unit_cell::CELL_TYPE& cell,
                   const spginfom::SPACEG_TYPE& group, std::ostream* out, const AtomList& reference_atoms);
/// The lattice translation (each component -2..2) putting the point nearest the reference.
void nearest_translation(std::array<float, 3>& point, const std::array<float, 3>& reference,
                         const unit_cell::Mat3& metric);

/// Moves model 2 in place: origin and hand of the transform (when given),
/// centroid into the cell, inorganic fragments split into single atoms,
/// every fragment onto the symmetry image nearest the fragments of model 1.
void align_models(const AtomList& model1, const connect_mod::BondList& bonds1, AtomList& model2,
                  connect_mod::BondList& bonds2, const unit_cell::CELL_TYPE& cell,
                  const spginfom::SPACEG_TYPE& group, const std::array<float, 7>* transform = nullptr,
                  bool invert = true, bool split_inorganic = true);
void compare_and_align_models(const AtomList& model1, const connect_mod::BondList& bonds1, AtomList& model2,
                              connect_mod::BondList& bonds2, const ReflectionList& reflections,
                              const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group,
                              const elements::ElementList& species, float wavelength, int sf_option,
                              bool sf_variant);

}  // namespace compare_struct
