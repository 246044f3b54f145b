// Crystal structures from CIF data blocks, as the file gives them.
//
// read_cif_blocks reads every data block of a CIF file into a
// CIF_STRUCTURE_T: the cell parameters, the space-group texts and symmetry
// operators, the atom sites with occupancy, displacement parameters and
// disorder group, the chemical names and formula, each from its own block,
// and one error record per block.  What needs the element and space-group
// tables (the group lookup, completing a partial cell, element indices,
// anisotropic terms in the beta form, default displacements) is done when
// the record is turned into a crystal phase.
//
// Displacements follow the data name, whatever _atom_site_adp_type says:
// a U column gives B = 8 pi^2 U, a B column gives B.
//
// Atoms are numbered from 0 in `atoms`; the disorder-group rule below and
// the messages count atoms and lines from 1, as the file does.
#pragma once

#include "core/cif/cif_words.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/util/errormod.hpp"
#include "core/util/text_source.hpp"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cif_frm {

inline constexpr float kUndefined = -9999.0f;
inline constexpr int kMaxSymmetryOperators = 192;

// Lines of the message of a block without atoms that tell why it has none
// (the card refusals name them; see cif_resolve_structure).
inline constexpr std::string_view kMessageEmptyFile = "The file is empty";
inline constexpr std::string_view kMessageNoDataBlock = "The file has no data block: no line begins with data_";
inline constexpr std::string_view kMessageLoopTagPrefix = "The loop tag ";

// Message codes of the structure reader.
enum CifStructureCode {
    kCodeMissingSpaceGroup = 1001,
    kCodeUnknownSpaceGroup = 1002,
    kCodeCellIncomplete = 1003,
    kCodeNoStructure = 1004,
    kCodeCellInconsistent = 1005,  // a rotation of the group does not keep the cell's metric
    kCodeUntypedSite = 1006,       // card mode: a site that is no hydrogen names no element
    kCodeUnplacedSite = 1007,      // card mode: a site that is no hydrogen has no position
    kCodeLoopTwice = 1008,         // the atom sites are given by two loops with other rows
};

struct CIF_ATOM_T {
    std::string label;        // at most 25 characters
    // _atom_site.label_atom_id of an mmCIF row ("O5*", "CA"), which names
    // the atom in messages when it has no label; an atom name, no element.
    std::string atom_id;
    std::string type_symbol;  // _atom_site_type_symbol, empty when not given
    std::string type_unknown;   // the type symbol as written when it is ? or . (empty otherwise)
    float x = 0, y = 0, z = 0;  // fractional, or Cartesian in A when the block's are
    float occupancy = 1.0f;
    float b_iso = kUndefined;  // A^2; kUndefined while not known
    bool has_aniso = false;
    bool aniso_unknown = false;  // its anisotropic row gives a term as ? or .
    std::array<float, 6> u_aniso{};  // U in A^2, order 11 22 33 12 13 23
    int aniso_line = 0;              // line of its anisotropic row (0 when not known)
    // Its isotropic displacement as written ("0.0123(4)"), under the data
    // name CIF_STRUCTURE_T::iso_tag; empty when the file gives none.
    std::string iso_written;
    // 0 without a disorder column; 1 with one; the atom's 1-based number in
    // the atom list for a group of 2 or more (so such atoms never share a
    // group, as the bond search expects).
    int disorder_group = 0;
    // A dummy site (with CifReadOptions::dummy_atoms): _atom_site_calc_flag
    // "dum", or a type symbol "dum", or a label "dum" (Dum1) without a type
    // symbol naming an element.  Set in part by cif_resolve_structure.
    bool dummy = false;
    bool vacancy = false;  // its type symbol is Va, Vac or vacancy: an empty site, set by cif_resolve_structure
    // Why the isotropic displacement the file gives for the atom is no
    // number ("0.l09(5)"), empty when it is one: the atom is kept only when
    // its anisotropic row gives the displacements instead.
    std::string iso_fault;
    int element_index = 0;  // element-table entry (0: none), set by cif_resolve_structure
    int line = 0;           // 1-based line of its row (0 when not known)
};

// A row of the atom list left out because a coordinate is given as ? or .:
// its label, type symbol, line, and the coordinates so given as written
// ("y '.', z '.'").
struct CIF_UNPLACED_T {
    std::string label;  // its atom id, or "row N", for a row without a label
    bool labelled = false;
    std::string atom_id;  // _atom_site.label_atom_id, empty when not given
    std::string type_symbol;
    int line = 0;
    std::string unknown;
};

