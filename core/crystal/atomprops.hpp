// The element-property file AtomProperties.xen and its reader.
//
// File layout (text, lines of at most 200 characters, numbers blank-separated):
//   line 1   header; its first 5 characters are the file's tag
//   line 2   title, ignored
//   lines with "#" in column 1: comments, only here
//   then one block of nine lines per element or ion:
//     Fe 26 55.845 r1 r2        symbol, Z, atomic weight, radius, contact radius
//     XA a1 b1 a2 b2 a3 b3      X-ray Cromer-Mann (interleaved)
//     XB a4 b4 c
//     L4 n1 n2 n3               first two kept as pair_line4
//     L5 n1 n2 n3               first two kept as pair_line5
//     EA a1 b1 a2 b2 a3 b3      electron 4 Gaussians + c (interleaved)
//     EB a4 b4 c
//     NB b                      neutron scattering length
//     NM Iron                   element name (20 characters kept)
// The first word of lines 2-9 is a label and is not checked.  Line numbers
// in messages count every line of the file from 1.
#pragma once

#include <string>
#include <string_view>

#include "core/util/errormod.hpp"

namespace elements {

inline constexpr const char* kAtomPropertiesFile = "AtomProperties.xen";

// The folder (with its trailing separator) followed by "AtomProperties.xen".
std::string atom_properties_file_name(std::string_view folder);

// Reads the file into element_table, element_count, z_index and the tag.
// The new table replaces the module's only when the whole file was read: on
// any failure the table loaded before stays as it was and err is set
// ("Message: ..." when the file cannot be opened, "Error on reading line n
// in configuration file f" for a bad or missing line, a block cut short by
// the end of the file included).
void read_atom_properties(std::string_view file_name, errormod::ERROR_TYPE& err);

// The first five characters of the loaded file's first line, blank-padded.
std::string atom_properties_tag();

}  // namespace elements
