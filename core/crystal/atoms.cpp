/*
 * Works on single atoms and atom lists: it ties them to species and elements, turns them into text
 * and stores them as binary records. An atom has two links, type_code for its position in a
 * species list and element_index for its entry in the global element table; the atom_set_type
 * functions set them from the species list the caller passes. Element properties are read through
 * table_entry, which gives a placeholder for an index outside the loaded table. The binary writer
 * and reader share one fixed field order and must change together.
 */
#include "core/crystal/atoms.hpp"

#include <cstdlib>

#include "core/crystal/listing_format.hpp"
#include "core/crystal/sequential_records.hpp"
#include "core/util/arrayutil.hpp"
#include "core/util/textutil.hpp"

namespace atom_basic {

namespace {

// The element-table entry of an index, the placeholder when outside the table.
const elements::ELEMENT_TYPE& table_entry(int index) {
    // Built once, at the first call, so that a reference to it stays valid. It does not rely on
    // entry 0 and so also serves an empty table.
    static const elements::ELEMENT_TYPE placeholder = [] {
        elements::ELEMENT_TYPE q;
        q.symbol = "Q";
        return q;
    }();
    if (index < 0 || index >= static_cast<int>(elements::element_table.size())) return placeholder;
    return elements::element_table[index];
}

// The integer division drops the last two digits before the sign goes: -312 gives -3 and then 3,
// and kUndefinedType gives 99.
int species_number(int code) { return std::abs(code / 100); }

}  // namespace

bool same_symop_a(const symop_ref& a, const symop_ref& b) {
    return a.op_number == b.op_number && a.lattice_shift == b.lattice_shift;
}
bool symop_ref_differs(const symop_ref& a, const symop_ref& b) { return !same_symop_a(a, b); }

int atom_count(const AtomList& atoms) { return static_cast<int>(atoms.size()); }

float atom_code_from_element(ATOM_TYPE& atom) {
    atom.height = static_cast<float>(100 * table_entry(atom.element_index).atomic_number);
    return atom.height;
}

int atom_type_code(const ATOM_TYPE& atom) { return atom.type_code; }

std::string atom_label_with_index(const ATOM_TYPE& atom, std::optional<int> n) {
    std::string s(textutil::trim_right(atom.label));
    if (n) s += "(" + std::to_string(*n) + ")";
    return s;
}

// A 1-based position in the species list, not an atomic number; atom_element_number gives the
// latter.
int atom_z(const ATOM_TYPE& atom) { return species_number(atom.type_code); }
float atom_element_radius(const ATOM_TYPE& a) { return table_entry(a.element_index).radius; }
float atom_element_contact_radius(const ATOM_TYPE& a) { return table_entry(a.element_index).contact_radius; }
int atom_element_number(const ATOM_TYPE& a) { return table_entry(a.element_index).atomic_number; }
int atom_element_charge(const ATOM_TYPE& a) { return table_entry(a.element_index).charge; }

std::string atom_element_symbol(const ATOM_TYPE& a) {
    return listfmt::text_field(table_entry(a.element_index).symbol, elements::kSymbolLength);
}

std::string atom_element_symbol_trim(const ATOM_TYPE& a) {
    // Looks up twice: the atom's entry gives Z, and Z is then used as a table index. An Fe ion
    // thus reads entry 26, which relies on the table holding the neutral elements in order of Z.
    return std::string(textutil::trim_right(table_entry(atom_element_number(a)).symbol));
}

int atom_index_in_list(const ATOM_TYPE& atom, const elements::ElementList& species) {
    // Compares table entries and not atomic numbers, so two ions of one element with separate
    // entries are told apart.
    for (std::size_t i = 0; i < species.size(); ++i)
        if (species[i].table_index == atom.element_index) return static_cast<int>(i);
    return -1;
}

std::string geom_symmetry_text(const ATOM_TYPE& atom) {
    // An atom without a source atom, or one under the identity without a shift, has no symmetry to
    // show.
    if (atom.source_atom == 0 || same_symop_a(atom.symop, symop_ref{})) return ".";
    std::string s = std::to_string(atom.symop.op_number);
    std::string digits = "_";
    for (int shift : atom.symop.lattice_shift) {
        // Each shift is written as one digit with 5 for no shift: operator 2 with shifts 1, 0, -1
        // gives "2_654". A shift outside -5 to 4 has no such digit, and then the operator number
        // stands alone.
        const int k = shift + 5;
        if (k < 0 || k > 9) return s;
        digits += static_cast<char>('0' + k);
    }
    return s + digits;
}

numutil::Matrix<float> atom_aniso_matrix(const ATOM_TYPE& a) {
    numutil::Matrix<float> m(3, 3);
    m(0, 0) = a.beta[0];
    m(1, 1) = a.beta[1];
    m(2, 2) = a.beta[2];
    m(0, 1) = m(1, 0) = a.beta[3];
    m(0, 2) = m(2, 0) = a.beta[4];
    m(1, 2) = m(2, 1) = a.beta[5];
    return m;
}

void atom_set_type_code(ATOM_TYPE& atom, int code, const elements::ElementList& species) {
    atom.type_code = code;
    const int s = species_number(code);
    // Code 300 means species 3 and reads species[2]. A species number of 0 or past the list leaves
    // the element unresolved, while type_code keeps the given code.
    atom.element_index = (s != 0 && s <= static_cast<int>(species.size())) ? species[s - 1].table_index : 0;
}

void atom_set_type_from_number(ATOM_TYPE& atom, int z, const elements::ElementList& species) {
    // The first species with this atomic number wins, whatever its charge. Without a match the
    // atom becomes untyped and unresolved.
    for (std::size_t i = 0; i < species.size(); ++i)
        if (species[i].atomic_number == z) return atom_set_type_code(atom, 100 * static_cast<int>(i + 1), species);
    atom.type_code = 0;
    atom.element_index = 0;
}

void atom_set_type_from_element(ATOM_TYPE& atom, const elements::ElementList& species, std::optional<int> k) {
    // Without k the atom's own element is looked up, so a hit changes only type_code. This renews
    // the code after the species list was reordered. Without a match both links are cleared.
    const int wanted = k ? *k : atom.element_index;
    for (std::size_t i = 0; i < species.size(); ++i) {
        if (species[i].table_index != wanted) continue;
        atom.type_code = 100 * static_cast<int>(i + 1);
        if (k) atom.element_index = *k;
        return;
    }
    atom.type_code = 0;
    atom.element_index = 0;
}

void atom_set_type_from_z(ATOM_TYPE& atom, int z, const elements::ElementList& species) {
    // The number is taken as a species number: 6 gives code 600 and the sixth species of the list,
    // whatever its atomic number.
    atom_set_type_code(atom, 100 * z, species);
}

// element_index stays, so the element properties can still be read.
void atom_set_undefined(ATOM_TYPE& atom) { atom.type_code = kUndefinedType; }

void atom_set_aniso_matrix(ATOM_TYPE& a, const numutil::Matrix<float>& m) {
    // Reads only the diagonal and the upper triangle, in the order atom_aniso_matrix uses;
    // elements below the diagonal are ignored.
    a.beta = {m(0, 0), m(1, 1), m(2, 2), m(0, 1), m(0, 2), m(1, 2)};
}

void write_atom_line(const ATOM_TYPE& a, std::ostream& out) {
    out << textutil::trim_right(a.label) << listfmt::int_field(a.type_code, 4)
        << listfmt::int_field(a.element_index, 4);
    for (float v : {a.x, a.y, a.z, a.b_iso}) out << listfmt::fixed_field(v, 10, 3);
    for (int c : a.codes) out << listfmt::int_field(c, 3);
    out << '\n';
}

// ---- texts -----------------------------------------------------------------

std::string atom_list_text(std::string_view name, int n) {
    return std::string(textutil::trim_right(name)) + "(" + std::to_string(n) + ")";
}

std::string index_list_text(const std::vector<int>& indices, const std::vector<std::string>& names,
                            bool with_numbers, std::optional<int> limit) {
    // An empty list gives one blank, not an empty string.
    if (indices.empty()) return " ";
    auto item = [&](int i) {
        // An index outside names gives an empty name, but its number still appears when numbers
        // are asked for.
        const std::string name = (i >= 0 && i < static_cast<int>(names.size())) ? names[i] : std::string();
        return with_numbers ? atom_list_text(name, i + 1) : std::string(textutil::trim_right(name));
    };
    std::string text = item(indices[0]);
    for (std::size_t k = 1; k < indices.size(); ++k) {
        const std::string it = item(indices[k]);
        // Neither the comma nor the " ..." counts towards the limit, and the first name is written
        // whatever its length. With C1, C2, C3 and limit 7 the third name meets 5 + 2 = 7, so the
        // text ends as "C1,C2 ...".
        if (limit && static_cast<int>(text.size() + it.size()) >= *limit) return text + " ...";
        text += "," + it;
    }
    return text;
}

AtomLabelParts split_atom_label(std::string_view label_in) {
    AtomLabelParts p;
    const std::string label(textutil::trim_right(label_in));
    p.name = label;
    if (label.empty()) {
        p.status = 1;
        return p;
    }
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Works from the end of the label: "Fe12A" gives the name "Fe", the number 12 and the suffix
    // 'A'.
    std::size_t end = label.size();  // one past the last digit of the last run
    while (end > 0 && !digit(label[end - 1])) --end;
    // Fails when there is no digit, or when more than one character follows the last one, as in
    // "C1AB".
    if (end == 0 || label.size() - end > 1) {
        p.status = 1;
        return p;
    }
    std::size_t start = end;
    while (start > 0 && digit(label[start - 1])) --start;
    // Digits at the very start leave no name. Nine digits are the most that always fit a 32-bit
    // int.
    if (start == 0 || end - start > 9) {
        p.status = 1;
        return p;
    }
    p.number = std::atoi(label.substr(start, end - start).c_str());
    p.name = label.substr(0, start);
    if (end < label.size()) {
        // A character that is no letter is dropped without failing: "O5'" gives "O", 5 and a blank
        // suffix.
        const char c = label[end];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) p.suffix = c;
    }
    return p;
}

