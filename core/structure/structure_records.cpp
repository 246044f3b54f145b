/*
 * Stores atom and bond lists as unformatted records, reads them back, and prints atoms as tables.
 * The binary writer and reader mirror each other, a count first and its body only when the count
 * is above zero, so a change of field or order in one needs the same change in the other. The two
 * tables work apart: print_atom_table builds its lines here and writes them to a stream, while
 * print_atom_table_symop hands typed columns to the listing module on a numbered unit.
 */
#include "core/structure/structure_records.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/crystal/sequential_records.hpp"
#include "core/crystal/displacement.hpp"
#include "core/util/listing.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace atomlist {

namespace {

// Fortran's Ew.d: "0.ddd" and a two-digit exponent, right-aligned in w.
std::string e_format(float value, int width, int digits) {
    const double v = double(value);
    std::string r;
    // Zero is handled apart because the exponent shift below would turn it into 0.000E+01.
    if (v == 0.0) {
        r = numfmt::fixed_text(0.0, digits) + "E+00";
    } else {
        // d.ddde±xx of printf becomes 0.dddE±(xx+1).
        const std::string s = numfmt::exp_text(v, digits - 1);
        // With 3 digits, 1234.5 arrives as 1.23e+03; the mantissa digits become 123 and the
        // exponent 3 + 1 = 4, giving 0.123E+04.
        const auto epos = s.find('e');
        const bool neg = s[0] == '-';
        std::string mant = s.substr(neg ? 1 : 0, epos - (neg ? 1 : 0));
        mant.erase(1, 1);  // drop the point: digits only
        const int exp = std::stoi(s.substr(epos + 1)) + 1;
        r = std::string(neg ? "-" : "") + "0." + mant + (exp < 0 ? "E-" : "E+") + numfmt::edit_i(std::abs(exp), 0, 2);
    }
    return numfmt::right_aligned(r, width);
}

// Short labels are padded as well as long ones cut, so "C1" takes five places and the columns
// after it stay aligned.
std::string label5(const std::string& label) {
    std::string s = label.substr(0, 5);
    s.resize(5, ' ');
    return s;
}

}  // namespace

bool write_structure_binary(std::ostream& out, const atom_basic::AtomList& atoms, const connect_mod::BondList* bonds,
                            errormod::ERROR_TYPE* error) {
    const auto n = std::int32_t(atoms.size());
    seqrec::write_int32(out, n);
    if (n > 0) atom_basic::write_atom_array(out, atoms);
    // A missing bond list is written just like an empty one, as a count of 0 with no record after
    // it.
    const auto m = std::int32_t(bonds ? bonds->size() : 0);
    seqrec::write_int32(out, m);
    if (m > 0) {
        std::vector<unsigned char> buf;
        // Five 4-byte fields are written one by one, which makes the 20 bytes of kBondRecordBytes
        // whatever the layout of the bond type in memory.
        seqrec::Writer w(buf);
        for (const auto& b : *bonds) {
            w.put<std::int32_t>(b.atom1);
            w.put<std::int32_t>(b.atom2);
            w.put(b.length);
            w.put(b.tolerance);
            w.put<std::int32_t>(b.kind);
        }
        seqrec::write_record(out, buf);
    }
    // A stream keeps its failed state, so one test at the end covers the writes before it.
    if (out) return true;
    if (error) errormod::error_set(*error, "Error on writing structure");
    return false;
}

void read_structure_binary(std::istream& in, atom_basic::AtomList& atoms, connect_mod::BondList* bonds,
                           errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    auto fail = [&error] { errormod::error_set(error, "Error on reading structure"); };
    const auto n = seqrec::read_int32(in);
    if (!n) return fail();
    // Atoms and bonds are gathered in local lists, so a failure part way through leaves the
    // caller's lists alone.
    atom_basic::AtomList read_atoms;
    if (*n >= 1) {
        // A record holds at most 2^28 bytes: a larger count is a damaged file.
        if (*n > (1 << 28) / 168) return fail();
        // The check above lets through at most 1597830 atoms, which bounds this allocation.
        read_atoms.resize(std::size_t(*n));
        if (atom_basic::read_atom_array(in, read_atoms) != 0) return fail();
    }
    const auto m = seqrec::read_int32(in);
    if (!m) return fail();
    connect_mod::BondList read_bonds;
    if (bonds && *m > 0) {
        auto rec = seqrec::read_record(in);
        // Three bonds need exactly 60 bytes. Testing before the list is sized keeps a damaged
        // count from allocating more than the record can fill.
        if (!rec || rec->size() != std::size_t(*m) * kBondRecordBytes) return fail();
        seqrec::Reader rd(rec->data(), rec->size());
        read_bonds.resize(std::size_t(*m));
        for (auto& b : read_bonds) {
            b.atom1 = rd.get<std::int32_t>();
            b.atom2 = rd.get<std::int32_t>();
            b.length = rd.get<float>();
            b.tolerance = rd.get<float>();
            b.kind = rd.get<std::int32_t>();
        }
    }
    // No read follows this point, so atoms and bonds are replaced together or not at all.
    atoms = std::move(read_atoms);
    if (bonds) *bonds = std::move(read_bonds);
}

