/*
 * Turns a typed equation between atom parameters into constraint records. read_constraint_equation
 * splits the text into terms and an optional known number, and resolves each term to atoms and a
 * parameter code. read_constraints then chooses the record type from those codes, which must all
 * be alike, and registers the records on the atoms. Failures are reported through the error
 * argument, which has to be checked before the equation or the list is used.
 */
#include "core/restraint_model/constraint_equations.hpp"

#include <algorithm>
#include <string>

#include "core/structure/atom_selection.hpp"
#include "core/util/getnum.hpp"
#include "core/util/keywords.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace constraints {

ConstraintEquation read_constraint_equation(std::string_view text, const atom_basic::AtomList& atoms,
                                            errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    ConstraintEquation eq;
    const std::string equation(textutil::trim_right(text));
    std::string compact = textutil::remove_blanks(text);

    // Separators outside parentheses become blanks, so that the pieces are
    // the terms followed by the known term.
    std::string separators;
    for (int i = 0; i < static_cast<int>(compact.size()); ++i) {
        const char c = compact[static_cast<std::size_t>(i)];
        // A sign inside parentheses is part of a term and must not split it. Each separator is
        // replaced by one blank, so the length and the index i stay valid during the loop.
        if ((c == '+' || c == '=') && !keywordmod::inside_parentheses(compact, i)) {
            separators.push_back(c);
            compact[static_cast<std::size_t>(i)] = ' ';
        }
    }
    // An equation joined by equals signs alone, such as a=b=c, has no number at its end. In a+b=1
    // the separators are mixed, so the last piece is read as the known term.
    eq.has_known_term = !keywordmod::all_same_char(separators, '=');

    std::vector<std::string> pieces;
    int p = 0;
    getnum::split_words_alloc(compact, pieces, p);
    // With no pieces and a known term expected this is -1, and the loop below does not run.
    const int terms = eq.has_known_term && p != 1 ? p - 1 : p;
    for (int j = 0; j < terms; ++j) {
        const atomlist::AtomParameter term =
            atomlist::parse_atom_parameter(textutil::trim_right(pieces[static_cast<std::size_t>(j)]), atoms, error);
        // The terms read before the failing one stay in the result, so a filled equation does not
        // by itself mean success.
        if (error.error) {
            errormod::error_append_message(error, " in: " + equation);
            break;
        }
        // One term can name several atoms. The code is stored once for each, which keeps atoms and
        // codes parallel.
        for (int a : term.atoms) {
            eq.atoms.push_back(a);
            eq.codes.push_back(term.kind);
        }
    }
    if (eq.has_known_term) {
        float value = 0.0f;
        // Testing p first keeps the index from becoming -1 when the text had no pieces.
        const bool read = p >= 1 && textutil::parse_real(textutil::trim_right(pieces[static_cast<std::size_t>(p - 1)]),
                                                         value) == 0;
        if (read) eq.known_term = value;
        else errormod::error_set(error, "Error on reading known term in equation: " + equation);
    }
    return eq;
}

void read_constraints(std::string_view text, atom_basic::AtomList& atoms, ConstraintList& list,
                      errormod::ERROR_TYPE& error) {
    constraint_reset(list);
    errormod::error_clear(error);
    const ConstraintEquation eq = read_constraint_equation(text, atoms, error);
    if (error.error) return;
    const std::vector<int>& numbers = eq.atoms;
    const std::size_t n = numbers.size();
    // The record type applies to the equation as a whole, so a mixture of, say, B and occupancy
    // terms fails each of these tests and ends in the error below.
    auto all_codes = [&](int code) {
        return std::all_of(eq.codes.begin(), eq.codes.end(), [code](int c) { return c == code; });
    };
    const std::vector<float> ones(n, 1.0f);
    if (all_codes(atomlist::kParameterB)) {
        constraint_list_alloc(list, 1);
        constraint_set(list[0], kTiedB, std::vector<int>(n, kParB), numbers, ones, 0.0f, 1, 0, kOriginInput);
        constraint_register(list[0], atoms, 0);
    } else if (all_codes(atomlist::kParameterXyz)) {
        // One record each for x, y and z, since an equation of this type ties the atoms in all
        // three directions.
        constraint_list_alloc(list, 3);
        for (int c = kParX; c <= kParZ; ++c) {
            // A coordinate held fixed on one atom of the equation is held fixed on all.
            for (int a : numbers) {
                const int code = atoms[static_cast<std::size_t>(a - 1)].codes[static_cast<std::size_t>(c - 1)];
                // The first negative code in the order of the equation is taken for all its atoms.
                // This happens before the record is registered, because registration works on the
                // same atoms.
                if (code >= 0) continue;
                for (int b : numbers) atoms[static_cast<std::size_t>(b - 1)].codes[static_cast<std::size_t>(c - 1)] = code;
                break;
            }
            CONSTRAINT_TYPE& record = list[static_cast<std::size_t>(c - 1)];
            constraint_set(record, kTiedXyz, std::vector<int>(n, c), numbers, ones, 0.0f, 1, 0, kOriginInput);
            constraint_register(record, atoms, 0);
        }
    } else if (all_codes(atomlist::kParameterOcc)) {
        float total = eq.known_term;
        // Without a number the present sum is kept: occupancies of 0.7 and 0.3 give a known term
        // of 1.0.
        if (!eq.has_known_term) {
            total = 0.0f;
            for (int a : numbers) total += atoms[static_cast<std::size_t>(a - 1)].occupancy;
        }
        constraint_list_alloc(list, 1);
        // With the sum given, n occupancies leave n - 1 independent, while the tied records above
        // pass 1.
        constraint_set(list[0], kOccupancySum, std::vector<int>(n, kParOcc), numbers, ones, total,
                       static_cast<int>(n) - 1, 0, kOriginInput);
        constraint_register(list[0], atoms, 0);
    } else {
        errormod::error_set(error, "Constraint " + std::string(textutil::trim_right(text)) + " was not accepted");
    }
}

}  // namespace constraints
