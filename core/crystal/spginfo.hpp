// Space groups of the computing core: the record SPACEG_TYPE of one setting,
// the table of every setting of the space-group library syminfo.lib with its
// reader, the lookups by number, symbol and operator list, the derived
// properties (Laue and point group, crystal system, polar axes, origin
// shifts), change-of-basis texts, and the listings and unformatted record.
//
// Indexing: inside the core everything is 0-based except where a field or
// argument says it is 1-based to the outside: `standard_index`, the entries
// of `settings_by_number`, setting numbers, operator numbers of listings and
// the rows of the built-in settings table.  `table_position` is 0-based.
// Space-group numbers run 1..230 (0 = none).
#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crystal/mat3.hpp"
#include "core/crystal/spg_tables.hpp"
#include "core/crystal/symop.hpp"
#include "core/util/errormod.hpp"
#include "core/util/prefix_array.hpp"
#include "core/util/textutil.hpp"

namespace spginfom {

inline constexpr int kMaxOperators = 192;
inline constexpr int kMaxCentring = 4;
inline constexpr int kMaxOriginShifts = 16;
inline constexpr int kMaxAlternateOrigins = 8;
inline constexpr int kSpacegroupRecordBytes = 17764;
// Settings in the space-group library: the table's expected size.
inline constexpr int kLibrarySettings = 551;

using unit_cell::Mat3;
using unit_cell::Vec3;
using Cell6 = std::array<float, 6>;  // a, b, c (Angstrom), alpha, beta, gamma (degrees)

// Texts are held without their blank padding; the unformatted record pads
// them to the widths given in the comments.
struct SPACEG_TYPE {
    int number = 0;
    std::string hall_symbol;                 // 40
    std::string hm_symbol;                   // 40, extended H-M with setting suffix
    std::array<std::string, 2> old_symbols;  // 2 x 40
    std::string schoenflies;                 // 6
    std::string patterson_symbol;            // 8
    std::string setting_code;                // 8
    int n_operators = 0;
    int n_symops = 0;
    int n_independent = 0;
    // Room for kMaxOperators; a record holds only the leading ones written.
    arrayutil::PrefixArray<symmetry_operator, kMaxOperators> operators;
    arrayutil::PrefixArray<std::string, kMaxOperators> operator_texts;  // 40 each
    int n_centring = 0;
    std::array<Vec3, kMaxCentring> centring_vectors{};
    char lattice_letter = ' ';
    int laue_code = 0;
    int point_group_code = 0;
    int centrosymmetry = 0;  // 0 acentric, 1 -1 at the origin, 2 -1 elsewhere
    int crystal_system = 0;  // 1 triclinic .. 7 cubic
    int n_origin_shifts = 0;
    std::array<Vec3, kMaxOriginShifts> origin_shifts{};
    int n_alternate_origins = 0;
    std::array<Vec3, kMaxAlternateOrigins> alternate_origins{};
    std::array<bool, 3> polar{};
    Vec3 asu_upper{};
    std::array<int, 3> asu_upper_inclusive{};
    std::string asu_text;       // 80
    Vec3 cheshire_upper{};
    std::string cheshire_text;  // 80
    bool defined = false;
    int csd_count = 0;
    float csd_percentage = 0.0f;
    int csd_rank = 0;
    bool is_standard = false;
    int standard_index = 0;           // 1-based table position of the standard setting
    std::string basis_from_standard;  // 46
    std::string basis_to_standard;    // 17
    int table_position = -1;          // 0-based; -1 when not from the table
};

// ------------------------------------------------------------ THE TABLE
// Filled once by read_syminfo_library; sized from the library file.
extern std::vector<SPACEG_TYPE> spacegroup_table;
// settings_by_number[n - 1]: 1-based table positions of the settings of number n.
extern std::array<std::vector<int>, 230> settings_by_number;

// ------------------------------------------------------------ RECORD
void spaceg_init(SPACEG_TYPE& g);
void spaceg_set_p1(SPACEG_TYPE& g);

// ------------------------------------------------------------ LIBRARY READER
void open_syminfo(std::string_view path, errormod::ERROR_TYPE& error);
void read_syminfo_library(errormod::ERROR_TYPE& error);
// Reads one record from the line after "begin_spacegroup" up to and
// including "end_spacegroup" and completes it.  Returns false at the end of
// the input (or on a read error) before "end_spacegroup"; a malformed
// operator line sets `error` with the 1-based line number `line_no` counts.
bool read_syminfo_record(std::istream& in, SPACEG_TYPE& g, bool keep_hall,
                         errormod::ERROR_TYPE& error, int* line_no = nullptr);
std::string syminfo_path();
const char* schoenflies_of_number(int number);

// ------------------------------------------------------------ LOOKUP
struct LookupOptions {
    bool hall = true;  // "H" in the option text
    bool names = true; // "M" in the option text
};
LookupOptions parse_lookup_options(std::optional<std::string_view> options);

// Exactly one way of searching: number (with setting), else symbol, else operators.
// A symbol no record of the table has that names a centred triclinic group
// (A -1, C 1, I -1, F 1; Hall -A 1) gives P -1 or P 1 with the centring's
// translations added, named as written, its table_position -1; a Hall
// symbol with a change of basis (hall_symbol_with_basis) the record with
// its operators, else a group built from them, named by the Hall symbol as
// written, its table_position -1.
void get_spacegroup(SPACEG_TYPE& g, bool& found, std::optional<int> number = std::nullopt,
                    std::optional<std::string_view> symbol = std::nullopt,
                    const std::vector<symmetry_operator>* operators = nullptr,
                    std::optional<std::string_view> options = std::nullopt,
                    std::optional<int> setting = std::nullopt);
void set_spacegroup(SPACEG_TYPE& g, std::optional<std::string_view> symbol = std::nullopt,
                    std::optional<int> number = std::nullopt, std::optional<int> setting = std::nullopt,
                    std::optional<std::string_view> options = std::nullopt);
// A Hall symbol followed by a change of basis in parentheses, an operator
// ("-P 2ybc (z,x,y)", "C -2yc (x-1/4,y+1/4,z)") or an origin shift in
// twelfths of the axes ("P 31 2c (0 0 1)"); the symbol before the
// parentheses must make the operators of a group of the table, its origin
// aside.  `ops` receives the operators C S C^-1 of the symbol's operators
// S, `reference` the 0-based position in spacegroup_table of the group of
// the symbol before the parentheses (the record with its operators, else
// the first with them origin aside) and `keeps_hand` whether the change of
// basis keeps the hand (determinant 1).  False when the text is no such symbol or the change of basis does
// not map the lattice onto itself.  get_spacegroup reads these symbols
// where Hall symbols are allowed and no record of the table writes them.
bool hall_symbol_with_basis(std::string_view symbol, std::vector<symmetry_operator>& ops, int& reference,
                            bool& keeps_hand);
void normalise_symbol_text(std::string& text);
// The origin choice (1 or 2) a Hermann-Mauguin symbol names by its words:
// a suffix ':1', a closing S (1) or Z (2), "(origin choice 1)", or an
// origin at a centre of symmetry ("{origin @ -1}", "{origin @ centre
// (-3m)}": 2) or at a site without it ("(origin at -43m)": 1); 0 when it
// names none.
int origin_choice_named(std::string_view symbol);
// Whether a symbol says anything of its origin: a choice it names, or
// words about the origin that name none.
bool names_origin(std::string_view symbol);
// Symbol lookups remember the row each text found; a table read anew
// forgets them.
void forget_symbol_lookups();
int setting_suffix_pos(std::string_view text);  // 1-based position of ':' or 0
void match_group_symbol(int k, std::string_view text, bool suffixed, bool& found);  // k 0-based
// The symbol with the double glide plane e of the current tables for a
// setting the library writes with a glide in its place ("C m c e" of
// "C m c a", "C c c e :2" of "C c c a :2"), empty for any other setting.
// match_group_symbol finds a setting by it as well; a symbol without a
// setting suffix names origin choice 2.
std::string glide_e_symbol(const SPACEG_TYPE& g);
// The row of glide_e_symbols of the setting, null when it has no symbol
// with e.
const GlideESymbol* glide_e_row(const SPACEG_TYPE& g);
// Whether the normalised symbol `text` is the setting's symbol with e, or
// its full symbol with e where the library gives its full symbol
// (`suffixed`: the text ends in a setting suffix).
bool glide_e_matches(const SPACEG_TYPE& g, std::string_view text, bool suffixed);
// Whether a symbol as written names the setting by its symbol with e: both
// settings of C m m e (C m m a, C m m b) are named by it.
bool names_by_glide_e(const SPACEG_TYPE& g, std::string_view symbol);

// Row of the built-in table with the Hall symbol left-adjusted.
struct SettingEntry {
    int number = 0;
    std::string code, name, hm, hall, from_standard, to_standard;
};
// index: 1-based row, 0 when not found.
SettingEntry lookup_hm_symbol(std::string_view symbol, bool short_names = false, int* index = nullptr);
std::string split_name_value(std::string_view name);
int spacegroup_number_of(std::string_view hm, std::string_view hall);
int spaceg_table_index(const SPACEG_TYPE& g);
int setting_index(const SPACEG_TYPE& g);
void spaceg_standard_setting(SPACEG_TYPE& out, const SPACEG_TYPE& g);
bool spaceg_needs_transform(const SPACEG_TYPE& g);

// Symbol line of the library against a requested symbol (the file search).
bool match_library_symbol(std::string_view line, std::string_view requested, bool suffixed,
                          std::istream& in, int number, std::string_view record_hall,
                          bool hall_mode, SPACEG_TYPE& record);
// Looks a group up in the library file itself.  Modes: by number and
// occurrence, by symbol, by operators.
void find_syminfo_group(SPACEG_TYPE& g, bool& found, std::optional<int> number = std::nullopt,
                        int* occurrence = nullptr, std::optional<std::string_view> symbol = std::nullopt,
                        std::optional<std::string_view> options = std::nullopt,
                        const std::vector<symmetry_operator>* operators = nullptr);

// ------------------------------------------------------------ PROPERTIES
const char* laue_symbol(int code);
const char* point_group_symbol(int code);
const char* crystal_system_name(int code);
std::string spaceg_laue_symbol(const SPACEG_TYPE& g);
std::string spaceg_point_group_symbol(const SPACEG_TYPE& g);
int laue_code_of_symbol(std::string_view text);
int point_group_code_of_symbol(std::string_view text);
int crystal_system_of_number(int number);
int crystal_system_of_cell(float a, float b, float c, float alpha, float beta, float gamma);
int crystal_system_of_group(const SPACEG_TYPE& g, const Cell6& cell);  // lattice-system code
bool is_rhombohedral_setting(std::string_view symbol, const Cell6& cell);
bool cell_matches_group_system(const SPACEG_TYPE& g, const Cell6& cell);
char unique_axis_letter(const SPACEG_TYPE& g);
bool spaceg_is_sohncke(const SPACEG_TYPE& g);
int general_multiplicity_of_number(int number);
void spaceg_set_csd_frequency(SPACEG_TYPE& g);
int csd_rank_of_number(int number);
void print_csd_frequency_table(const std::array<int, 230>& counts, std::ostream& out);
bool spaceg_is_undefined(const SPACEG_TYPE& g);
bool spaceg_same_operators(const SPACEG_TYPE& a, const SPACEG_TYPE& b);
void check_hall_symbol(errormod::ERROR_TYPE& error, const SPACEG_TYPE& g, std::string_view hall,
                       std::string_view hm);
std::string bravais_type_text(const SPACEG_TYPE& g);
SettingEntry first_setting_of_number(int number, int* index);
int crystal_system_of_setting(int k);  // k 1-based row
void symbols_of_crystal_system(int system, std::ostream& out);

// ------------------------------------------------------------ POLAR AXES, ORIGINS
void spaceg_find_polar_axes(SPACEG_TYPE& g);
void reduce_origin_shifts(SPACEG_TYPE& g);
void spaceg_polar_and_origins(SPACEG_TYPE& g);
bool spaceg_is_polar(const SPACEG_TYPE& g);
bool spaceg_is_polar_axis(const SPACEG_TYPE& g, int axis);  // axis 1..3
void spaceg_fix_polar_coordinates(const SPACEG_TYPE& g, Vec3& position, float value = 0.0f);
void polar_origins_of_matrices(int count, const std::vector<Mat3>& matrices, int& shift_count,
                               std::vector<Vec3>& shifts, bool& polar_x, bool& polar_y, bool& polar_z);

// ------------------------------------------------------------ FROM OPERATORS
void spaceg_from_operators(SPACEG_TYPE& g, const std::vector<symmetry_operator>& operators,
                           std::string_view hm, std::string_view hall, int number,
                           std::string_view system);

// ------------------------------------------------------------ EXTINCTION SYMBOLS
int extinction_symbol_lookup(int k);  // k 1-based settings row; entry 1..217 or 0
std::string spaceg_extinction_symbol(const SPACEG_TYPE& g);
void write_extinction_symbols(std::ostream& out);

// ------------------------------------------------------------ BASIS TEXTS, CELL CHECKS
// Column i of the matrix: coefficients of a, b, c of the i-th term; shift i
// its constant (the new origin in the old coordinates).
void parse_basis_transform(std::string_view text, Mat3& matrix, Vec3& shifts);
void parse_basis_item(std::string_view item, float* column, float& shift);
void spaceg_std_coord_transform(const SPACEG_TYPE& g, Mat3& matrix, Vec3& shifts);
void spaceg_std_basis_transform(const SPACEG_TYPE& g, Mat3& matrix, Vec3& shifts);
void cell_fill_system_angles(const SPACEG_TYPE& g, Cell6& cell);
void complete_cell_for_system(int system, Cell6& cell, const symmetry_operator* second_operator = nullptr);
void cell_angles_for_system(const SPACEG_TYPE& g, const Cell6& cell, std::array<int, 6>& codes, int& flag);
bool cell_fits_hexagonal(const Cell6& cell, float tolerance);
bool cell_fits_rhombohedral(const Cell6& cell, float tolerance);
bool cell_fits_trigonal_setting(const SPACEG_TYPE& g, const Cell6& cell);

// ------------------------------------------------------------ OUTPUT
void print_spacegroup_info(const SPACEG_TYPE& g, std::ostream& out, int level = 2);
void find_alternate_origins(const SPACEG_TYPE& g, std::ostream& out);
void print_all_spacegroups(std::ostream& out);
void write_shelx_symm(const SPACEG_TYPE& g, std::ostream& out);
void write_cif_symmetry(const SPACEG_TYPE& g, std::ostream& out);
void print_symmetry_operators(const SPACEG_TYPE& g, int mode, std::ostream& out);
void print_symops_columns(const SPACEG_TYPE& g, std::ostream& out);
// Unformatted sequential record of 17764 bytes framed by its length.
void write_spacegroup(std::ostream& out, const SPACEG_TYPE& g);
void read_spacegroup(std::istream& in, SPACEG_TYPE& g, errormod::ERROR_TYPE& error);

// ------------------------------------------------------------ TEXT HELPERS
using textutil::equal_ignore_blanks;  // blanks and letter case ignored
using textutil::equal_ignore_case;    // letter case and trailing blanks ignored
// The space-group reader's own trim (tabs at both ends, a C buffer's NULs
// at the end); other callers take textutil::trim_both with
// charclass::kBlankTabOrNul (their texts hold no NUL ahead of a word).
std::string trim(std::string_view s);
std::string fraction_text(float value);  // "0", "1", "n/d"

}  // namespace spginfom
