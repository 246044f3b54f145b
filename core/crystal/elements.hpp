// The element table of the computing core and the record it is made of.
//
// ELEMENT_TYPE is one element or ion: identity, weight, radii, X-ray,
// electron and neutron scattering constants, the coefficient block of the
// selected radiation, f', f'' and mu/rho at the current wavelength.  It is
// the row of the element table and the entry of every cell-content list.
//
// Indexing: element_table[0] is the placeholder "Q"; entries 1..element_count
// are the elements and ions in file order, so a table index is the position
// in the vector and 0 means "no entry".  Neutral elements come first: entry
// Z is the element of atomic number Z.
//
// Texts are held without their blank padding (an empty text is a field
// that was never set); the unformatted cell-content record pads them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elements {

inline constexpr int kMaxAtomicNumber = 111;
inline constexpr std::size_t kElementNameLength = 20;
inline constexpr std::size_t kSymbolLength = 8;

// Radiation kinds, the same codes wherever the core stores a radiation (the
// element records, the pattern record, the pdCIF record).
enum RadiationKind : int { kXray = 0, kNeutron = 1, kElectron = 2 };

struct ELEMENT_TYPE {
    int atomic_number = 0;
    std::string element_name;           // at most 20 characters
    std::string symbol;                 // at most 8, e.g. Fe, Fe3+, O2-
    float atomic_weight = 0.0f;
    float radius = 0.0f;                // Å
    float contact_radius = 0.0f;        // Å
    std::array<float, 4> xray_a{};
    std::array<float, 4> xray_b{};
    float xray_c = 0.0f;                // f = sum a exp(-b s^2) + c, s = sin(theta)/lambda
    std::array<float, 2> pair_line4{};
    std::array<float, 2> pair_line5{};
    float f_prime = 0.0f;
    float f_double_prime = 0.0f;
    std::array<float, 4> electron_a{};
    std::array<float, 4> electron_b{};
    float electron_c = 0.0f;
    float neutron_b = 0.0f;             // 10^-12 cm
    std::array<double, 12> electron_coeffs{};  // built-in five-term set a1..a5, b1..b5
    std::array<float, 4> active_a{};
    std::array<float, 4> active_b{};
    float active_c = 0.0f;              // neutrons: the scattering length
    float number_in_cell = 0.0f;
    float mu_rho = 0.0f;                // cm^2/g at the current wavelength
    int radiation = kXray;
    int charge = 0;
    int table_index = 0;                // position of the element-table entry copied
    float z_real = 0.0f;
    int reserved = 0;
};

using ElementList = std::vector<ELEMENT_TYPE>;

// ---- module state ----------------------------------------------------------
extern ElementList element_table;          // entry 0 is the placeholder
extern int element_count;                  // entries without the placeholder
extern std::array<int, kMaxAtomicNumber + 1> z_index;  // first entry of Z, 0 none
extern std::string atom_properties_tag_text;           // first 5 characters of line 1

// Sizes a list to the index range lower..n (vector size n - lower + 1).
// n = 0 releases it.  keep false: a list of another size is recreated with
// zero records, one of the same size is left alone; otherwise records are
// kept in place and new ones are zero.
void element_list_set(ElementList& list, int n, std::optional<bool> keep = std::nullopt,
                      int lower_bound = 1);
int array_count(const ElementList& list);

// ---- symbols ---------------------------------------------------------------
// Reads letters, digits and a sign (Fe3+ or Fe+3); returns the letter count
// (0: malformed or empty) and sets the charge (last digit, negative with "-").
int split_element_symbol(std::string_view text, int& charge);
std::string strip_charge(std::string_view text);   // Fe3+ -> Fe; " " when nothing is left
std::string charge_text(int k);                     // 0 -> " ", 2 -> "2+", -1 -> "1-"
std::string element_symbol(int n);                  // entry n, trimmed; " " outside 1..count
std::string element_symbol_with_number(int n, int k);

// ---- lookups returning a table entry (0 = none) ----------------------------
int element_entry_of_symbol(std::string_view text);
std::vector<int> element_entries_of_symbols(const std::vector<std::string>& texts);
int element_lookup_symbol(std::string_view text, int charge, std::size_t length);
int element_index_of_symbol_text(std::string_view text);
// The entry a structure file's type symbol names: element_index_of_symbol_text,
// else letters with a charge written with a fraction (Fe2.5+, Fe+2.5,
// Mn3.33+, the mean valence of a mixed site), which gives the entry of that
// element whose charge is nearest (the first on a tie, the neutral one
// counting as 0).  0 when the text names no element.
int element_index_of_type_symbol(std::string_view text);
int element_lookup_partial(std::string_view text);

// A copy of an entry; a record with atomic_number 0 and zero fields when
// there is none.  By atomic number: the neutral element z_index(Z).
ELEMENT_TYPE element_get_by_index(int table_index);
ELEMENT_TYPE element_get_by_symbol(std::string_view text);
ELEMENT_TYPE element_get_by_z(int z);

// ---- lookups returning a value ---------------------------------------------
int atomic_number_of_symbol(std::string_view text);
std::vector<int> atomic_numbers_of_symbols(const std::vector<std::string>& texts);
int atomic_number_of_entry(int i);
int element_record_z(const ELEMENT_TYPE& record);
float element_contact_radius_of_z(int z);

// ---- element classes -------------------------------------------------------
bool is_organic_element(int z);
// Order of the two elements of a bond pair: hydrogen last, organic elements
// ascending, pairs with a non-organic element descending.
bool element_class_compare(int z1, int z2);

}  // namespace elements