void print_atom_table(const atom_basic::AtomList& atoms, std::ostream& out, bool heights,
                      std::optional<std::string_view> title, bool site_fractions) {
    out << '\n';
    if (title) out << textutil::center_text(*title, 80) << '\n';
    // Heights take precedence: when both flags are set, the Occ column is dropped here and in the
    // rows below.
    if (heights)
        out << "                  Height         X           Y         Z             B       Site\n";
    else if (site_fractions)
        out << "                     X           Y           Z           B       Site     Occ\n";
    else
        out << "                     X           Y           Z           B       Site\n";
    int i = 0;
    for (const auto& a : atoms) {
        std::string line = " " + numfmt::int_text_width(++i, 4) + ")  " + label5(a.label);
        if (heights) line += "  " + e_format(a.height, 10, 3);
        for (float v : atom_basic::atom_position(a)) line += "  " + numfmt::fixed_text(v, 4, 10);
        line += "  " + numfmt::fixed_text(a.b_iso, 3, 10) + "  " + numfmt::fixed_text(a.occupancy, 3, 8);
        // The condition has to match the choice of heading above, or the columns would no longer
        // stand under their titles.
        if (site_fractions && !heights) line += "  " + numfmt::fixed_text(a.doc_factor, 3, 8);
        out << line << '\n';
    }
    out << '\n';
}

void print_atom_table_symop(const atom_basic::AtomList& atoms, int unit, const std::vector<int>* columns,
                            std::optional<std::string_view> title, int displacement_kind,
                            const spginfom::SPACEG_TYPE* group) {
    fileutil::unit_write_line(unit, "");
    if (title) fileutil::unit_write_line(unit, textutil::center_text(*title, 80));
    const std::vector<int> all(10, 1);
    // Without a choice of columns, ten ones switch all of them on.
    const std::vector<int>& chosen = columns ? *columns : all;
    const std::vector<int> heading_types(10, 3);
    const std::vector<std::string> heading = {"Number", "Label", "Type",  "Intensity", "Xfrac",
                                              "Yfrac",  "Zfrac", displacement_kind == 1 ? "B" : "U",
                                              "s.o.f.", "Symm.Op."};
    listingmod::write_table_row(chosen, heading_types, nullptr, nullptr, heading, false, unit);
    const std::vector<int> types = {1, 3, 3, 22, 25, 25, 25, 23, 23, 3};
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const auto& a = atoms[i];
        // This text stays when there is no group or when the atom's operator number lies outside
        // the group's list of texts.
        std::string op = "x, y, z";
        if (group && a.symop.op_number >= 1 && a.symop.op_number <= int(group->operator_texts.size()))
            op = std::string(textutil::trim_right(group->operator_texts[std::size_t(a.symop.op_number - 1)]));
        const float b = displacement_kind == 1 ? a.b_iso : displacement::b_to_u(a.b_iso);
        const std::vector<int> ints = {int(i) + 1};
        // Entries are placed by column, with zeros filling the places of text columns, so height
        // comes fourth. The last is a product: occupancy 0.5 with site fraction 0.5 is listed as
        // 0.25.
        const std::vector<float> reals = {0, 0, 0, a.height, a.x, a.y, a.z, b, a.occupancy * a.doc_factor};
        const std::vector<std::string> texts = {"", a.label, atom_basic::atom_element_symbol(a), "", "", "", "",
                                                "", "", op};
        listingmod::write_table_row(chosen, types, &ints, &reals, texts, false, unit);
    }
}

}  // namespace atomlist
