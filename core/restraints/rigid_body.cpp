/*
 * Builds, compares, resizes and prints lists of rigid bodies. Creation from atom numbers passes
 * through a duplicate check before a body is appended, while a plain append makes no such check.
 * Two bodies count as the same by their atoms alone, and the comparisons trust the stored atom
 * count, so it must be kept in step with the atom vector.
 */
#include "core/restraints/rigid_body.hpp"

#include <algorithm>
#include <string>

#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace rigid_body {

namespace {

// Tests one direction only. Together with equal atom counts this means the same set, provided that
// inner names no atom twice; the order does not matter.
bool holds_all(const RIGID_BODY_TYPE& outer, const RIGID_BODY_TYPE& inner) {
    return std::all_of(inner.atoms.begin(), inner.atoms.end(), [&](int a) {
        return std::find(outer.atoms.begin(), outer.atoms.end(), a) != outer.atoms.end();
    });
}

std::string label_of(const atom_basic::AtomList& atoms, int number) {
    if (number < 1 || number > static_cast<int>(atoms.size())) return "?";
    return std::string(textutil::trim_right(atoms[number - 1].label));
}

}  // namespace

void rigid_body_init(RIGID_BODY_TYPE& body, const std::vector<int>& atoms, int n, const std::array<int, 6>& flags,
                     const std::array<float, 3>& shift, const std::array<float, 3>& angle, int centre) {
    body = RIGID_BODY_TYPE{};
    if (n <= 0) return;
    // Limits the copy to the atoms at hand: n = 5 with three atoms gives a body of three, and
    // natoms records that 3.
    const int m = std::min<int>(n, static_cast<int>(atoms.size()));
    body.atoms.assign(atoms.begin(), atoms.begin() + m);
    body.natoms = m;
    body.refine_flags = flags;
    body.shift = shift;
    body.angle = angle;
    body.centre_atom = centre;
}

void make_rigid_body(RigidBodyList& list, const std::vector<int>& atoms, int n, bool translate, bool rotate, float s,
                     float a, int centre) {
    // Stricter than rigid_body_init, which would quietly shorten the body when atoms are missing.
    if (n <= 0 || static_cast<int>(atoms.size()) < n) return;
    std::array<int, 6> flags{};
    // A shift is refined only if it is both requested and has a positive size; translate with s =
    // 0 leaves the three flags at 0. The rotation flags follow the same rule with a.
    if (translate && s > 0.0f) flags[0] = flags[1] = flags[2] = 1;
    if (rotate && a > 0.0f) flags[3] = flags[4] = flags[5] = 1;
    RIGID_BODY_TYPE body;
    rigid_body_init(body, atoms, n, flags, {s, s, s}, {a, a, a}, centre);
    // Flags, sizes and centre are not compared, so asking again for the same atoms with other
    // settings leaves the listed body unchanged.
    if (rigid_body_in_list(list, body)) return;
    rigid_body_append(list, body);
}

int rigid_body_count(const RigidBodyList& list) { return static_cast<int>(list.size()); }

void rigid_bodies_resize(RigidBodyList& list, int n, bool keep) {
    if (n == 0) {
        rigid_bodies_free(list);
        return;
    }
    // A negative n ends up as length 0.
    const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
    if (keep) {
        if (m != list.size()) list.resize(m);
    } else {
        // Without keep the bodies are reset even if the length stays the same, unlike
        // rigid_bodies_set_size, which then does nothing.
        list.assign(m, RIGID_BODY_TYPE{});
    }
}

void rigid_body_append(RigidBodyList& list, const RIGID_BODY_TYPE& body) { list.push_back(body); }

void rigid_bodies_set_size(RigidBodyList& list, int n) {
    if (n < 0 || n == rigid_body_count(list)) return;
    list.assign(static_cast<std::size_t>(n), RIGID_BODY_TYPE{});
}

void rigid_bodies_free(RigidBodyList& list) { RigidBodyList().swap(list); }

void rigid_body_assign(const RIGID_BODY_TYPE& source, RIGID_BODY_TYPE& target) { target = source; }

void rigid_bodies_assign(const RigidBodyList& source, RigidBodyList& target) { target = source; }

// The numbers are added behind what the vector already holds; a caller that wants only this atom's
// bodies must clear it first.
int rigid_bodies_with_atom(const RigidBodyList& list, int atom, std::vector<int>& numbers) {
    int added = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const auto& b = list[k].atoms;
        if (std::find(b.begin(), b.end(), atom) == b.end()) continue;
        numbers.push_back(static_cast<int>(k) + 1);
        ++added;
    }
    return added;
}

bool rigid_body_equal(const RIGID_BODY_TYPE& first, const RIGID_BODY_TYPE& second) {
    if (first.natoms != second.natoms) return false;
    // Two bodies with no atoms are equal, whatever their other fields hold.
    return first.natoms == 0 || holds_all(first, second);
}

bool rigid_body_in_list(const RigidBodyList& list, const RIGID_BODY_TYPE& body) {
    return std::any_of(list.begin(), list.end(), [&](const RIGID_BODY_TYPE& b) {
        return b.natoms == body.natoms && (b.natoms == 0 || holds_all(b, body));
    });
}

void print_rigid_bodies(std::ostream& out, const RigidBodyList& list, const atom_basic::AtomList& atoms) {
    if (list.empty()) return;
    const std::string rule = "  " + std::string(80, '-');
    out << '\n' << rule << '\n' << std::string(15, ' ') << "List of rigid bodies\n\n";
    out << "     n.      Atoms\n" << rule << '\n';
    for (std::size_t k = 0; k < list.size(); ++k) {
        const RIGID_BODY_TYPE& b = list[k];
        std::string labels;
        for (std::size_t i = 0; i < b.atoms.size(); ++i) {
            if (i > 0) labels += ",";
            labels += label_of(atoms, b.atoms[i]);
        }
        if (labels.empty()) labels = " ";
        if (b.centre_atom > 0) labels += label_of(atoms, b.centre_atom);
        out << ' ' << numfmt::edit_i(static_cast<long long>(k) + 1, 5) << std::string(10, ' ') << labels << '\n';
    }
}

}  // namespace rigid_body