// ---- lists of symmetry references ------------------------------------------

int symop_ref_array_count(const SymopList& refs) { return static_cast<int>(refs.size()); }

void symop_ref_array_reset(SymopList& refs, int n) { arrayutil::alloc_fill(refs, n); }

void symop_ref_array_resize(SymopList& refs, int n, std::optional<bool> keep) {
    arrayutil::resize_keep(refs, n, keep.value_or(true));
}

// ---- unformatted atom array --------------------------------------------------

namespace {

// Bytes per atom: 56 up to the type code, 28 for the label with its padding, 20 for the codes, 48
// from the element index to the flag, and 16 for the residue with its padding. A changed field
// changes this sum, and the reader then refuses older records.
constexpr std::size_t kAtomBytes = 168;

}  // namespace

void write_atom_array(std::ostream& out, const AtomList& atoms) {
    std::vector<unsigned char> buf;
    seqrec::Writer w(buf);
    for (const auto& a : atoms) {
        for (float v : {a.x, a.y, a.z, a.b_iso}) w.put(v);
        w.put_all(a.beta);
        w.put(a.occupancy);
        w.put(a.doc_factor);
        w.put(a.height);
        w.put<std::int32_t>(a.type_code);
        w.put_text(a.label.empty() ? std::string(" ") : a.label, kLabelLength);
        w.pad(3);
        w.put_all(a.codes);
        w.put<std::int32_t>(a.element_index);
        w.put_all(a.su_xyz);
        w.put(a.su_b_iso);
        w.put(a.su_occupancy);
        w.put<std::int32_t>(a.source_atom);
        w.put<std::int32_t>(a.symop.op_number);
        w.put_all(a.symop.lattice_shift);
        w.put<std::int32_t>(a.doc_flag ? -1 : 0);
        w.put_text(a.residue.empty() ? std::string(" ") : a.residue, kResidueLength);
        w.pad(2);
    }
    seqrec::write_record(out, buf);
}

