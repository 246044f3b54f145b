// Card quantities of a crystal phase: the reflections of a calculated
// reference card for Cu Kα1 between 1° and 150° 2θ, with their structure
// factors, angle factors and line intensities, and the cell, volume,
// density, linear absorption coefficient, RIR, Z and formula of the card.
//
// The phase is taken as the structure reader leaves it: atoms (fractional
// coordinates, B, β terms, element-table entries), cell and space group.
// Its species list and the atoms' type codes are built here from the atoms'
// element-table entries; site fractions (ATOM_TYPE::doc_factor) are set.
//
// Two diagnostics may go to the core's listing output: the labels of atoms
// without element, and a cell that does not fit the group's setting.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/records/reflection_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/element_data.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/structure/crystal_phase.hpp"

namespace cardmod {

// Every computed card is for Cu Kα1, whatever the observed pattern.
inline constexpr float kCardWavelength = elements::kCuKalpha1<float>;
inline constexpr float kCardTwoThetaMin = 1.0f;
inline constexpr float kCardTwoThetaMax = 150.0f;
inline constexpr float kSiteTolerance = 0.3f;  // Å
// A split site: images closer than kSiteTolerance whose occupancies add up
// to at most kSplitSiteLimit are alternative positions, each its own image
// (images closer than kSplitSiteTolerance still coincide).
inline constexpr float kSplitSiteTolerance = 0.05f;  // Å
inline constexpr float kSplitSiteLimit = 1.02f;
inline constexpr float kGroupingTolerance = 5e-5f;
inline constexpr float kRirScale = 0.76007015f;

// Status of a card.  Non-zero means "no card for this structure".
enum CardStatus : int {
    kCardOk = 0,
    kCardUnreadable = -1,       // the structure file could not be read
    kCardNotInorganic = 1,      // inorganic-only build and the structure is not (or has no content)
    kCardNoReflections = 2,     // no cell, no space group or no reflection in range
    kCardNoUsableAtoms = 3,     // too many atoms without element: no intensities
    kCardCellMismatch = 4,      // the cell does not fit the group's :R / :H setting
    kCardNoLines = 5,           // every line intensity is zero
    kCardImplausible = 6,       // no crystal: occupancy outside (0, 1], an overfull site, a density beyond any solid
};

// What the card computation reads of a crystal phase (and leaves in it).
struct CardPhase {
    atom_basic::AtomList atoms;
    unit_cell::CELL_TYPE cell;
    spginfom::SPACEG_TYPE spacegroup;
    bool has_cell = false;
    bool has_spacegroup = false;
    elements::ElementList content;  // species (by element-table entry) with cell counts
    reflection_type_util::ReflectionList reflections;
    connect_mod::BondList bonds;    // of the structure read (1-based atom numbers); the card takes none
};

struct CardQuantities {
    int status = kCardOk;
    int atom_count = 0;            // atoms with an element; 0 past the untyped-atom limit
    std::string formula;           // per formula unit, Hill order, "Al2 O3"
    std::array<float, 6> cell{};
    std::array<int, 6> cell_free{};
    float volume = 0.0f;
    float density = 0.0f;          // g cm⁻³
    int z = 0;
    float mu = 0.0f;               // cm⁻¹ at the card wavelength
    int reflection_count = 0;
    float rir = 0.0f;
    std::vector<float> intensities;  // per reflection; later members of a group 0
    float wavelength = kCardWavelength;
    int crystal_system = 0;        // of the group, or of the cell when the group is undefined
    bool truncated = false;        // reflection list cut to the lowest angles
    elements::ElementList elements;  // neutral elements with cell counts, table order
    // Atoms whose B (the equivalent B of their anisotropic terms when they
    // have them) lies outside 0 < B <= 100 and that took their element's
    // default, in atom order.
    struct DefaultDisplacement {
        std::string label;
        bool anisotropic = false;
        float b = 0.0f;          // the B given, A^2
        float b_default = 0.0f;  // the B used
    };
    std::vector<DefaultDisplacement> default_displacements;
};

void compute_card_quantities(CardPhase& phase, CardQuantities& out);
// The same on a crystal phase: it keeps the reflections with their
// structure and angle factors, the atoms' site fractions, type codes and
// corrected displacements, the species list and the group's crystal system.
void compute_card_quantities(crystal_phase::CRYSTAL_PHASE_T& phase, CardQuantities& out);

// Parts of the computation, for the card tests and the summary.  The
// site multiplicity, default B, formula units and compound class are those
// of the structure model (core/structure/atom_quantities.hpp).
// The site fractions of a card: images closer than kSiteTolerance count as
// one, except the alternative positions of a split site (an atom whose
// merged images would hold no more than one atom, as a half-occupied atom
// 0.2 Å off a mirror), which count one by one.
void card_site_fractions(atom_basic::AtomList& atoms, const spginfom::SPACEG_TYPE& group,
                         const unit_cell::Mat3& metric);
// What a card cut at the reflection cap misses: the cap and the 2θ and d
// at which its reflections (ascending 2θ) end, for the build's warning.
std::string reflection_cap_text(const reflection_type_util::ReflectionList& reflections);
// "Trigonal (hexagonal axes)" and so on.
std::string crystal_system_text(int code, const std::array<float, 6>& cell);

}  // namespace cardmod
