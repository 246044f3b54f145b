// Structure file to calculated reference card: the flat card record that
// crosses from the core to the database builder, and the entry that fills
// it from one structure file.
//
// cif_to_card is the one entry the builder calls (through the bridge):
//     int status = cifcard::cif_to_card(path, inorganic_only, &record);
// The status is returned; the record is written only when it is 0.
//   0  card made
//  -1  the file could not be read (unknown format, reader error)
//   1  inorganic-only build and the structure is organic, metallorganic,
//      or has an empty cell content (skipped, not an error)
//   2  no reflections (no cell, no space group, none in 1..150° 2θ)
//   3  no usable atoms (too many atoms without element, or none at all)
//   4  the cell does not fit the group's rhombohedral / hexagonal setting
//   5  no line: every intensity is zero
//   6  no crystal: an occupancy outside (0, 1], a site holding far more
//      than one atom, a density beyond any solid; or a cell of more than
//      kMaxCellAtoms atoms (the listed atoms times the symmetry operators),
//      far past any real structure, whose card would take hours
// last_card_refusal gives the reason of any status but 0 in words.
// Reader warnings are not shown during a build; they are written to the
// core's listing output with the file name, one line per warning, and a
// warning about atoms names every atom it concerns in that one line.
// A card whose elements or their proportions (hydrogen and deuterium
// aside) disagree with the file's _chemical_formula_sum is made and named
// in a warning with both formulas (see formula_disagreement).
// A site that atoms fill past 1, a card cut at the reflection cap or whose
// line window loses lines, a card whose reflections of lowest angle are all
// absent (its lines then come from those a pattern shows), images of a
// whole site merged into one, and a
// _cod_database_code that is no whole number (which gives no card id) are
// made and named in a warning too.
//
// Line arrays are parallel and 0-based, strongest line first.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/calc/card.hpp"
#include "core/formats/structure_files.hpp"
#include "core/util/errormod.hpp"

namespace cifcard {

inline constexpr int kMaxCardLines = 500;
inline constexpr int kMaxCardElements = 100;
// The most atoms in the cell a card is computed for: the largest protein
// structures hold tens of thousands; a card of this many takes a few
// seconds on eight threads.
inline constexpr int kMaxCellAtoms = 200000;

struct CifCrystalInfo {
    std::int32_t atomCount = 0;
    std::int32_t z = 0;
    std::int32_t reflectionCount = 0;
    std::int32_t lineCount = 0;
    float cell[6] = {};
    std::int32_t cellFree[6] = {};
    float volume = 0.0f;
    float density = 0.0f;
    float mu = 0.0f;
    float rir = 0.0f;
    float wavelength = 0.0f;
    char formula[256] = {};
    char compoundClass[32] = {};
    char spaceGroup[64] = {};
    char crystalSystem[64] = {};
    std::int32_t h[kMaxCardLines] = {};
    std::int32_t k[kMaxCardLines] = {};
    std::int32_t l[kMaxCardLines] = {};
    std::int32_t multiplicity[kMaxCardLines] = {};
    float twoTheta[kMaxCardLines] = {};
    float d[kMaxCardLines] = {};
    float angleFactor[kMaxCardLines] = {};
    float f2[kMaxCardLines] = {};
    float intensity[kMaxCardLines] = {};
    float intensityScaled[kMaxCardLines] = {};
    std::int32_t elementCount = 0;
    char elements[kMaxCardElements][3] = {};
    char name[256] = {};
    char mineralName[256] = {};
    // The data block that gave the card (1-based) and the file's number of
    // blocks; 0 and 0 for a file that is no CIF.
    std::int32_t block = 0;
    std::int32_t blockCount = 0;
};

// Where in its file the structure of a card was found: the 1-based data
// block, the number of blocks and the block's name (CIF files; 0, 0 and
// empty for the other formats), and how many of its sites are vacancies.
struct CardBlock {
    int number = 0;
    int count = 0;
    std::string name;
    // The block's sites and those of them that are vacancies: a card of
    // vacancies only has no atom to compute.
    int sites = 0;
    int vacancies = 0;
};

// Reads a structure file into a fresh card phase, with the bonds of the
// structure (the read's bond search, or the file's own); the search
// gathers the fragments, moving their atoms onto the images that join
// them.  Returns false with the reader's error in `err` when it cannot be
// read; warnings stay in `err`.  With `bonds_later` the bond search is left
// to the caller (search_card_bonds), who may refuse the structure first or
// compute from the atoms as the file places them (cif_to_card computes the
// card before it gathers the fragments).
// Of a CIF with several data blocks the first block that can be used is
// read; every block refused before it is named with its reason in a listing
// warning, and so is the block taken.  `block` receives where it lies;
// `warnings` the reader's warnings of the block read, one line each and
// whole (`err` holds them joined and cut to the length of its message);
// `formula_sum` the block's _chemical_formula_sum (empty when not given).
bool read_structure_for_card(const std::string& path, cardmod::CardPhase& phase, std::string& name,
                             std::string& mineral_name, errormod::ERROR_TYPE& err, CardBlock* block = nullptr,
                             std::vector<std::string>* warnings = nullptr, std::string* formula_sum = nullptr,
                             structure_files::BondSearchRoute* bonds_later = nullptr);
// The bond search that read_structure_for_card left to its caller: the
// phase's bonds from its atoms, cell and group, its fragments gathered.
void search_card_bonds(const structure_files::BondSearchRoute& route, cardmod::CardPhase& phase);

int cif_to_card(const char* path, int inorganic_only, CifCrystalInfo* record);

// Why the last cif_to_card of this thread made no card, in words for a
// person ("unknown space group \"Q 9 9\"", "no atoms"); empty after a card.
const std::string& last_card_refusal();
// What the last cif_to_card of this thread has to tell of the file beside
// its card or refusal ("2 crystal structures; the first (data_x) is taken");
// empty when nothing.
const std::string& last_card_notice();

// How far the proportions of the elements of a card may lie from those of
// the file's formula, relative to the formula's: real files keep to the
// second decimal of their formula sums and to the occupancies of their
// sites (COD and the shared data of the tests, measured: see the tests).
inline constexpr double kFormulaProportionTolerance = 0.02;

// Why the card's content (cell counts by element) contradicts the file's
// _chemical_formula_sum, hydrogen and deuterium aside: "" when it agrees or
// the file gives none ("?", "."); a formula that cannot be read is said to
// be so, with the place of its fault.  One element is blamed where the
// others agree; otherwise both sides' proportions are given.  An element
// of one side within the formula's written precision passes.
// `card_formula` is the card's own formula text, named beside the file's;
// `phase` the card's phase after its computation (its atoms name the
// elements the formula lacks, and the fully occupied sites whose images
// the card took as one).
std::string formula_disagreement(const std::string& formula_sum, const std::string& card_formula,
                                 const elements::ElementList& content, const cardmod::CardPhase& phase);

// Trailing blanks removed, at most capacity - 1 characters, NUL-filled.
void string_to_c_buffer(const std::string& text, char* buffer, std::size_t capacity);

// The summary text of a computed card (the ".int" file of the developer
// check); false when the file cannot be written.
bool write_card_summary(const std::string& path, const cardmod::CardQuantities& card,
                        const cardmod::CardPhase& phase);
// Reads the structure file, writes the phase report to `report` (standard
// error by default; the atoms as read, fragments gathered), computes its
// card as cif_to_card does and writes the summary next to it with the
// extension "int".  Returns the card status.
int cif_card_test(const std::string& path, std::ostream& report);
int cif_card_test(const std::string& path);

}  // namespace cifcard
