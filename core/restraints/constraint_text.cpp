/*
 * Turns constraint records into readable equations, choosing the form by kind: a chain of
 * equalities or a reference parameter with multiples for tied parameters, a sum for occupancies, a
 * short form for riding B. The raw dump and the filtered listing both take their equation lines
 * from constraint_text, so a change of wording there shows in both.
 */
#include "core/restraints/constraint_text.hpp"

#include <algorithm>

#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace constraints {

namespace {

std::string label_of(const atom_basic::AtomList& atoms, int n) {
    if (n < 1 || n > static_cast<int>(atoms.size())) return "#" + std::to_string(n);
    return std::string(textutil::trim_right(atoms[static_cast<std::size_t>(n - 1)].label));
}

// Occupancy, parameter 5, has no letter here and would show as "?"; occupancy sums write their own
// "occ(...)" terms instead.
std::string letter_of(int par) {
    static const char* const letters[] = {"x", "y", "z", "B"};
    return par >= 1 && par <= 4 ? letters[par - 1] : "?";
}

std::string term(const CONSTRAINT_TYPE& c, const atom_basic::AtomList& atoms, int i) {
    return letter_of(c.par[static_cast<std::size_t>(i)]) + "(" + label_of(atoms, c.atom[static_cast<std::size_t>(i)]) +
           ")";
}

}  // namespace

std::string constraint_text(const CONSTRAINT_TYPE& c, const atom_basic::AtomList& atoms) {
    // Entries that the three arrays hold in full; a record short of them shows what it has.
    const int n = static_cast<int>(std::min(c.atom.size(), c.par.size()));
    std::string text;
    switch (c.kind) {
    case kTiedB:
    case kTiedXyz: {
        if (n < 1) return text;
        bool all_unit = true;
        // The comparison is exact, and entries without a stored coefficient count as 1.
        for (int i = 0; i < n && i < static_cast<int>(c.coef.size()); ++i) all_unit = all_unit && c.coef[i] == 1.0f;
        if (all_unit) {
            text = term(c, atoms, 0);
            for (int i = 1; i < n; ++i) text += " = " + term(c, atoms, i);
            return text;
        }
        // The last entry serves as the reference and its own coefficient is not written, which
        // suits the order constraint_put_unit_last leaves. B(H1) with 1.2 followed by B(C1) with 1
        // reads "par=B(C1); B(H1)=1.2*par".
        text = "par=" + term(c, atoms, n - 1) + ";";
        for (int w = 0; w < n - 1; ++w) {
            const float coef = w < static_cast<int>(c.coef.size()) ? c.coef[w] : 1.0f;
            text += " " + term(c, atoms, w) + "=";
            text += coef != 1.0f ? numfmt::real_text(coef, 1) + "*par" : std::string("par");
            if (w < n - 2) text += ";";
        }
        return text;
    }
    case kOccupancySum:
        if (n < 1) return text;
        text = "occ(" + label_of(atoms, c.atom[0]) + ")";
        for (int i = 1; i < n; ++i) text += " + occ(" + label_of(atoms, c.atom[i]) + ")";
        return text + " = " + numfmt::real_text(c.sumc);
    case kRidingB:
        if (c.atom.empty()) return text;
        return "H = B(" + label_of(atoms, c.atom[0]) + ")";
    default:
        return text;
    }
}

// The loops run over the arrays themselves, not up to n, so arrays of unequal length show as
// stored.
void print_constraint(const CONSTRAINT_TYPE& c, std::ostream& out, const atom_basic::AtomList& atoms) {
    out << "  " << constraint_text(c, atoms) << '\n';
    out << "Atom: ";
    for (int a : c.atom) out << numfmt::edit_i(a, 4);
    out << "\nPar:  ";
    for (int p : c.par) out << numfmt::edit_i(p, 4);
    out << "\ncoef: ";
    for (float f : c.coef) out << numfmt::edit_f(f, 10, 2);
    out << "\nsumc: " << numfmt::edit_f(c.sumc, 10, 2) << '\n';
}

void list_constraints(const ConstraintList& list, const atom_basic::AtomList& atoms, std::ostream& out,
                      std::optional<bool> every, std::optional<bool> shifts) {
    const bool all = every.value_or(false);
    bool any = false;
    // A first pass looks for a selected record, so that the title is not printed above an empty
    // list.
    for (const CONSTRAINT_TYPE& c : list) any = any || all || c.state > 0;
    if (!any) return;
    const char* title = shifts.value_or(true) ? "Costraints on L.Sq. shifts" : "Costraints on parameters";
    out << textutil::center_text(title, 80) << '\n';
    for (const CONSTRAINT_TYPE& c : list) {
        if (!all && c.state <= 0) continue;
        if (c.kind >= kTiedB && c.kind <= kRidingB) out << "  " << constraint_text(c, atoms) << '\n';
    }
}

}  // namespace constraints
