/*
 * Builds fixed-column text tables of rigid fragments and torsional rotations, one line per entry,
 * and sends them to a stream. Both print functions assemble a line from padded pieces, look labels
 * up by atom number, shorten the atom list with atom_text_cut and strip trailing blanks before
 * writing. The headings are plain strings that must agree with the field widths used in the loops,
 * so a change to one calls for a change to the other.
 */
#include "core/structure/fragment_listing.hpp"
#include "core/util/textutil.hpp"

#include <cstdio>

namespace {

std::string right_aligned(int value, int width) {
    std::string s = std::to_string(value);
    // A number too long for its field is replaced by asterisks so that later columns stay in
    // place: 100000 in width 5 prints as five asterisks.
    if (static_cast<int>(s.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
    return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

std::string label_of(const std::vector<std::string>& labels, int n) {
    // A number outside the list gives an empty label instead of an out-of-range read, so it shows
    // as a gap in the line.
    if (n < 1 || n > static_cast<int>(labels.size())) return {};
    return std::string(textutil::trim_right(labels[static_cast<std::size_t>(n - 1)]));
}

void write_heading(std::ostream& out, const char* title, const char* columns) {
    const std::string rule(80, '-');
    out << '\n' << "  " << rule << '\n' << std::string(15, ' ') << title << "\n\n" << "  " << columns << '\n'
        << "  " << rule << '\n';
}

}  // namespace

namespace fragmentmod {

std::string atom_text_cut(const std::vector<int>& numbers, const std::vector<std::string>& labels) {
    std::string text;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        if (k) text += ',';
        text += label_of(labels, numbers[k]);
    }
    if (text.size() <= 100) return text;
    // The kept part ends on a comma so that no label is split: with the last comma at index 96, 97
    // characters and the three dots give 100. Without a comma in the first 100 characters only the
    // dots remain.
    const auto comma = text.substr(0, 100).rfind(',');
    if (comma == std::string::npos) return "...";
    return text.substr(0, comma + 1) + "...";
}

void print_fragment_dofs(const FragmentList& fragments, const atom_basic::AtomList& atoms, std::ostream& out) {
    if (fragments.empty()) return;
    std::vector<std::string> labels;
    labels.reserve(atoms.size());
    for (const auto& a : atoms) labels.push_back(a.label);
    write_heading(out, "List of fragments", "   n.  Refined DOFs     Origin for rotation    Atoms");
    for (std::size_t m = 0; m < fragments.size(); ++m) {
        const FRAGMENT_TYPE& f = fragments[m];
        int dofs = 0;
        for (int k = 0; k < 3; ++k) dofs += f.refine_translation[std::size_t(k)] + f.refine_rotation[std::size_t(k)];
        std::string origin;
        if (f.rotation_origin_atom != 0)
            origin = label_of(labels, f.rotation_origin_atom);
        else
            origin = f.natoms == 1 ? "-" : "centre of mass";
        // The field is 14 wide, which "centre of mass" fills exactly; shorter texts are
        // right-aligned and longer labels are cut.
        origin = origin.size() >= 14 ? origin.substr(0, 14) : std::string(14 - origin.size(), ' ') + origin;
        const std::string line = ' ' + right_aligned(static_cast<int>(m) + 1, 5) + std::string(5, ' ') +
                                 right_aligned(dofs, 3) + std::string(8, ' ') + origin + std::string(13, ' ') +
                                 atom_text_cut(f.atom_numbers, labels);
        out << textutil::trim_right(line) << '\n';
    }
}

}  // namespace fragmentmod

namespace rotationmod {

void print_rotation_axes(const std::vector<std::string>& labels, const RotationList& rotations, std::ostream& out,
                         int heading) {
    if (rotations.empty()) return;
    if (heading > 0)
        write_heading(out, "List of Internal DOFs",
                      "   n.   refined             axis                             rotated atoms");
    auto part = [&](int t) { return label_of(labels, t) + "(" + std::to_string(t) + ")"; };
    for (std::size_t k = 0; k < rotations.size(); ++k) {
        const ROTATION_TYPE& r = rotations[k];
        const auto& t = r.torsion_atoms;
        std::string axis = part(t[0]) + ":" + part(t[1]) + "-" + part(t[2]) + ":" + part(t[3]);
        if (axis.size() > 100) axis.resize(100);
        std::string line = " " + right_aligned(static_cast<int>(k) + 1, 5) + std::string(6, ' ') +
                           (r.refine > 0 ? "Y" : "N") + std::string(6, ' ') + axis;
        const std::string atoms = fragmentmod::atom_text_cut(r.atoms, labels);
        // The axis starts after 19 characters, so axis text beyond 32 characters reaches index 51,
        // where the atoms overwrite it. Shorter lines are padded first because replace throws when
        // its start lies past the end.
        if (line.size() < 51) line.resize(51, ' ');
        line.replace(51, std::min(atoms.size(), line.size() - 51), atoms);
        out << textutil::trim_right(line) << '\n';
    }
}

}  // namespace rotationmod