struct CIF_STRUCTURE_T {
    std::string block_name;  // the data_ token, empty without one
    // a, b, c (A), alpha, beta, gamma (degrees); a value <= 0 was not given.
    std::array<float, 6> cell{-10, -10, -10, -90, -90, -90};
    // The six parameters as written ("14.231(10)"), empty for one not given.
    std::array<std::string, 6> cell_written;
    std::string hall_symbol, hm_symbol, cell_setting;  // hall, H-M at most 40 characters
    int it_number = 0;
    std::vector<std::string> symop_texts;
    bool cartesian = false;  // atoms in Cartesian coordinates
    std::vector<CIF_ATOM_T> atoms;
    // The data name, as written, of the column the atoms' isotropic
    // displacements are read from (empty when none is).
    std::string iso_tag;
    std::vector<CIF_UNPLACED_T> unplaced;
    std::string name_systematic, name_common, name_mineral, formula_sum;
    // _cod_database_code as written (empty when not given) and its line.
    std::string cod_code;
    int cod_code_line = 0;
    // _cell_volume in A^3 (0 when the block gives none), as written
    // ("473.1(3)"), and the line of its data name.
    float stated_volume = 0;
    std::string stated_volume_written;
    int stated_volume_line = 0;
    // _cell_formula_units_Z as written (empty when not given) and its line.
    std::string formula_units_written;
    int formula_units_line = 0;
    // A data name of the atom-site loop that the block gives twice (in the
    // loop or in two loops), as written, and the line of the repeat; empty
    // when none is.
    std::string repeated_atom_tag;
    int repeated_atom_tag_line = 0;
    // A data name or loop_ keyword of the block damaged by a byte beyond
    // ASCII (line 0: none); a block without atoms or cell names it.
    cif_words::CifDamagedName damaged_name;
    // The data names so damaged that stand for a word of the table whose
    // values the block does not give, each with the name of that word.
    std::vector<std::pair<cif_words::CifDamagedName, std::string>> unread_names;
    // Set by cif_resolve_structure: the space group, when one was found.
    bool has_spacegroup = false;
    spginfom::SPACEG_TYPE spacegroup;
    // Warnings of the block in the order met, with their codes (0 for none),
    // and the error that stops its use (error.error false when none).
    std::vector<std::pair<std::string, int>> warnings;
    errormod::ERROR_TYPE error;

    void warn(std::string message, int code = 0) { warnings.emplace_back(std::move(message), code); }
    void fail(std::string_view message, int code = 0) {
        if (!error.error) errormod::error_set(error, message, code);
    }
    // The block's error record: its error, or its warnings joined by line
    // feeds with the code of the last warning that has one.  In strict mode a
    // warning coded 1001 to 1004 is an error.
    errormod::ERROR_TYPE status(bool strict) const;

    int cell_given() const;
    bool has_symmetry() const {
        return !hall_symbol.empty() || !hm_symbol.empty() || !symop_texts.empty();
    }
    // The compound name of a card: the systematic name, else the common one.
    std::string compound_name() const { return name_systematic.empty() ? name_common : name_systematic; }
};

// How messages name a block: its data_ token ("data_x"), "the file" for a
// file without data_ lines.
std::string block_label(std::string_view block_name);

struct CifReadOptions {
    bool dummy_atoms = false;    // recognise dummy sites (_atom_site_calc_flag, type symbol or label "dum")
    int displacement_scheme = 1; // default B: 1 H 6, B C N O F P S Cl Br I 3, others 1; else H 4, others 1
    bool strict = false;         // card mode: codes 1001 to 1004 are errors
};

// Reads every block of the file.  When the file cannot be read the result is
// one block whose error is "Cannot open: <name>\nMessage: <reason>"; when it
// holds nothing but blanks, one block whose error is kMessageEmptyFile
// (coded kCodeNoStructure).
std::vector<CIF_STRUCTURE_T> read_cif_blocks(const std::string& file_name,
                                             const CifReadOptions& options = {});
// read_cif_blocks followed by cif_resolve_structure of every block: the
// structure reader proper (the element and space-group tables must be
// loaded).
std::vector<CIF_STRUCTURE_T> read_cif_structure(const std::string& file_name,
                                                const CifReadOptions& options = {});

// The same for a text in memory, named in messages by the source's name
// (or by `source`).
std::vector<CIF_STRUCTURE_T> read_cif_blocks(fileutil::TEXT_SOURCE source, const CifReadOptions& options = {});
std::vector<CIF_STRUCTURE_T> read_cif_structure(fileutil::TEXT_SOURCE source, const CifReadOptions& options = {});
std::vector<CIF_STRUCTURE_T> read_cif_blocks_text(std::string text, const std::string& source,
                                                  const CifReadOptions& options = {});

