// Fast structure-factor tables: per reflection the parts of its structure
// factor that do not change when atoms move (species factors, rotated
// indices, shifts) and per atom its weight and its cosine and sine sums
// over the operators, so |F|² can be formed again after a few atoms change
// by recomputing only their entries.  Isotropic displacement only.  The
// result goes into each reflection's fc as |F|², consistent with the full
// structure-factor sum (for an inversion centre at the origin the doubled
// cosine sum, (2A)²).
//
// Groups whose inversion centre is at the origin use the exact cosine; all
// others a 0.1° table of cosines and sines (angles taken down to the next
// lower multiple of 0.1°).  `numbers` holds 0-based table positions, not
// atom numbers: atoms[l] is the atom whose table entries are at numbers[l].
#pragma once

#include <span>
#include <vector>

#include "core/records/reflection_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/records/phase_records.hpp"

namespace fastfcal {

using crystal_phase::SFACTOR_TYPE;
using reflection_type_util::ReflectionList;
using SfactorTables = std::vector<SFACTOR_TYPE>;

void build_sfactor_tables(ReflectionList& list, const atom_basic::AtomList& atoms, const spginfom::SPACEG_TYPE& group,
                          const elements::ElementList& species, int radiation, SfactorTables& tables,
                          SfactorTables& saved, std::vector<int>& atom_species);
void sfactor_atom_weights(const ReflectionList& list, const atom_basic::AtomList& atoms, std::span<const int> numbers,
                          SfactorTables& tables, std::span<const int> atom_species);
void sfactor_atom_sums(ReflectionList& list, const atom_basic::AtomList& atoms, std::span<const int> numbers,
                       const spginfom::SPACEG_TYPE& group, SfactorTables& tables);
void sfactor_update_weights(ReflectionList& list, const atom_basic::AtomList& atoms, std::span<const int> numbers,
                            const spginfom::SPACEG_TYPE& group, SfactorTables& tables);
void sfactor_save_sums(std::span<const int> numbers, const spginfom::SPACEG_TYPE& group, const SfactorTables& tables,
                       SfactorTables& saved);
void sfactor_restore_sums(std::span<const int> numbers, const spginfom::SPACEG_TYPE& group, SfactorTables& tables,
                          const SfactorTables& saved);
void sfactor_save_weights(std::span<const int> numbers, const SfactorTables& tables, SfactorTables& saved);
void sfactor_restore_weights(std::span<const int> numbers, SfactorTables& tables, const SfactorTables& saved);
void free_sfactor_tables(SfactorTables& tables, SfactorTables& saved);
// A quadrant-reduced polynomial approximation of cos x (radians).
float fast_cos(float x);
// Entry i of the 0.1° table: cos(0.1°·i) for i < 3600, sin(0.1°·(i − 3600)) above.
float trig_table(int i);

}  // namespace fastfcal
