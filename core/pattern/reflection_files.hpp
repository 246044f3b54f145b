// Reflection-list files: observed single reflections h k l with a value, its
// uncertainty and an integer code, read into reflection records.
//
// Kinds: "shelx" (fixed columns 3I4,2F8.2), "fc" (as shelx plus a third real
// in columns 29-36, rounded to an integer), "cif" (a _refln_ loop) and any
// other kind text, read as a free-format "hkl" list (h k l value [sigma]).
// The kind text is compared exactly.
//
// Fields set in each record (every other field keeps its default):
//   h, k, l;  fo = the observed value (intensity or F²);  fc = its standard
//   uncertainty (0 when the file gives none);  ph = the integer code (the fc
//   kind's third number, or a CIF phase truncated to an integer).
//
// Line numbers in messages count file lines from 1.
#pragma once

#include "core/records/reflection_record.hpp"
#include "core/util/errormod.hpp"
#include "core/util/text_source.hpp"

#include <string>
#include <string_view>

namespace reflfile {

using reflection_type_util::ReflectionList;

// Dispatches on the kind.  sigma_found and phase_found are set only for
// "cif" (left as they are otherwise).  err is reset at the start.
void read_reflection_file(std::string_view name, ReflectionList& reflections, int& count,
                          std::string_view kind, bool& sigma_found, bool& phase_found,
                          errormod::ERROR_TYPE& err);

// The three line kinds.  After a bad row, reflections and count hold the
// records stored before it.
void read_hkl_file(std::string_view name, ReflectionList& reflections, int& count,
                   std::string_view kind, errormod::ERROR_TYPE& err);

// The _refln_ loop of a CIF file.  An F_meas column gives F² and its
// F_sigma column gives σ(F²) = 2F·σ(F).  On failure the caller's list is
// left as it was.
void read_cif_reflections(std::string_view name, ReflectionList& reflections, int& count,
                          bool& sigma_found, bool& phase_found, errormod::ERROR_TYPE& err);

// Counts the records of the input open on `unit` up to its end and rewinds
// it.  status 0 when the end was reached, else the failing read's outcome
// (count then holds the records read before it).
void count_records(int unit, int& count, int& status);

// The same for a text in memory, named in messages by the source's name.
void read_reflection_file(fileutil::TEXT_SOURCE& source, ReflectionList& reflections, int& count,
                          std::string_view kind, bool& sigma_found, bool& phase_found, errormod::ERROR_TYPE& err);
void read_hkl_file(fileutil::TEXT_SOURCE& source, ReflectionList& reflections, int& count,
                   std::string_view kind, errormod::ERROR_TYPE& err);
void read_cif_reflections(fileutil::TEXT_SOURCE& source, ReflectionList& reflections, int& count,
                          bool& sigma_found, bool& phase_found, errormod::ERROR_TYPE& err);

}  // namespace reflfile
