// Save and load of crystal phases and of whole phase arrays on the core's
// unformatted sequential files (records framed by their byte count).
//
// One phase, in this order: the name (one 300-character record), the cell,
// the space group, the cell content with the formula text, atoms and bonds,
// the model flag (int32, -1 true / 0 false), the model atoms (only when the
// flag is true, without bonds), the reflections, the saved models, and the
// nine style integers (one 36-byte record).  An array is its phase count
// (int32) followed by every phase.
//
// A read that fails leaves the phase (or the array) exactly as it was, with
// the reason in the error record; a read that succeeds restores the cell's
// refinement codes as they were saved.  Writers report a failing stream.
#pragma once

#include <istream>
#include <ostream>

#include "core/structure/crystal_phase.hpp"
#include "core/util/errormod.hpp"

namespace crystal_phase {

// The reflection records: count (int32), then n x 92 bytes when n > 0.
void write_reflection_records(std::ostream& out, const ReflectionList& list);
// "Error on reading reflections"; the list is left as it was.
void read_reflection_records(std::istream& in, ReflectionList& list, errormod::ERROR_TYPE& error);

// False, with "Error on writing crystal" in `error` when given, when the
// stream fails.
bool write_crystal_phase(const CRYSTAL_PHASE_T& phase, std::ostream& out, errormod::ERROR_TYPE* error = nullptr);
// Errors: "Error on reading crystal", "Error on reading crystal style" and
// those of the part readers ("Error on reading cell parameters", "... space
// group", "... cell content", "... structure", "... reflections").
void read_crystal_phase(CRYSTAL_PHASE_T& phase, std::istream& in, errormod::ERROR_TYPE& error);

bool write_crystal_phases(const PhaseArray& phases, std::ostream& out, errormod::ERROR_TYPE* error = nullptr);
// "Error on reading crystal phases" when the count cannot be read; a failing
// phase gives that phase's error.  The array changes only on success.
void read_crystal_phases(PhaseArray& phases, std::istream& in, errormod::ERROR_TYPE& error);

}  // namespace crystal_phase