int read_atom_array(std::istream& in, AtomList& atoms) {
    // Cleared before reading, so a failed read leaves default atoms and not the former ones.
    for (auto& a : atoms) a = ATOM_TYPE{};
    auto data = seqrec::read_record(in);
    // The record does not state the number of atoms: the size of the caller's list decides. Ten
    // atoms need exactly 1680 bytes.
    if (!data || data->size() != atoms.size() * kAtomBytes) return 1;
    seqrec::Reader rd(data->data(), data->size());
    const int table_size = static_cast<int>(elements::element_table.size());
    for (auto& a : atoms) {
        a.x = rd.get<float>();
        a.y = rd.get<float>();
        a.z = rd.get<float>();
        a.b_iso = rd.get<float>();
        rd.get_all(a.beta);
        a.occupancy = rd.get<float>();
        a.doc_factor = rd.get<float>();
        a.height = rd.get<float>();
        a.type_code = rd.get<std::int32_t>();
        a.label = rd.get_text(kLabelLength);
        rd.skip(3);
        rd.get_all(a.codes);
        a.element_index = rd.get<std::int32_t>();
        if (a.element_index < 0 || a.element_index >= table_size) a.element_index = 0;
        rd.get_all(a.su_xyz);
        a.su_b_iso = rd.get<float>();
        a.su_occupancy = rd.get<float>();
        a.source_atom = rd.get<std::int32_t>();
        a.symop.op_number = rd.get<std::int32_t>();
        rd.get_all(a.symop.lattice_shift);
        // The writer stores -1 for true; testing the lowest bit accepts 1 as well.
        a.doc_flag = (rd.get<std::int32_t>() & 1) != 0;
        a.residue = rd.get_text(kResidueLength);
        rd.skip(2);
    }
    return 0;
}

}  // namespace atom_basic
