// CIF block reader over fixed tables of data names.
//
// A reader builds a table of the data names it knows (the structure-and-
// powder table or the reflection table), then calls cif_read_loop once per
// data block and takes the values of the words it needs.  Within a block:
// - a single item keeps its first occurrence (value in element 0, count 0);
// - a loop column stores its n values in elements 0..n-1 with count n, and
//   the last loop that carries a name wins;
// - every other occurrence of a name in the block, whose values are not
//   read, is kept in the word's repeats (cif_repeat_text words it);
// - numbers are read without their standard uncertainty; a numeric loop
//   value given as "?" or "." (or not a number at all) is stored as the
//   undefined marker kCifUndefined (one that is not a number is also listed
//   in the word's not_numbers, so that a reader can refuse it);
// - a single item "?" leaves the word not found;
// - `found` is true only when a value was stored in this block.
// Texts are cut to kCifTextLength characters; a text field is one value,
// its lines joined by single blanks.  The formula sum is kept whole.  The
// atom labels, type symbols and the formula sum keep their letters beyond
// ASCII as UTF-8, a byte that is none shown as \xNN; other texts have
// such bytes blanked.
//
// Positions in the tables are 0-based (the position of the first word is 0).
#pragma once

#include "core/cif/cif_lexer.hpp"
#include "core/util/errormod.hpp"

#include <array>
#include <string>
#include <vector>