// Completes a block read by cif_structure_from_block with the space-group
// and element tables: the space group from the operators, else the Hall
// symbol, else the Hermann-Mauguin symbol; the cell completed for the
// group's crystal system and its rhombohedral or hexagonal setting (a
// setting the file names that the cell changes is said), judged once
// against the group by what the file states of its precision (within what
// real refinements keep) and, when it fits, made the group's cell from the
// written values (spginfom::group_cell), which the stated volume and the
// card then take; the
// element of every atom (dummy atoms and vacancies none) from its type
// symbol, else from its label, with a warning naming the atoms whose type
// symbol names no element and the elements their labels give; default
// displacements.  Adds the warnings coded 1001 to 1004 and those about
// symbols that disagree with the operators.  In strict mode a site of no
// element, or one that is no hydrogen without a position, refuses the
// structure, naming every such site.  The message of
// a block without atoms (code 1004) begins with the line telling why when
// the reader knows: a repeated atom-site loop tag (kMessageLoopTagPrefix +
// the tag + " is given twice (line N)"), or no data block in the file
// (kMessageNoDataBlock).
void cif_resolve_structure(CIF_STRUCTURE_T& s, const CifReadOptions& options);

// The cell against the volume the block states (_cell_volume): empty when
// they agree within 0.2 % beyond three standard uncertainties and half a
// unit of its last written digit, or when the block states none or its cell
// is incomplete; else the warning naming both ("The cell a=... of data_x
// gives a volume of 179.4 A^3, 0.3 % less than its _cell_volume 180.0 A^3
// (line 8)"), the cell called "as its group ties it" when `tied`.  The
// cell's volume is written to the last digit of the stated one (at least
// one decimal) and the share to as many decimals as show it beyond what
// the comparison lets pass, so that the figures say what the words do.
std::string cif_stated_volume_fault(const CIF_STRUCTURE_T& s, const spginfom::Cell6& cell, bool tied = false);

// A label of a dummy site: "dum", in any case, alone or followed by digits
// (Dum1), not the deuterium of D1.
bool cif_dummy_label(std::string_view label);
// A type symbol of an empty site: Va, Vac or vacancy, in any case.
bool cif_vacancy_symbol(std::string_view type_symbol);

// What a site of the atom list is: with dummy sites recognised, the
// calculation flag dum makes a dummy site; a type symbol Va, Vac or vacancy
// an empty one; a type symbol dum a dummy one; a type symbol naming an
// element an atom; else a label dum (Dum1) a dummy site, and anything else
// an atom.  `type_symbol` is empty when the file gives none (or ? or .);
// `type_names_element` tells whether it names an element (a reader without
// the element table passes whether it is given at all).
enum class CifSiteKind { Atom, Vacancy, Dummy };
CifSiteKind cif_site_kind(std::string_view type_symbol, std::string_view label, std::string_view calc_flag,
                          bool dummy_atoms, bool type_names_element);

// Default isotropic B (A^2) of atomic number z: scheme 1 gives 6 for H, 3 for
// B, C, N, O, F, P, S, Cl, Br and I, 1 otherwise; any other scheme 4 for H and
// 1 otherwise.
float cif_default_b(int z, int scheme);

// The structure of one block read into `table`; `source` names the file in
// messages (its last path component).  An atom value written whole with a
// standard uncertainty that cannot be read ("0.110(l0)") is taken with a
// warning; a value that is no number itself refuses the structure.
CIF_STRUCTURE_T cif_structure_from_block(const cif_words::CifWordTable& table, const std::string& block_name,
                                         const errormod::ERROR_TYPE& block_error,
                                         const CifReadOptions& options, std::string_view source = {});

// The front end's table chooser: window title, prompt, column titles, cells
// (one row of texts per candidate) and the preselected 1-based row; returns
// the 1-based row chosen, 0 when the user cancelled.
using TableChooser =
    std::function<int(const std::string& title, const std::string& prompt,
                      const std::vector<std::string>& column_titles,
                      const std::vector<std::vector<std::string>>& cells, int selected)>;

// The chooser of reads whose request asks to choose and names none; the
// program sets it at start-up (none: the first candidate).
void set_default_table_chooser(TableChooser chooser);
const TableChooser& default_table_chooser();

// Choice of the block to use among those read from one file.  Candidates
// are the blocks with atoms and no error (strict mode as given), in file
// order; with several and `choose` true the user picks one through the
// chooser.  Returns the 0-based block, or -1 when the user cancelled.  With
// no candidate the first block is returned.
int cif_choose_block(const std::vector<CIF_STRUCTURE_T>& blocks, bool strict, bool choose,
                     const TableChooser& chooser);

}  // namespace cif_frm
