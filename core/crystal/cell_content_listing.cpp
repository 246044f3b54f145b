// Listings of a cell content: the content table and the scattering constants
// of its radiation.
#include <cmath>

#include "core/crystal/anomalous.hpp"
#include "core/crystal/cell_content.hpp"
#include "core/crystal/listing_format.hpp"

namespace elements {

namespace {

using listfmt::blanks;
using listfmt::fixed_field;
using listfmt::int_field;
using listfmt::text_field;

const char* radiation_name(int kind) {
    switch (kind) {
        case kXray: return "X-ray";
        case kNeutron: return "Neutron";
        case kElectron: return "Electron";
        default: return "";
    }
}

// Returns the line without a newline, so that the neutron table can append its extra column.
// number_in_cell is rounded to the nearest integer for display alone, with halves going away from
// zero: a dopant of 0.4 atoms is listed as 0 and a site of 2.5 as 3, while the record keeps its
// fraction.
std::string content_line(const ELEMENT_TYPE& r) {
    return blanks(10) + text_field(r.element_name, 12) + blanks(2) + text_field(r.symbol, 4) +
           int_field(std::lround(r.number_in_cell), 13) + int_field(r.atomic_number, 16) + blanks(3) +
           fixed_field(r.atomic_weight, 9, 3) + fixed_field(r.radius, 9, 3);
}

}  // namespace

// An empty list writes nothing, not even headings. For neutrons the second call returns at once,
// because their one constant already stands in the content table.
void print_cell_content(const ElementList& list, std::ostream& out, int kind, float lambda) {
    if (list.empty()) return;
    print_cell_content_table(list, out, kind);
    print_scattering_factors(list, out, kind, lambda);
}

void print_cell_content_table(const ElementList& list, std::ostream& out, int kind) {
    const std::string header = blanks(12) + "Atom      Symbol   Number in cell   Atomic number   Weight   Radius";
    // A neutron scatterer has a single constant, read here from active_c, so it fits on the
    // content line and needs no separate coefficient table.
    if (kind == kNeutron) {
        out << '\n' << blanks(15) << "Unit cell content and scattering factor constants\n\n"
            << header << "        f'\n";
        for (const auto& r : list) out << content_line(r) << blanks(3) << fixed_field(r.active_c, 10, 5) << '\n';
        return;
    }
    out << '\n' << blanks(30) << "Unit cell content\n\n" << header << '\n';
    for (const auto& r : list) out << content_line(r) << '\n';
}

void print_scattering_factors(const ElementList& list, std::ostream& out, int kind, float lambda) {
    if (list.empty() || (kind != kXray && kind != kElectron)) return;
    out << '\n' << blanks(25) << radiation_name(kind) << " scattering factor constants\n";
    if (kind == kXray) {
        out << blanks(20) << "f = sum (  a(i) * exp(-b(i)*s2)  )  i=1,4 + c \n"
            << blanks(22) << "(International Tables Vol C Table 6.1.1.4)\n\n"
            << blanks(10) << "a(1)      b(1)      a(2)      b(2)      a(3)      b(3)      a(4)      b(4)      c\n";
        for (const auto& r : list) {
            out << ' ' << text_field(r.symbol, 4);
            for (int i = 0; i < 4; ++i) out << fixed_field(r.active_a[i], 10, 5) << fixed_field(r.active_b[i], 10, 5);
            out << fixed_field(r.active_c, 10, 5) << '\n';
        }
        // lambda serves this heading only, and must not be zero because the energy is found by
        // dividing by it. The values below come from the records as they stand, so pass the
        // wavelength they were filled with.
        out << "\nX-ray dispersion coefficients for lambda = " << listfmt::real_text(lambda, 6) << " ang => "
            << listfmt::real_text(anomalous::kKevAngstrom / lambda, 6) << " kev\n"
            << " (NIST Standard Reference Database 126)\n"
            << "          f'         f''     mu/r (cm^2/g)\n";
        for (const auto& r : list)
            out << ' ' << text_field(r.symbol, 4) << fixed_field(r.f_prime, 10, 5)
                << fixed_field(r.f_double_prime, 10, 5) << fixed_field(r.mu_rho, 10, 5) << '\n';
        return;
    }
    out << blanks(25) << "f = sum ( a(i) * (2 + b(i)*s2) / (1 + b(i)*s2)) i=1,5\n"
        << blanks(20) << "(I. Lobato and D. Van Dyck, Acta Cryst. A70 (2014) 636-649)\n"
        << blanks(15) << "a(1)                a(2)                a(3)                a(4)                a(5)\n"
        << blanks(15) << "b(1)                b(2)                b(3)                b(4)                b(5)\n";
    // Electron constants are read from electron_coeffs, not from the active block. Elements 0 to 4
    // hold a(1) to a(5) and 5 to 9 hold b(1) to b(5), so a(i) and b(i) lie five places apart.
    for (const auto& r : list) {
        out << ' ' << text_field(r.symbol, 4);
        for (int i = 0; i < 5; ++i) out << listfmt::sci_field(r.electron_coeffs[i], 20, 10);
        // Five blanks match the leading blank plus the four-character symbol, which keeps each b
        // under its a.
        out << '\n' << blanks(5);
        for (int i = 5; i < 10; ++i) out << listfmt::sci_field(r.electron_coeffs[i], 20, 10);
        out << '\n';
    }
}

}  // namespace elements