namespace cif_words {

inline constexpr float kCifUndefined = -9999.0f;
inline constexpr std::size_t kCifTextLength = 100;

enum CifWordKind { kCifNumeric = 1, kCifText = 2 };

struct CIFWORD_TYPE {
    std::string name;   // the older form of the data name
    std::string alias;  // a newer form, empty when there is none
    bool found = false;
    int kind = kCifNumeric;
    std::vector<float> values;       // numeric words
    std::vector<std::string> texts;  // text words
    int count = 0;                   // values from a loop (0 for a single item)
    bool ragged = false;  // the loop holding it has a value count that is no multiple of its names
    int rows = 0;         // complete rows of the loop holding it (a ragged loop's last row is not one)
    int line = 0;         // 1-based line of the data name in the file
    std::string fraction;  // the first numeric value written as a fraction n/m, empty when none
    std::string tag;       // the data name as written where the value read is given
    std::string written;   // the (first) value read, as written (cif_written_text)
    // The data name as written when the block gives it a second time, in
    // the loop holding the word (where the repeat is ignored) or as the loop
    // itself after an earlier item or loop; with the repeat's line.  Empty
    // when the name is given once.
    std::string repeated;
    int repeated_line = 0;
    // Numeric values given but not numbers ("nan", "inf", "1,5", beyond the
    // range of a float): each is stored as kCifUndefined and listed here with
    // its 0-based place in `values` (0 for a single item), its line, its text
    // as written (cif_written_text), the first byte of 128 or above in
    // it (0 when there is none) and whether it is a number beyond the range
    // of a float ("1e308") rather than none.
    struct NotNumber {
        std::size_t index = 0;
        int line = 0;
        std::string text;
        unsigned char byte = 0;
        bool out_of_range = false;
    };
    std::vector<NotNumber> not_numbers;
    // Numeric loop values given as "?" or "." (stored as kCifUndefined):
    // their 0-based place in `values` and their text.
    struct Unknown {
        std::size_t index = 0;
        std::string text;
    };
    std::vector<Unknown> unknowns;
    // The 1-based line of each loop value of a text word (a label names the
    // line of its row in messages).
    std::vector<int> value_lines;
    // Numeric loop values as written ("0.0123(4)"), kept only for the words
    // that ask for them (keep_written: the isotropic displacements, whose
    // written precision a check needs).
    bool keep_written = false;
    std::vector<std::string> written_values;
    // The entry of `not_numbers` for value i, nullptr when value i is none.
    const NotNumber* not_number(std::size_t i) const {
        for (const NotNumber& n : not_numbers)
            if (n.index == i) return &n;
        return nullptr;
    }
    std::size_t width = kCifTextLength;  // texts are cut to this length (0: kept whole)
    // Texts keep their letters beyond ASCII (labels, type symbols, the
    // formula: a letter of another script is part of the word, and the
    // messages quote it); other texts have such bytes blanked.
    bool letters_kept = false;
    // Another occurrence of the data name in the block, whose values are not
    // read: a single item after the first, a loop before the last one, a
    // single item beside a loop.  Its values as they would have been
    // stored (none for a number that is none).
    struct Repeat {
        std::string tag;      // the data name as written
        int line = 0;         // line of the data name
        bool loop = false;    // given in a loop
        std::string written;  // its (first) value as written
        std::vector<float> values;
        std::vector<std::string> texts;
    };
    std::vector<Repeat> repeats;
};

using CifWordTable = std::vector<CIFWORD_TYPE>;

// Positions in the structure-and-powder table.
enum CifWord : int {
    kPdMeas2ThetaScan = 0, kPdMeasIntensityTotal, kPdMeasCountsTotal, kPdMeas2ThetaFixed,
    kPdProcIntensityTotal, kPdMeas2ThetaRangeMin, kPdMeas2ThetaRangeMax, kPdMeas2ThetaRangeInc,
    kPdMeas2ThetaCorrected, kPdProc2ThetaCorrected, kPdProcIntensityNet, kPdProc2ThetaFixed,
    kPdProcDSpacing, kDiffrnRadiationWavelength,
    kAtomSiteFractX, kAtomSiteFractY, kAtomSiteFractZ, kAtomSiteLabel, kAtomSiteTypeSymbol,
    kCellLengthA, kCellLengthB, kCellLengthC, kCellAngleAlpha, kCellAngleBeta, kCellAngleGamma,
    kAtomSiteCartnX, kAtomSiteCartnY, kAtomSiteCartnZ,
    kAtomSiteUIso, kAtomSiteBIso, kAtomSiteOccupancy,
    kSymmetryIntTablesNumber, kSymmetryCellSetting, kSymmetrySpaceGroupNameHall,
    kSymmetrySpaceGroupNameHM, kSymmetryEquivPosAsXyz,
    kAtomSiteAnisoU11, kAtomSiteAnisoU22, kAtomSiteAnisoU33, kAtomSiteAnisoU12,
    kAtomSiteAnisoU13, kAtomSiteAnisoU23,
    kAtomSiteAnisoB11, kAtomSiteAnisoB22, kAtomSiteAnisoB33, kAtomSiteAnisoB12,
    kAtomSiteAnisoB13, kAtomSiteAnisoB23,
    kAtomSiteAnisoLabel, kAtomSiteAdpType, kAtomSiteThermalDisplaceType, kAtomSiteCalcFlag,
    kAtomSiteDisorderGroup, kChemicalNameCommon, kChemicalNameSystematic, kChemicalNameMineral,
    kChemicalFormulaSum,  // after the 56 words of the classic table
    kPdMeasNumberOfPoints, kPdProcNumberOfPoints,
    kCellVolume, kAtomSiteLabelAtomId, kCodDatabaseCode, kCellFormulaUnitsZ,
    kCifWordCount
};

// Positions in the reflection table.
enum CifReflnWord : int {
    kReflnIndexH = 0, kReflnIndexK, kReflnIndexL, kReflnFSquaredCalc, kReflnFSquaredMeas,
    kReflnFSquaredSigma, kReflnFMeas, kReflnFSigma, kReflnObservedStatus, kCifReflnWordCount
};

// Anisotropic columns 11, 22, 33, 12, 13, 23 followed by the aniso label.
extern const std::array<int, 7> kAnisoUWords;
extern const std::array<int, 7> kAnisoBWords;

void cif_init_words(CifWordTable& table);
void cif_init_refln_words(CifWordTable& table);

// Position of a data name in the table, -1 when it is not there.  Case and
// trailing blanks are ignored; the older names are tried before the newer
// ones, and the newer ones before the other spellings the symmetry
// dictionary gives a word (_space_group_name_H-M_ref for the
// Hermann-Mauguin symbol); a DDLm name with a dot (_cell.length_a) is tried
// as _cell_length_a.
int cif_find_tag(std::string_view name, const CifWordTable& table);

// True for a loop column whose values are all defined.
bool cif_column_defined(const CIFWORD_TYPE& word);

// A value as written, for messages: the lines of a text field joined by
// blanks, letters in UTF-8 kept, any other byte of 128 or above and any
// control code shown as \xNN (a console prints it so), cut to 40
// characters and then followed by "...".
std::string cif_written_text(const cif_lex::CifToken& token);

// True when a repeat gives the values the word holds: the same numbers, or
// the same texts but for case and blanks.
bool cif_repeat_same(const CIFWORD_TYPE& word, const CIFWORD_TYPE::Repeat& repeat);
// The occurrences of a word found in `block` ("data_x", "the file") that
// give other values than the one read, named with their lines and the
// value (or the loop) read: "data_x gives two values for _cell_length_a:
// 5.64 (line 4) and 5.66 (line 9); the first, 5.64, is read".  Empty when
// the word is given once, or again with the same values.
std::string cif_repeat_text(const CIFWORD_TYPE& word, std::string_view block);

// Reads one data block from the lexer into the table.  Text before the first
// data_ heading belongs to the first block; a file without data_ is one block
// with an empty name.  Returns with `stop` true in front of the next data_
// heading (the next call reads that block), false at the end of the text.
// `block_name` receives the data_ token of the block; `line_count` the
// 1-based number of the last line read.  `err` is cleared; syntax problems of
// the block, which the reader passes over, leave a warning in it ("CIF syntax
// warning in FILE, line 18: loop_ without data names is ignored").
// `damaged`, when given, receives the first data name or loop_ keyword of
// the block that holds a byte beyond ASCII where a letter stood
// ("_cell_length_\xB0", "lo\xB0p_"), which leaves values unread;
// `every_damaged`, when given, every such data name and keyword in the
// order met.
struct CifDamagedName {
    std::string written;  // as written (cif_written_text)
    int line = 0;         // 0: none
    unsigned char byte = 0;
    bool keyword = false;  // a loop_ keyword, else a data name
    // The word of the table that the data name is but for its bytes beyond
    // ASCII, put in ("_atom_\xFFsite_aniso_label") or standing for one
    // letter; -1 when it is none.
    int word = -1;
};
void cif_read_loop(CifWordTable& table, cif_lex::CifLexer& lexer, bool& stop, int& line_count,
                   std::string& block_name, errormod::ERROR_TYPE& err, CifDamagedName* damaged = nullptr,
                   std::vector<CifDamagedName>* every_damaged = nullptr);

// True when the file holds the data name _refln_index_h.
bool cif_file_has_reflections(const std::string& file_name);

}  // namespace cif_words
