/*
 * Tests how constraint records are made, written out and listed. A record holds matching lists of
 * atom numbers, parameter numbers and coefficients, along with a sum and a count of free
 * parameters. Equations, group keywords, special positions, shared sites and riding hydrogens
 * produce such records and also change the refinement codes of the atoms: zero for a parameter
 * taken over by a record, a negative value for a fixed one. List and codes therefore have to
 * agree, and the tests check them together. Atom and parameter numbers count from one, so atom a
 * is at index a - 1.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/crystal/chemtables.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/formats/structure_phase.hpp"
#include "core/fragments/bond_search.hpp"
#include "core/fragments/install.hpp"
#include "core/restraints/constraint_text.hpp"
#include "core/restraint_model/constraint_derive.hpp"
#include "core/restraint_model/constraint_equations.hpp"
#include "core/restraint_model/constraint_groups.hpp"
#include "tests/core/card_phase.hpp"
#include "tests/core/fragments/fixture.hpp"

using namespace constraints;

namespace {

class Constraints : public fragment_tests::ChemicalTables {
protected:
    // Atoms given as "label:element", every refinement code positive.
    static atom_basic::AtomList make_atoms(std::initializer_list<const char*> labels) {
        atom_basic::AtomList atoms;
        // Each atom is moved on by 0.11 in x, so no two share a site unless a test places them so.
        float x = 0.05f;
        for (const char* item : labels) {
            const std::string s(item);
            const std::size_t colon = s.find(':');
            atom_basic::ATOM_TYPE a;
            a.label = s.substr(0, colon);
            a.element_index = elements::element_entry_of_symbol(s.substr(colon + 1));
            a.x = x;
            a.y = 0.1f;
            a.z = 0.2f;
            x += 0.11f;
            a.b_iso = 2.0f;
            // The codes stand for x, y, z, B and occupancy in that order. Five different values
            // let a check tell which one was altered and which was left alone.
            a.codes = {1, 2, 3, 4, 5};
            atoms.push_back(a);
        }
        return atoms;
    }

    // The symbol is checked with EXPECT because the ASSERT macros return without a value and
    // cannot be used in a function that returns one.
    static spginfom::SPACEG_TYPE group_of(const char* symbol) {
        spginfom::SPACEG_TYPE g;
        bool found = false;
        spginfom::get_spacegroup(g, found, std::nullopt, std::string_view(symbol));
        EXPECT_TRUE(found) << symbol;
        return g;
    }

    static unit_cell::CELL_TYPE cell_of(const unit_cell::Cell6& p) {
        unit_cell::CELL_TYPE c;
        unit_cell::cell_init_from_parameters(c, p);
        return c;
    }

    // Takes atoms before parameters, whereas constraint_set wants the parameters first. Both are
    // integer lists, so a swap would compile unnoticed.
    static CONSTRAINT_TYPE record(int kind, std::vector<int> atom, std::vector<int> par, std::vector<float> coef,
                                  float sumc = 0.0f) {
        CONSTRAINT_TYPE c;
        constraint_set(c, kind, par, atom, coef, sumc, 1, 0, kOriginInput);
        return c;
    }
};

}  // namespace

TEST_F(Constraints, EquationTextsOfEveryForm) {
    const auto atoms = make_atoms({"C1:C", "C2:C", "C3:C", "H1:H", "H2:H", "Fe1:Fe", "Mn1:Mn"});
    const std::vector<int> b3(3, kParB);
    // Coefficients that are all one, or left out, give a chain of equalities. Otherwise the last
    // entry becomes the reference par and the others are written as multiples of it. The
    // comparison with one is exact: 0.99999994 takes the par form although it prints as 1.0. A sum
    // of one is written without decimals, other sums with six. An empty record or an unknown kind
    // gives an empty text.
    struct Case { CONSTRAINT_TYPE c; const char* text; } cases[] = {
        {record(kTiedB, {1, 2, 3}, b3, {1, 1, 1}), "B(C1) = B(C2) = B(C3)"},
        {record(kTiedB, {1, 2, 3}, b3, {}), "B(C1) = B(C2) = B(C3)"},
        {record(kTiedB, {4, 5, 1}, b3, {1.2f, 1.2f, 1.0f}), "par=B(C1); B(H1)=1.2*par; B(H2)=1.2*par"},
        {record(kTiedB, {4, 5, 1}, b3, {1.0f, 1.2f, 1.0f}), "par=B(C1); B(H1)=par; B(H2)=1.2*par"},
        {record(kTiedB, {4, 1}, {4, 4}, {0.99999994f, 1.0f}), "par=B(C1); B(H1)=1.0*par"},
        {record(kTiedXyz, {6, 7}, {2, 2}, {1, 1}), "y(Fe1) = y(Mn1)"},
        {record(kOccupancySum, {6, 7}, {5, 5}, {1, 1}, 1.0f), "occ(Fe1) + occ(Mn1) = 1"},
        {record(kOccupancySum, {6, 7}, {5, 5}, {1, 1}, 0.5f), "occ(Fe1) + occ(Mn1) = 0.500000"},
        {record(kRidingB, {1}, {4}, {1}), "H = B(C1)"},
        {record(kTiedB, {}, {}, {}), ""},
        {record(9, {1}, {4}, {1}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(constraint_text(c.c, atoms), c.text) << c.text;

    std::ostringstream empty;
    // The headings are written even when the record has no entries, so an empty record still
    // yields the complete layout.
    print_constraint(record(kTiedB, {}, {}, {}, 2.5f), empty, atoms);
    EXPECT_EQ(empty.str(), "  \nAtom: \nPar:  \ncoef: \nsumc:       2.50\n");
    std::ostringstream full;
    print_constraint(record(kTiedB, {4, 1}, {4, 4}, {1.2f, 1.0f}), full, atoms);
    EXPECT_EQ(full.str(), "  par=B(C1); B(H1)=1.2*par\nAtom:    4   1\nPar:     4   4\ncoef:       1.20      1.00\n"
                          "sumc:       0.00\n");
    std::ostringstream fresh;
    print_constraint(CONSTRAINT_TYPE{}, fresh, atoms);
    EXPECT_EQ(fresh.str(), "  \nAtom: \nPar:  \ncoef: \nsumc:       0.00\n");
}

TEST_F(Constraints, ListingShowsTheActiveRecordsUnderACentredTitle) {
    const auto atoms = make_atoms({"C1:C", "C2:C"});
    // The three records start out inactive, and the last has a kind that no text exists for.
    ConstraintList list{record(kTiedB, {1, 2}, {4, 4}, {1, 1}), record(kTiedXyz, {1, 2}, {1, 1}, {1, 1}),
                        record(7, {1}, {1}, {1})};
    std::ostringstream none;
    list_constraints(list, atoms, none);
    EXPECT_EQ(none.str(), "");  // nothing active: not even the title
    // Title and padding fill 80 columns: 27 + 26 + 27 here and 28 + 24 + 28 below. The wording
    // must match what the listing writes letter for letter.
    const std::string shifts = std::string(27, ' ') + "Costraints on L.Sq. shifts" + std::string(27, ' ');
    const std::string params = std::string(28, ' ') + "Costraints on parameters" + std::string(28, ' ');
    std::ostringstream every;
    // With these flags the records are listed whatever their state, under the title for
    // parameters.
    list_constraints(list, atoms, every, true, false);
    EXPECT_EQ(every.str(), params + "\n  B(C1) = B(C2)\n  x(C1) = x(C2)\n");
    list[1].state = 1;
    list[2].state = 1;  // an unknown kind writes nothing
    std::ostringstream active;
    list_constraints(list, atoms, active);
    EXPECT_EQ(active.str(), shifts + "\n  x(C1) = x(C2)\n");
    std::ostringstream blank;
    // Asking for every record of an empty list must not bring out a lone title.
    list_constraints({}, atoms, blank, true);
    EXPECT_EQ(blank.str(), "");
}

TEST_F(Constraints, EquationsBecomeRecordsAndTakeOverTheCodes) {
    // Kinds 1, 2 and 3 are B ties, coordinate ties and occupancy sums. An xyz equation makes three
    // records, one per coordinate. In a sum all atoms but one are free, so C1, C2 and O1 give
    // nfree 2. An equality of occupancies is kept as a sum at the present values: 0.6 for O+ and 1
    // for N1 give 1.6. A blank equation still makes one record, without atoms.
    struct Case {
        const char* text;
        std::vector<int> kinds;
        std::vector<int> atoms;
        float sumc;
        int nfree;
    } cases[] = {
        {"b(C1) = b(C2)", {1}, {1, 2}, 0.0f, 1},
        {"B(C1)+B(C2)=3", {1}, {1, 2}, 0.0f, 1},  // the known term is read, not kept
        {"xyz(Fe1)=xyz(Mn1)", {2, 2, 2}, {4, 5}, 0.0f, 1},
        {"occ(Fe1) + occ(Mn1) = 1", {3}, {4, 5}, 1.0f, 1},
        {"occ(C*)+occ(O1)=0.5", {3}, {1, 2, 3}, 0.5f, 2},
        {"occ(O+)=occ(N1)", {3}, {6, 7}, 1.6f, 1},  // "+" inside the parentheses: part of the label
        {"b(3) = b(1)", {1}, {3, 1}, 0.0f, 1},
        {"   ", {1}, {}, 0.0f, 1},
    };
    for (const Case& c : cases) {
        auto atoms = make_atoms({"C1:C", "C2:C", "O1:O", "Fe1:Fe", "Mn1:Mn", "O+:O", "N1:N"});
        atoms[5].occupancy = 0.6f;
        // Starts with two stale records, so the length check shows that the list is replaced and
        // not extended.
        ConstraintList list(2);  // replaced
        errormod::ERROR_TYPE error;
        read_constraints(c.text, atoms, list, error);
        ASSERT_FALSE(error.error) << c.text << ": " << error.message;
        ASSERT_EQ(list.size(), c.kinds.size()) << c.text;
        for (std::size_t k = 0; k < list.size(); ++k) {
            const CONSTRAINT_TYPE& r = list[k];
            EXPECT_EQ(r.kind, c.kinds[k]) << c.text;
            EXPECT_EQ(r.atom, c.atoms) << c.text;
            // The records of an xyz equation come in the order x, y, z, so record k ties parameter
            // k + 1.
            const int par = r.kind == kTiedXyz ? int(k) + 1 : r.kind == kTiedB ? kParB : kParOcc;
            EXPECT_EQ(r.par, std::vector<int>(c.atoms.size(), par)) << c.text;
            EXPECT_EQ(r.coef, std::vector<float>(c.atoms.size(), 1.0f)) << c.text;
            EXPECT_FLOAT_EQ(r.sumc, c.sumc) << c.text;
            EXPECT_EQ(r.nfree, c.nfree) << c.text;
            EXPECT_EQ(r.state, 0);
            EXPECT_EQ(r.origin, kOriginInput);
            // Zeroing the code hands the parameter over to the record. Left positive, it would
            // still count as refined on its own.
            for (int a : c.atoms) EXPECT_EQ(atoms[a - 1].codes[par - 1], 0) << c.text << " atom " << a;
        }
    }

    // a coordinate fixed on one atom of a coordinate equation is fixed on all
    auto atoms = make_atoms({"Fe1:Fe", "Fe2:Fe"});
    atoms[0].codes[2] = -7;
    ConstraintList list;
    errormod::ERROR_TYPE error;
    read_constraints("xyz(Fe1)=xyz(Fe2)", atoms, list, error);
    ASSERT_EQ(list.size(), 3u);
    // x and y are tied and get code 0, while the -7 of z is copied to the second atom instead of
    // being cleared. B and occupancy keep 4 and 5.
    EXPECT_EQ(atoms[0].codes, (std::array<int, 5>{0, 0, -7, 4, 5}));
    EXPECT_EQ(atoms[1].codes, (std::array<int, 5>{0, 0, -7, 4, 5}));
    // The record for z is made all the same, although both atoms have it fixed.
    EXPECT_EQ(list[2].par, (std::vector<int>{3, 3}));
}

TEST_F(Constraints, RejectedEquationsLeaveNothingBehind) {
    const std::string no_term = "Error on reading known term in equation: ";
    // A single coordinate, or B mixed with occupancy, is not accepted as a whole. A sum of
    // occupancies needs a readable known term. A number beyond the atom list, such as 7 with two
    // atoms, is treated like an unknown label.
    struct Case { const char* text; std::string message; } cases[] = {
        {"x(C1) = x(C2)", "Constraint x(C1) = x(C2) was not accepted"},
        {"b(C1) = occ(C2)  ", "Constraint b(C1) = occ(C2) was not accepted"},
        {"occ(C1) + occ(C2)", no_term + "occ(C1) + occ(C2)"},
        {"b(C1) = b(X9)", "Error reading parameter b(X9) in: b(C1) = b(X9)"},
        {"b(C1) = b(7)", "Error reading parameter b(7) in: b(C1) = b(7)"},
        {"b(C1) = bC2", "Error reading parameter bC2 in: b(C1) = bC2"},
        {"occ(X9) + occ(C1) = 1", "Error reading parameter occ(X9) in: occ(X9) + occ(C1) = 1"},
        {"occ(X9) + occ(C1) = one", no_term + "occ(X9) + occ(C1) = one"},  // the known term's message wins
        {"+", no_term + "+"},
    };
    for (const Case& c : cases) {
        auto atoms = make_atoms({"C1:C", "C2:C"});
        // Kept for comparing the codes afterwards: in several cases C1 is read correctly before
        // the error turns up, and its codes must still be unchanged.
        const auto before = atoms;
        // One stale record checks that a refusal also empties the list.
        ConstraintList list(1);
        errormod::ERROR_TYPE error;
        read_constraints(c.text, atoms, list, error);
        EXPECT_TRUE(error.error) << c.text;
        // The message may be padded with blanks at the end, so it is trimmed before the
        // comparison.
        EXPECT_EQ(std::string(textutil::trim_right(error.message)), c.message);
        EXPECT_TRUE(list.empty()) << c.text;
        for (std::size_t i = 0; i < atoms.size(); ++i) EXPECT_EQ(atoms[i].codes, before[i].codes) << c.text;
    }
}

TEST_F(Constraints, DisplacementGroupsByKeyword) {
    // C1 H1 C2 H2 O1 H3; H1 on C1, H2 on O1 (H3 unbonded)
    const connect_mod::BondList bonds{{1, 2, 1.0f, 0.3f, 1}, {5, 4, 1.0f, 0.3f, 1}};
    // Species are given in the order C, H, O, which is the order in which their records are
    // expected.
    elements::ElementList species;
    for (const char* s : {"C", "H", "O"}) {
        elements::ELEMENT_TYPE e;
        e.table_index = elements::element_entry_of_symbol(s);
        e.atomic_number = elements::element_table[std::size_t(e.table_index)].atomic_number;
        species.push_back(e);
    }
    // These fragments are set by hand and do not follow the bonds: H1 is bonded to C1 but grouped
    // with O1. The molecule case thus shows that the fragments decide. Their atoms are also out of
    // order, and the record is expected to put the hydrogens first.
    fragmentmod::FragmentList fragments(3);
    fragments[0].atom_numbers = {6};
    fragments[1].atom_numbers = {5, 4, 2};
    fragments[2].atom_numbers = {1, 3};

    struct Expect { std::vector<int> atoms; std::vector<float> coef; };
    // With the factor, hydrogens come first with 1.2 and the other atoms last with 1; without it
    // all have 1 in list order. By species, the factor makes a hydrogen follow its bonded atom, so
    // H1 joins the carbons, H2 joins O1 and the unbonded H3 is left out. A group of one atom makes
    // no record and gets code 1. A bad label after "atoms" leaves C1 already changed, while after
    // "groups" nothing is changed.
    struct Case {
        const char* text;
        bool no_factor;
        int status;
        std::vector<Expect> records;
        std::vector<int> refined_alone;  // B code 1
    } cases[] = {
        {"overall", false, 0, {{{2, 4, 6, 1, 3, 5}, {1.2f, 1.2f, 1.2f, 1, 1, 1}}}, {}},
        {"overall rest ignored", true, 0, {{{1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}}}, {}},
        {"species", false, 0, {{{2, 1, 3}, {1.2f, 1, 1}}, {{4, 5}, {1.2f, 1}}}, {}},
        {"species", true, 0, {{{1, 3}, {1, 1}}, {{2, 4, 6}, {1, 1, 1}}}, {5}},
        {"molecules", false, 0, {{{4, 2, 5}, {1.2f, 1.2f, 1}}, {{1, 3}, {1, 1}}}, {6}},
        {"atoms C1 O*", false, 0, {}, {1, 5}},
        {"atoms C1 X9", false, 3, {}, {1}},
        {"atoms", false, 3, {}, {}},
        {"groups C* O*", false, 0, {{{1, 3, 5}, {1, 1, 1}}}, {}},
        {"groups H1 O1 C*", false, 0, {{{2, 5, 1, 3}, {1.2f, 1, 1, 1}}}, {}},
        {"groups C* X9", false, 4, {}, {}},
        {"groups C1 C2 O1 H1 H2", false, 0, {{{2, 1, 3, 5}, {1.2f, 1, 1, 1}}}, {}},  // four words only
        {"groups H3", false, 0, {}, {6}},
        {"Overall", false, 2, {}, {}},
        {"", false, 1, {}, {}},
    };
    for (const Case& c : cases) {
        auto atoms = make_atoms({"C1:C", "H1:H", "C2:C", "H2:H", "O1:O", "H3:H"});
        ConstraintList list;
        EXPECT_EQ(parse_constraint_group(c.text, list, atoms, bonds, fragments, species, c.no_factor), c.status)
            << c.text;
        ASSERT_EQ(list.size(), c.records.size()) << c.text;
        // Collects the atoms of all records, so that the loop below can tell tied atoms from
        // untouched ones.
        std::vector<int> tied;
        for (std::size_t k = 0; k < list.size(); ++k) {
            EXPECT_EQ(list[k].kind, kTiedB);
            EXPECT_EQ(list[k].origin, kOriginInput);
            EXPECT_EQ(list[k].atom, c.records[k].atoms) << c.text;
            EXPECT_EQ(list[k].coef, c.records[k].coef) << c.text;
            tied.insert(tied.end(), list[k].atom.begin(), list[k].atom.end());
        }
        for (int a = 1; a <= 6; ++a) {
            const bool alone = std::find(c.refined_alone.begin(), c.refined_alone.end(), a) != c.refined_alone.end();
            const bool in_tie = std::find(tied.begin(), tied.end(), a) != tied.end();
            // Three outcomes are possible: code 1 for an atom refined alone, 0 for one inside a
            // tie, and the original 4 for an atom the keyword did not reach.
            EXPECT_EQ(atoms[a - 1].codes[kParB - 1], alone ? 1 : in_tie ? 0 : 4) << c.text << " atom " << a;
        }
    }
    // one atom: refined on its own; no atoms: one record without entries
    auto one = make_atoms({"C1:C"});
    ConstraintList list;
    // A tie needs two atoms, so a single one gets its own code and no record.
    constraint_b_overall(list, one, false);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(one[0].codes[kParB - 1], 1);
    atom_basic::AtomList none;
    constraint_b_overall(list, none, false);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].n, 0);
    auto hydrogens = make_atoms({"H1:H", "H2:H"});
    constraint_group_by_mode(2, list, hydrogens, {}, {}, {}, false);
    // With hydrogens alone there is no entry with coefficient one, and both keep 1.2.
    EXPECT_EQ(list.back().coef, (std::vector<float>{1.2f, 1.2f}));
    constraint_group_by_mode(7, list, hydrogens, {}, {}, {}, false);
    // The empty record and the hydrogen tie make two. An unknown mode adds nothing.
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(Constraints, SpecialPositionsTieTheirCoordinates) {
    // x, x, z / x, -x, z / x, 2x, z / x, x, x / 0, y, y and a general position
    const auto cubic = cell_of({10, 10, 10, 90, 90, 90});
    // The 120 degree axes are needed for the x, 2x position, which the cubic cell cannot
    // represent.
    const auto hexagonal = cell_of({5, 5, 7, 90, 90, 120});
    // Each entry multiplies the reference, which is the last one with coefficient 1. At (0.2, 0.8)
    // y equals -x modulo one, giving parameters {2, 1} with {-1, 1}; at (0.2, 0.4) y = 2x gives
    // {2, 1}. A coordinate that the site holds at zero, as x in 0, y, y, has no entry.
    struct Case {
        const char* group;
        bool hex;
        unit_cell::Vec3 p;
        std::vector<int> par;
        std::vector<float> coef;
    } cases[] = {
        {"P 4 m m", false, {0.2f, 0.2f, 0.3f}, {1, 2}, {1, 1}},
        {"P -4 2 m", false, {0.2f, 0.8f, 0.3f}, {2, 1}, {-1, 1}},  // the unit entry last
        {"P -6 m 2", true, {0.2f, 0.4f, 0.3f}, {2, 1}, {2, 1}},
        {"P 2 3", false, {0.2f, 0.2f, 0.2f}, {1, 2, 3}, {1, 1, 1}},
        {"P m -3 m", false, {0.0f, 0.3f, 0.3f}, {2, 3}, {1, 1}},
        {"P 4 m m", false, {0.2f, 0.1f, 0.3f}, {}, {}},
    };
    for (const Case& c : cases) {
        const auto group = group_of(c.group);
        auto atoms = make_atoms({"M1:Fe"});
        atoms[0].x = c.p[0];
        atoms[0].y = c.p[1];
        atoms[0].z = c.p[2];
        ConstraintList list;
        constraints_special_positions(list, atoms, group, c.hex ? hexagonal : cubic);
        if (c.par.empty()) {
            EXPECT_TRUE(list.empty()) << c.group;
            continue;
        }
        ASSERT_EQ(list.size(), 1u) << c.group;
        EXPECT_EQ(list[0].kind, kTiedXyz);
        EXPECT_EQ(list[0].par, c.par) << c.group;
        // All entries name the same atom, because the tie runs between its own coordinates.
        EXPECT_EQ(list[0].atom, std::vector<int>(c.par.size(), 1));
        EXPECT_EQ(list[0].coef, c.coef) << c.group;
        // However many coordinates are tied, one free parameter remains: x, x, x has three entries
        // and still nfree 1.
        EXPECT_EQ(list[0].nfree, 1);
        EXPECT_EQ(list[0].origin, kOriginDerived);
        for (int p : c.par) EXPECT_EQ(atoms[0].codes[p - 1], 0);
    }
}

TEST_F(Constraints, AtomsSharingASite) {
    const auto cell = cell_of({10, 10, 10, 90, 90, 90});
    auto atoms = make_atoms({"Fe1:Fe", "Mn1:Mn", "O1:O", "Fe2:Fe", "Mn2:Mn", "Co2:Co", "O2:O"});
    // Takes the atom number counted from one, as the records do.
    auto place = [&](int i, float x, float y, float z) {
        atoms[i - 1].x = x;
        atoms[i - 1].y = y;
        atoms[i - 1].z = z;
    };
    place(1, 0.1f, 0.1f, 0.1f);
    place(2, 0.10005f, 0.1f, 0.1f);  // 0.0005 A away: same site
    place(3, 0.10011f, 0.3f, 0.3f);
    // The pair of distances brackets the limit: 0.00011 * 10 = 0.0011 A is too far, while 0.0005 A
    // above still counts as one site.
    place(7, 0.10011f + 0.000110f, 0.3f, 0.3f);  // 0.0011 A from O1: not shared
    place(4, 0.6f, 0.6f, 0.6f);
    place(5, 0.6f, 0.6f, 0.6f);
    place(6, 0.6f, 0.6f, 0.6f);
    // The sum of a shared site is taken from the present occupancies, 0.7 + 0.2 = 0.9 here and 1 +
    // 1 + 1 = 3 for the three atoms at 0.6.
    atoms[0].occupancy = 0.7f;
    atoms[1].occupancy = 0.2f;
    atoms[4].codes[1] = -1;  // y of Mn2 fixed
    ConstraintList list;
    constraints_shared_sites(atoms, list, cell);
    // The first site gives five records: occupancy, x, y, z and B. The second gives four, because
    // its y is fixed and needs no tie.
    ASSERT_EQ(list.size(), 9u);
    const std::vector<int> first{1, 2}, second{4, 5, 6};
    // The order within a site is occupancy, coordinates, then B. An occupancy sum leaves one atom
    // fewer free than it has, so two atoms give 1 and three give 2, while ties always leave 1.
    struct Expect { int kind; const std::vector<int>* atoms; int par; int nfree; float sumc; } expect[] = {
        {3, &first, 5, 1, 0.9f},  {2, &first, 1, 1, 0},  {2, &first, 2, 1, 0}, {2, &first, 3, 1, 0},
        {1, &first, 4, 1, 0},     {3, &second, 5, 2, 3}, {2, &second, 1, 1, 0}, {2, &second, 3, 1, 0},
        {1, &second, 4, 1, 0},
    };
    for (std::size_t k = 0; k < list.size(); ++k) {
        EXPECT_EQ(list[k].kind, expect[k].kind) << k;
        EXPECT_EQ(list[k].atom, *expect[k].atoms) << k;
        EXPECT_EQ(list[k].par, std::vector<int>(expect[k].atoms->size(), expect[k].par)) << k;
        EXPECT_EQ(list[k].nfree, expect[k].nfree) << k;
        EXPECT_FLOAT_EQ(list[k].sumc, expect[k].sumc) << k;
        EXPECT_EQ(list[k].origin, kOriginDerived);
    }
    for (int a : first) EXPECT_EQ(atoms[a - 1].codes, (std::array<int, 5>{0, 0, 0, 0, 0}));
    // The -1 was set on Mn2 alone. It is passed on to the other atoms of the site, which would
    // otherwise drift away from it in y.
    for (int a : second) EXPECT_EQ(atoms[a - 1].codes, (std::array<int, 5>{0, -1, 0, 0, 0}));
    EXPECT_EQ(atoms[2].codes, (std::array<int, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(atoms[6].codes, (std::array<int, 5>{1, 2, 3, 4, 5}));

    // one lattice translation apart is not one site
    auto apart = make_atoms({"Fe1:Fe", "Mn1:Mn"});
    // The coordinates are compared as they stand, without reduction to one cell.
    apart[1].x = apart[0].x + 1.0f;
    apart[1].y = apart[0].y;
    apart[1].z = apart[0].z;
    ConstraintList none;
    constraints_shared_sites(apart, none, cell);
    EXPECT_TRUE(none.empty());
}

TEST_F(Constraints, RidingHydrogensOnAGeneralPosition) {
    const auto cell = cell_of({10, 11, 12, 90, 100, 90});
    const auto group = group_of("P 1 21/c 1");
    // C1 carries H1 and H2; H3 is bonded to both C1 and O1 (later in the list)
    auto atoms = make_atoms({"C1:C", "H1:H", "H2:H", "O1:O", "H3:H"});
    atoms[0].x = 0.13f;
    atoms[0].y = 0.27f;
    atoms[0].z = 0.31f;
    atoms[3].b_iso = 4.0f;
    // The second bond names the hydrogen first, so the carrier must be recognised from either end.
    const connect_mod::BondList bonds{{1, 2, 1.0f, 0.3f, 1}, {3, 1, 1.0f, 0.3f, 1}, {1, 5, 1.0f, 0.3f, 1},
                                      {4, 5, 1.0f, 0.3f, 1}};
    ConstraintList list;
    constraint_riding_hydrogens(list, atoms, bonds, group, cell, 1.5f);
    // C1 has three hydrogens with three coordinates each, plus one B tie. O1 follows with three
    // coordinate ties and a B tie for H3, which makes 14 records.
    ASSERT_EQ(list.size(), 9u + 1u + 3u + 1u);
    const int hydrogens[] = {2, 3, 5};
    for (int h = 0; h < 3; ++h)
        for (int k = 0; k < 3; ++k) {
            // The coordinate ties of C1 run hydrogen by hydrogen, three at a time, so H2 (h = 1)
            // in z (k = 2) is at index 5.
            const CONSTRAINT_TYPE& r = list[std::size_t(3 * h + k)];
            EXPECT_EQ(r.kind, kTiedXyz);
            EXPECT_EQ(r.atom, (std::vector<int>{1, hydrogens[h]}));
            EXPECT_EQ(r.par, (std::vector<int>{k + 1, k + 1}));
            EXPECT_EQ(r.coef, (std::vector<float>{1, 1}));
            EXPECT_EQ(r.nfree, 1);
            EXPECT_EQ(r.origin, kOriginDerived);
        }
    EXPECT_EQ(list[9].kind, kTiedB);
    // In a B tie the carrier comes last, as the reference with coefficient 1, whereas in a
    // coordinate tie it comes first.
    EXPECT_EQ(list[9].atom, (std::vector<int>{2, 3, 5, 1}));
    EXPECT_EQ(list[9].coef, (std::vector<float>{1.5f, 1.5f, 1.5f, 1.0f}));
    EXPECT_EQ(constraint_text(list[9], atoms), "par=B(C1); B(H1)=1.5*par; B(H2)=1.5*par; B(H3)=1.5*par");
    EXPECT_EQ(list[10].atom, (std::vector<int>{4, 5}));
    EXPECT_EQ(list[13].atom, (std::vector<int>{5, 4}));
    // The B value is set at once to the factor times that of the carrier: 1.5 * 2 = 3.
    EXPECT_FLOAT_EQ(atoms[1].b_iso, 3.0f);
    EXPECT_FLOAT_EQ(atoms[2].b_iso, 3.0f);
    // H3 first gets 3 from C1 and is then overwritten with 1.5 * 4 = 6 from O1, so the order of
    // the carriers matters.
    EXPECT_FLOAT_EQ(atoms[4].b_iso, 6.0f);  // from O1, the later carrier
    // Carriers and hydrogens alike have their coordinates and B taken over. The occupancy code 5
    // is not touched by riding.
    for (int a : {1, 2, 3, 4, 5}) EXPECT_EQ(atoms[a - 1].codes, (std::array<int, 5>{0, 0, 0, 0, 5})) << a;

    // P 1 21 1 is polar along b: a hydrogen on atom 1 is held there along y, one on a later atom is not
    const auto polar = group_of("P 1 21 1");
    auto pair = make_atoms({"C1:C", "H1:H", "C2:C", "H2:H"});
    ConstraintList ties;
    constraint_riding_hydrogens(ties, pair, {{1, 2, 1.0f, 0.3f, 1}, {3, 4, 1.0f, 0.3f, 1}}, polar, cell, 1.2f);
    // The first carrier has ties for x and z only, then its B tie; the second has all three
    // coordinates and its B tie. The indices used below follow from this, with the second carrier
    // starting at 3.
    ASSERT_EQ(ties.size(), 2u + 1u + 3u + 1u);
    EXPECT_EQ(ties[0].par, (std::vector<int>{1, 1}));
    EXPECT_EQ(ties[1].par, (std::vector<int>{3, 3}));
    EXPECT_EQ(pair[1].codes[1], -1);
    EXPECT_EQ(ties[3].atom, (std::vector<int>{3, 4}));
    // Index 4 is the y tie of the second pair, which has no counterpart in the first, where y of
    // the hydrogen is fixed with -1.
    EXPECT_EQ(ties[4].par, (std::vector<int>{2, 2}));
    EXPECT_EQ(pair[3].codes[1], 0);

    // no hydrogen: nothing changes
    auto dry = make_atoms({"C1:C", "O1:O"});
    const auto before = dry;
    ConstraintList empty;
    constraint_riding_hydrogens(empty, dry, {{1, 2, 1.2f, 0.3f, 1}}, group, cell, 1.2f);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(dry[0].codes, before[0].codes);
    EXPECT_EQ(dry[1].b_iso, before[1].b_iso);
}

TEST_F(Constraints, RidingHydrogensOfAMoleculeOnAMirrorPlane) {
    // COD 2203315, P 1 21/m 1: every carrier lies on the mirror, so y is fixed
    crystal_phase::CRYSTAL_PHASE_T phase;
    ASSERT_NO_FATAL_FAILURE(
        testphase::read_card_phase(VELMO_SOURCE_DIR "/tests/data/restraints/cod_2203315_C6H7N3O3.cif", phase));
    connect_mod::BondList bonds;
    bondsearch::find_bonds(phase.atoms, &bonds, phase.cell, phase.spacegroup);
    auto& atoms = phase.atoms;
    // Whatever codes the reader has set are replaced, so that the 0 and -1 found later come from
    // the call under test.
    for (auto& a : atoms) a.codes = {1, 2, 3, 4, 5};
    const auto before = atoms;
    // Turns a label into an atom number. It returns 0 for an unknown label, which the assertions
    // on the file's labels catch before it can be used as an index.
    auto number = [&](const std::string& label) {
        for (std::size_t i = 0; i < atoms.size(); ++i)
            if (textutil::trim_right(atoms[i].label) == label) return int(i) + 1;
        return 0;
    };

    // A flag of 1 in free means the coordinate is tied to the carrier, 0 that it is fixed.
    struct Expected { int carrier; std::array<int, 3> free; };
    std::map<int, Expected> expected;  // by hydrogen number
    std::ifstream in(VELMO_SOURCE_DIR "/tests/data/restraints/cod_2203315_riding.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string h, c;
        Expected e{};
        fields >> h >> c >> e.free[0] >> e.free[1] >> e.free[2];
        e.carrier = number(c);
        ASSERT_GT(number(h), 0) << h;
        ASSERT_GT(e.carrier, 0) << c;
        expected[number(h)] = e;
    }
    // Guards against a missing or cut-off file, with which the loops below would check little or
    // nothing.
    ASSERT_EQ(expected.size(), 7u);

    ConstraintList list;
    const float factor = 1.2f;
    constraint_riding_hydrogens(list, atoms, bonds, phase.spacegroup, phase.cell, factor);
    std::map<int, std::vector<int>> tied;  // hydrogen -> coordinates tied to its carrier
    std::map<int, std::vector<int>> b_ties;  // carrier -> its B tie's hydrogens
    for (const CONSTRAINT_TYPE& r : list) {
        ASSERT_GE(r.n, 2);
        if (r.kind == kTiedXyz) {
            ASSERT_EQ(r.n, 2);
            const int h = r.atom[1];
            // Must come before the lookup, since the index operator of std::map would silently add
            // an entry for an unknown hydrogen.
            ASSERT_TRUE(expected.count(h)) << r.atom[1];
            EXPECT_EQ(r.atom[0], expected[h].carrier);
            tied[h].push_back(r.par[0]);
        } else {
            ASSERT_EQ(r.kind, kTiedB);
            const int c = r.atom.back();
            EXPECT_EQ(r.coef.back(), 1.0f);
            // A carrier may have one B tie holding all its hydrogens. A second one would overwrite
            // the list stored here.
            EXPECT_FALSE(b_ties.count(c));
            b_ties[c].assign(r.atom.begin(), r.atom.end() - 1);
        }
    }
    for (const auto& [h, e] : expected) {
        std::vector<int> free;
        for (int k = 0; k < 3; ++k) {
            if (e.free[k]) free.push_back(k + 1);
            // A tied coordinate has its code zeroed, and a fixed one gets -1 and appears in no
            // record.
            EXPECT_EQ(atoms[h - 1].codes[k], e.free[k] ? 0 : -1) << atoms[h - 1].label << " coordinate " << k + 1;
        }
        // The comparison of whole lists also demands ascending order and no repeated tie.
        EXPECT_EQ(tied[h], free) << atoms[h - 1].label;
        const auto& on_carrier = b_ties[e.carrier];
        EXPECT_NE(std::find(on_carrier.begin(), on_carrier.end(), h), on_carrier.end()) << atoms[h - 1].label;
        // The B value of the carrier is read after the call, and the hydrogen must match it times
        // the factor of 1.2.
        EXPECT_FLOAT_EQ(atoms[h - 1].b_iso, factor * atoms[e.carrier - 1].b_iso) << atoms[h - 1].label;
        EXPECT_GT(before[e.carrier - 1].b_iso, 0.0f);
    }
    EXPECT_EQ(b_ties.size(), 3u);  // C2, C3, C6
    // Seven hydrogens are each tied in x and z, with y held by the mirror, and three carriers have
    // a B tie: 14 + 3 = 17.
    EXPECT_EQ(list.size(), 7u * 2u + 3u);
}
