/*
 * Fills atom lists with the positions of ideal coordination polyhedra. Each builder scales its
 * vertices to length d and hands them to one placing routine, which sizes the list, puts the
 * centre first, converts when a cell is given and adds the origin. The tetrahedron, octahedron and
 * square builders start from fresh atoms; the others reuse the list they are given.
 */
#include "core/structure/polyhedra.hpp"

#include <vector>

#include "core/connect/bonds.hpp"
#include "core/structure/atom_lists.hpp"

namespace atomlist {

namespace {

// The centre is left out only when centre_number is given and include_centre is set to false;
// either one alone keeps it.
bool with_centre(const PolyhedronOptions& o) { return !(o.centre_number && o.include_centre && !*o.include_centre); }

// Writes the centre (when wanted) and the vertices, converts with the cell
// and adds the origin.
void place(atom_basic::AtomList& atoms, bool fresh, bool centre, const std::vector<Vec3>& vertices,
           const unit_cell::CELL_TYPE* cell, const std::optional<Vec3>& origin) {
    std::vector<Vec3> p;
    if (centre) p.push_back({0, 0, 0});
    p.insert(p.end(), vertices.begin(), vertices.end());
    if (fresh) atoms.assign(p.size(), atom_basic::ATOM_TYPE{});
    else atoms_alloc(atoms, static_cast<int>(p.size()));
    for (std::size_t k = 0; k < p.size(); ++k) {
        Vec3 r = cell ? unit_cell::mat_vec(cell->deorth, p[k]) : p[k];
        if (origin)
            for (int i = 0; i < 3; ++i) r[std::size_t(i)] += (*origin)[std::size_t(i)];
        atom_basic::atom_set_position(atoms[k], r);
    }
}

}  // namespace

// Counts include the centre. Kinds 2 and 7, with six ligands each, take the default, as does any
// unlisted number.
int polyhedron_atom_count(int kind) {
    switch (kind) {
        case 1: case 3: return 5;
        case 4: case 6: return 9;
        case 5: return 4;
        case 8: return 13;
        default: return 7;
    }
}

void build_tetrahedron(atom_basic::AtomList& atoms, float d, const PolyhedronOptions& o, connect_mod::BondList* bonds) {
    const bool centre = with_centre(o);
    // The three base vertices lie at distance d like the apex, because 0.9428^2 + 0.3333^2 = 1.
    place(atoms, true, centre,
          {{0.94280905f * d, 0, -0.33333334f * d},
           {-0.47140452f * d, 0.8164966f * d, -0.33333334f * d},
           {-0.47140452f * d, -0.8164966f * d, -0.33333334f * d},
           {0, 0, d}},
          o.cell, o.origin);
    if (!bonds) return;
    connect_mod::bonds_alloc(*bonds, 4);
    for (int k = 0; k < 4; ++k) {
        auto& b = (*bonds)[std::size_t(k)];
        // With the centre in the list the bonds run from 1 to 2..5; without it the vertices are
        // 1..4 and atom1 is the caller's number. The fallback 0 is not reached, since leaving the
        // centre out requires that number.
        b.atom1 = centre ? 1 : o.centre_number.value_or(0);
        b.atom2 = centre ? k + 2 : k + 1;
    }
}

void build_octahedron(atom_basic::AtomList& atoms, float d, const PolyhedronOptions& o) {
    place(atoms, true, with_centre(o), {{d, 0, 0}, {0, d, 0}, {0, 0, d}, {-d, 0, 0}, {0, -d, 0}, {0, 0, -d}}, o.cell,
          o.origin);
}

void build_square_planar(atom_basic::AtomList& atoms, float d, const PolyhedronOptions& o) {
    place(atoms, true, with_centre(o), {{d, 0, 0}, {0, d, 0}, {-d, 0, 0}, {0, -d, 0}}, o.cell, o.origin);
}

void build_trigonal_planar(atom_basic::AtomList& atoms, float d, const unit_cell::CELL_TYPE& cell, const Vec3& origin) {
    place(atoms, false, true, {{d, 0, 0}, {-0.5f * d, 0.8660254f * d, 0}, {-0.5f * d, -0.8660254f * d, 0}}, &cell,
          origin);
}

void build_cube(atom_basic::AtomList& atoms, float d, const unit_cell::CELL_TYPE& cell, const Vec3& origin) {
    // The factor is 1/sqrt(3), which gives the corner (c, c, c) the length d.
    const float c = 0.57735026f * d;
    place(atoms, false, true,
          {{c, -c, c}, {c, c, c}, {-c, c, c}, {-c, -c, c}, {c, -c, -c}, {c, c, -c}, {-c, c, -c}, {-c, -c, -c}}, &cell,
          origin);
}

void build_square_antiprism(atom_basic::AtomList& atoms, float d, const unit_cell::CELL_TYPE& cell,
                            const Vec3& origin) {
    // The upper corners are c * sqrt(2) = f from the axis, so the lower square has the same size,
    // turned by 45 degrees.
    const float c = 0.57735026f * d, f = 0.81649655f * d;
    place(atoms, false, true,
          {{c, -c, c}, {c, c, c}, {-c, c, c}, {-c, -c, c}, {f, 0, -c}, {0, f, -c}, {-f, 0, -c}, {0, -f, -c}}, &cell,
          origin);
}

void build_trigonal_prism(atom_basic::AtomList& atoms, float d, const unit_cell::CELL_TYPE& cell, const Vec3& origin) {
    // q is r / 2, and the triangle side r * sqrt(3) equals the height 2h, so the side faces are
    // squares; r^2 + h^2 = d^2.
    const float r = 0.75592893f * d, h = 0.65465367f * d, q = 0.37796447f * d;
    place(atoms, false, true, {{r, 0, h}, {-q, h, h}, {-q, -h, h}, {r, 0, -h}, {-q, h, -h}, {-q, -h, -h}}, &cell,
          origin);
}

void build_icosahedron(atom_basic::AtomList& atoms, float d, const unit_cell::CELL_TYPE& cell, const Vec3& origin) {
    // The ratio a / b is the golden ratio, 1.618, which makes every edge 2b long; a^2 + b^2 = d^2.
    const float a = 0.8506508f * d, b = 0.5257311f * d;
    place(atoms, false, true,
          {{0, a, b}, {0, a, -b}, {0, -a, b}, {0, -a, -b}, {b, 0, a}, {-b, 0, a}, {b, 0, -a}, {-b, 0, -a}, {a, b, 0},
           {a, -b, 0}, {-a, b, 0}, {-a, -b, 0}},
          &cell, origin);
}

}  // namespace atomlist
