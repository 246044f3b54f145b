/*
 * Finds hydrogen bonds and short contacts between the atoms of a structure and their symmetry
 * images, and lists them. A search first grows the bonded surroundings of the structure from
 * symmetry copies of its fragments and builds shortest bond paths over them, so that pairs joined
 * through bonds can be told from contacts. It then tests the images around each atom and appends
 * those in contact behind the structure atoms. If the caller keeps its own model, the records are
 * carried over to the copies of the atoms there. Limits come from shared settings; the path tables
 * must be built before the pair loop and are freed after it.
 */
#include "core/connect/contact_search.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "core/connect/bond_table.hpp"
#include "core/connect/bonds.hpp"
#include "core/connect/hbond_paths.hpp"
#include "core/connect/report.hpp"
#include "core/connect/shortest_paths.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/geometry.hpp"
#include "core/crystal/symcheck.hpp"
#include "core/util/numfmt.hpp"

namespace connect_mod {

// Null by default, in which case print_contacts still searches and fills its lists but writes
// nothing.
std::ostream* contacts_listing = nullptr;

namespace {

using atom_basic::AtomList;
using atom_basic::ATOM_TYPE;
using atom_basic::symop_ref;
using unit_cell::Vec3;

using atom_basic::atom_position;
using atom_basic::atom_set_position;
using spginfom::apply_symop_to_point;

// Operator numbers are 1-based. A number outside the group's list, or a group with no operators,
// gives the identity rotation, so callers need no special case for a structure without symmetry.
spginfom::symmetry_operator operator_of(const spginfom::SPACEG_TYPE& group, int o) {
    spginfom::symmetry_operator op;
    if (group.n_operators > 0 && o >= 1 && o <= group.n_operators) return group.operators[o - 1];
    op.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return op;
}
// At least 1, so that loops over operators run once for a group without any; operator_of then
// supplies the identity for that pass.
int operator_count(const spginfom::SPACEG_TYPE& group) { return std::max(group.n_operators, 1); }

// Converts fractional positions with the cell's orthogonalisation matrix. Order and length stay
// the same, so an atom number found in the copy is valid in the original list too.
AtomList cartesian_copy(const AtomList& atoms, const unit_cell::CELL_TYPE& cell) {
    AtomList c = atoms;
    for (ATOM_TYPE& a : c) atom_set_position(a, unit_cell::mat_vec(cell.orth, atom_position(a)));
    return c;
}

// Unweighted mean in whatever coordinates the list has: it is called with both fractional and
// Cartesian lists. An empty list gives the origin, not a division by zero.
Vec3 centroid(const AtomList& atoms) {
    Vec3 c{};
    if (atoms.empty()) return c;
    for (const ATOM_TYPE& a : atoms)
        for (int i = 0; i < 3; ++i) c[i] += atom_position(a)[i];
    for (float& v : c) v /= static_cast<float>(atoms.size());
    return c;
}

float distance(const Vec3& p, const Vec3& q) { return geometry::dist_cartesian(p, q); }

bool same_ref(const symop_ref& a, const symop_ref& b) { return atom_basic::same_symop_a(a, b); }

// ---- fragments (connected groups of atoms under the bonds) ----------------------
struct Fragment {
    std::vector<int> atoms;  // 1-based structure positions, ascending
};

// Union-find over the bonds. The smaller root always becomes the parent, so a fragment's root is
// its lowest atom, and the final ascending pass yields fragments ordered by lowest atom. With four
// atoms and bonds 2-3 and 1-3 the result is {1,2,3} and {4}; an atom without bonds forms its own
// fragment.
std::vector<Fragment> fragments_of(int n, const BondList& bonds) {
    std::vector<int> parent(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) parent[i] = i;
    // Each step also hangs the node on its grandparent, which shortens the chains for later
    // lookups without changing any root.
    auto find = [&](int i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    // Bonds naming an atom outside 1..n are ignored; without the test they would index past the
    // parent array.
    for (const BOND_TYPE& b : bonds)
        if (b.atom1 >= 1 && b.atom1 <= n && b.atom2 >= 1 && b.atom2 <= n) {
            const int x = find(b.atom1 - 1), y = find(b.atom2 - 1);
            if (x != y) parent[std::max(x, y)] = std::min(x, y);
        }
    std::vector<Fragment> out;
    std::vector<int> index(static_cast<std::size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        const int r = find(i);
        if (index[r] < 0) {
            index[r] = static_cast<int>(out.size());
            out.emplace_back();
        }
        out[index[r]].atoms.push_back(i + 1);
    }
    return out;
}

// Returns a 0-based fragment index, or -1 when no fragment holds the atom; callers must test for
// -1 before they index with it.
int fragment_of_atom(const std::vector<Fragment>& fragments, int atom) {
    for (std::size_t f = 0; f < fragments.size(); ++f)
        if (std::find(fragments[f].atoms.begin(), fragments[f].atoms.end(), atom) != fragments[f].atoms.end())
            return static_cast<int>(f);
    return -1;
}

// Bonds with both atoms in the fragment, renumbered to positions within it.
BondList fragment_bonds(const Fragment& f, const BondList& bonds) {
    BondList out;
    for (const BOND_TYPE& b : bonds) {
        const auto p = std::find(f.atoms.begin(), f.atoms.end(), b.atom1);
        const auto q = std::find(f.atoms.begin(), f.atoms.end(), b.atom2);
        if (p == f.atoms.end() || q == f.atoms.end()) continue;
        BOND_TYPE r = b;
        // For the fragment {2,5,7} the bond 5-7 becomes 2-3. Everything else in the record, such
        // as its distance, is kept.
        r.atom1 = static_cast<int>(p - f.atoms.begin()) + 1;
        r.atom2 = static_cast<int>(q - f.atoms.begin()) + 1;
        out.push_back(r);
    }
    return out;
}

float element_radius(int z) { return elements::element_get_by_z(z).radius; }

}  // namespace

// Tries up to three distance windows of the bond table in turn; a later one is looked up only if
// the one before has a positive maximum. The radius test is reached whenever no window matched,
// also for pairs that have table entries. It accepts 0.82 to 1.18 times the sum of the radii, ends
// excluded: for a sum of 1.5 that is 1.23 < d < 1.77.
bool table_bonded_pair(int zi, int zj, float d, bool radius_fallback) {
    const float max1 = bond_table_max(1, zi, zj);
    if (max1 > 0.0f) {
        if (bond_table_min(1, zi, zj) <= d && d <= max1) return true;
        const float max2 = bond_table_max(2, zi, zj);
        if (max2 > 0.0f) {
            if (bond_table_min(2, zi, zj) <= d && d <= max2) return true;
            const float max3 = bond_table_max(3, zi, zj);
            if (max3 > 0.0f && bond_table_min(3, zi, zj) <= d && d <= max3) return true;
        }
    }
    if (radius_fallback) {
        const float s = element_radius(zi) + element_radius(zj);
        return 0.82f * s < d && d < 1.18f * s;
    }
    return false;
}

namespace {

// Keeps the listed atoms (1-based, in list order of the atoms) of a copy:
// the map gives the new position of every old one (0 removed).
std::vector<int> keep_atoms(AtomList& atoms, BondList& own, const std::vector<bool>& keep) {
    // The flags must cover every atom of the list. With flags yes, no, yes the map is {1,0,2}:
    // since new numbers start at 1, 0 is free to mean removed. The bonds are renumbered through
    // the same map, and one that has lost either end is dropped.
    std::vector<int> map(atoms.size(), 0);
    AtomList kept;
    for (std::size_t k = 0; k < atoms.size(); ++k)
        if (keep[k]) {
            kept.push_back(atoms[k]);
            map[k] = static_cast<int>(kept.size());
        }
    atoms = std::move(kept);
    BondList bonds;
    for (BOND_TYPE b : own) {
        if (b.atom1 < 1 || b.atom2 < 1 || b.atom1 > static_cast<int>(map.size()) || b.atom2 > static_cast<int>(map.size()))
            continue;
        if (!map[b.atom1 - 1] || !map[b.atom2 - 1]) continue;
        b.atom1 = map[b.atom1 - 1];
        b.atom2 = map[b.atom2 - 1];
        bonds.push_back(b);
    }
    own = std::move(bonds);
    return map;
}

// Records whose first atom was removed are dropped, the others renumbered.
void renumber_first(BondList& list, const std::vector<int>& map, bool unique_pairs = false) {
    // Only atom1 counts within the copy that was thinned out; atom2 refers to the other list and
    // must stay as it is. With unique_pairs, a record whose renumbered pair is already in the
    // output is skipped.
    BondList out;
    for (BOND_TYPE b : list) {
        if (b.atom1 < 1 || b.atom1 > static_cast<int>(map.size()) || !map[b.atom1 - 1]) continue;
        b.atom1 = map[b.atom1 - 1];
        if (unique_pairs && std::any_of(out.begin(), out.end(), [&](const BOND_TYPE& o) {
                return o.atom1 == b.atom1 && o.atom2 == b.atom2;
            }))
            continue;
        out.push_back(b);
    }
    list = std::move(out);
}

}  // namespace

// Tests each atom of the first list against each of the second by distance, so both must be
// Cartesian. In the records atom1 counts in the first list and atom2 in the second, both from 1;
// callers add offsets when the lists are parts of a larger one. Atoms whose element number is 0
// take no part, and earlier contents of the bond list are lost.
void group_atoms_by_bonds(const AtomList& a, const AtomList& b, BondList& bonds, bool radius_fallback) {
    bonds.clear();
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int zi = atom_basic::atom_element_number(a[i]);
        if (zi == 0) continue;
        for (std::size_t j = 0; j < b.size(); ++j) {
            const int zj = atom_basic::atom_element_number(b[j]);
            if (zj == 0) continue;
            const float d = distance(atom_position(a[i]), atom_position(b[j]));
            if (table_bonded_pair(zi, zj, d, radius_fallback))
                bonds.push_back(BOND_TYPE{static_cast<int>(i) + 1, static_cast<int>(j) + 1, d, 0.3f, 1});
        }
    }
}

// Grows the cluster by whole fragments: for each fragment, operator and nearby lattice shift it
// makes an image and keeps it if it bonds to, or has a wanted contact with, the starting atoms.
// Images are tested against the starting atoms only, so the surroundings grow by one shell and not
// by chains of images. Bonds between two added images are found in a separate pass at the end.
void build_molecular_environment(const AtomList& atoms, AtomList& cluster, const BondList& bonds,
                                 BondList& cluster_bonds, const unit_cell::CELL_TYPE& cell,
                                 const spginfom::SPACEG_TYPE& group, const EnvironmentOptions& o) {
    // Contacts are collected only if they are both requested and given a list; from here on a null
    // pointer means not wanted.
    BondList* hb_out = o.search_hbonds ? o.hbonds : nullptr;
    BondList* sc_out = o.search_contacts ? o.contacts : nullptr;
    if (atoms.empty()) {
        cluster.clear();
        cluster_bonds.clear();
        if (o.hbonds) o.hbonds->clear();
        if (o.contacts) o.contacts->clear();
        return;
    }
    const unit_cell::Mat3 metric = cell.metric;
    const int n = static_cast<int>(atoms.size());
    // Above 0, k is the single atom whose surroundings are built; 0 means the whole starting
    // cluster is the centre. A centre atom out of range also falls back to 0.
    const int k = (o.centre[0] == 2 && o.centre[1] >= 1 && o.centre[1] <= n) ? o.centre[1] : 0;
    if (o.reset) {
        if (hb_out) hb_out->clear();
        if (sc_out) sc_out->clear();
    }
    const std::vector<Fragment> fragments = fragments_of(n, bonds);
    // Fragments without carbon are treated differently below: only their atoms that bond to the
    // cluster are added, while a fragment with carbon is added as a whole.
    std::vector<bool> carbon_free(fragments.size(), true);
    for (std::size_t f = 0; f < fragments.size(); ++f)
        for (int a : fragments[f].atoms)
            if (atom_basic::atom_element_number(atoms[a - 1]) == 6) carbon_free[f] = false;
    if (!o.use_current) {
        // The source atom ties each cluster atom to its structure atom. The later tests for
        // present or coinciding images rely on it, so a cluster that is kept from before must
        // already have it set.
        cluster = atoms;
        for (int i = 0; i < n; ++i) cluster[i].source_atom = i + 1;
        cluster_bonds = bonds;
    }
    // The starting atoms are fixed here. The Cartesian copy is not extended while images are
    // added, which keeps every image test against the same set.
    const int n0 = static_cast<int>(cluster.size());
    AtomList c = cartesian_copy(cluster, cell);
    Vec3 p{};
    float r_centre = 0.0f;
    if (k > 0 && k <= n0) {
        p = atom_position(c[k - 1]);
    } else {
        // Without a centre atom the reference point is the centroid, and r_centre is the radius of
        // the sphere around it that holds the whole starting cluster. For a centre atom the radius
        // stays 0.
        p = centroid(c);
        for (const ATOM_TYPE& a : c) r_centre = std::max(r_centre, distance(atom_position(a), p));
    }
    HydrogenLists h_start;
    contact_hydrogen_lists(h_start, cluster, n0, cluster_bonds);
    // Largest distance of an atom from its fragment's centroid. Symmetry operations keep
    // distances, so one value per fragment serves for all of its images.
    std::vector<float> radius(fragments.size(), 0.0f);
    for (std::size_t f = 0; f < fragments.size(); ++f) {
        AtomList part;
        for (int a : fragments[f].atoms) part.push_back(atoms[a - 1]);
        part = cartesian_copy(part, cell);
        const Vec3 m = centroid(part);
        for (const ATOM_TYPE& a : part) radius[f] = std::max(radius[f], distance(atom_position(a), m));
    }
    // Same reference point as p but in fractional coordinates, as needed for choosing whole-cell
    // shifts.
    const Vec3 c0 = k > 0 && k <= n0 ? atom_position(cluster[k - 1]) : centroid(cluster);
    std::vector<int> block_end{n0};
    for (std::size_t f = 0; f < fragments.size(); ++f) {
        const Fragment& frag = fragments[f];
        const BondList own_bonds = fragment_bonds(frag, bonds);
        HydrogenLists h_frag;
        if (contact_settings.hbond_needs_hydrogen != 1) {
            uniform_hydrogen_lists(h_frag, static_cast<int>(frag.atoms.size()));
        } else {
            // The lists are looked up by structure atom number, so the starting cluster has to
            // begin with the structure atoms in their order. Atoms beyond the end get an empty
            // list.
            for (int a : frag.atoms)
                h_frag.push_back(a <= static_cast<int>(h_start.size()) ? h_start[a - 1] : arrayutil::CONTAINER_TYPE{});
        }
        for (int op_number = 1; op_number <= operator_count(group); ++op_number) {
            const spginfom::symmetry_operator op = operator_of(group, op_number);
            AtomList e;
            for (int a : frag.atoms) {
                ATOM_TYPE x = atoms[a - 1];
                atom_set_position(x, apply_symop_to_point(atom_position(x), op));
                e.push_back(x);
            }
            const Vec3 ce = centroid(e);
            std::array<int, 3> t0{};
            // Whole-cell shift that brings the image's centroid nearest to the reference along
            // each axis. With c0 at 0.9 and ce at -0.3 the difference 1.2 rounds to 1, which puts
            // the image at 0.7. The loops below then try this shift and its neighbours, 27 in all.
            for (int i = 0; i < 3; ++i) t0[i] = static_cast<int>(std::lround(c0[i] - ce[i]));
            for (int ta = -1; ta <= 1; ++ta)
                for (int tb = -1; tb <= 1; ++tb)
                    for (int tc = -1; tc <= 1; ++tc) {
                        symop_ref s;
                        s.op_number = op_number;
                        s.lattice_shift = {t0[0] + ta, t0[1] + tb, t0[2] + tc};
                        if (same_ref(s, symop_ref{})) continue;
                        // A cluster kept from an earlier call may already hold this image: same
                        // symmetry reference and a source atom from this fragment. This check is
                        // made only when there is no centre atom.
                        if (k == 0) {
                            bool present = false;
                            for (int j = 0; j < n0 && !present; ++j)
                                present = same_ref(cluster[j].symop, s) &&
                                          std::find(frag.atoms.begin(), frag.atoms.end(), cluster[j].source_atom) !=
                                              frag.atoms.end();
                            if (present) continue;
                        }
                        AtomList x = e;
                        for (ATOM_TYPE& a : x)
                            atom_set_position(
                                a, {a.x + s.lattice_shift[0], a.y + s.lattice_shift[1], a.z + s.lattice_shift[2]});
                        const AtomList xc = cartesian_copy(x, cell);
                        // Cheap rejection before the atom-by-atom tests. By the triangle
                        // inequality an atom pair closer than 4.0 cannot occur once the centroids
                        // are further apart than 4.0 plus both radii; with radii 3 and 5 the limit
                        // is 12.
                        if (distance(centroid(xc), p) > 4.0f + radius[f] + r_centre) continue;
                        BondList b;
                        group_atoms_by_bonds(xc, c, b, o.radius_fallback);
                        if (k > 0) {
                            // With a centre atom, a carbon-free image must bond to that atom, and
                            // its other bonds are dropped. An image with carbon is rejected if it
                            // has bonds but none to the centre; if it has no bonds it goes on,
                            // since a contact may still admit it.
                            if (carbon_free[f]) {
                                std::erase_if(b, [&](const BOND_TYPE& r) { return r.atom2 != k; });
                                if (b.empty()) continue;
                            } else if (!b.empty() &&
                                       std::none_of(b.begin(), b.end(), [&](const BOND_TYPE& r) { return r.atom2 == k; })) {
                                continue;
                            }
                        }
                        BondList hb, sc;
                        if (hb_out || sc_out)
                            contact_candidates(xc, c, h_frag, h_start, &hb, hb_out != nullptr, &sc, sc_out != nullptr);
                        if (b.empty() && hb.empty() && sc.empty()) continue;
                        // The source atoms must be set before the image is thinned out below,
                        // because until then position a in the image matches position a in the
                        // fragment.
                        for (std::size_t a = 0; a < x.size(); ++a) {
                            x[a].source_atom = frag.atoms[a];
                            x[a].symop = s;
                        }
                        BondList own = own_bonds;
                        // Cuts a carbon-free image down to its bonding atoms. Its inner bonds and
                        // the three record lists are renumbered to match, and contacts that start
                        // from a removed atom go with it.
                        if (carbon_free[f] && !b.empty()) {
                            std::vector<bool> keep(x.size(), false);
                            for (const BOND_TYPE& r : b) keep[r.atom1 - 1] = true;
                            const std::vector<int> map = keep_atoms(x, own, keep);
                            renumber_first(b, map, true);
                            renumber_first(hb, map);
                            renumber_first(sc, map);
                        }
                        std::vector<bool> keep(x.size(), true);
                        int coinciding = 0;
                        // Looks for atoms that fall on a copy of the same structure atom already
                        // in the cluster, as happens when an atom lies on a symmetry element. The
                        // squared distance is taken through the metric tensor from fractional
                        // differences; the limit 0.36 corresponds to a distance of 0.6. Images
                        // added earlier are compared as well, not just the starting atoms.
                        for (std::size_t a = 0; a < x.size(); ++a)
                            for (const ATOM_TYPE& y : cluster) {
                                if (y.source_atom != x[a].source_atom) continue;
                                const Vec3 dlt{x[a].x - y.x, x[a].y - y.y, x[a].z - y.z};
                                const Vec3 gd = unit_cell::mat_vec(metric, dlt);
                                if (dlt[0] * gd[0] + dlt[1] * gd[1] + dlt[2] * gd[2] < 0.36f) {
                                    keep[a] = false;
                                    ++coinciding;
                                    break;
                                }
                            }
                        if (coinciding == static_cast<int>(x.size())) continue;
                        // Cluster size before the image is appended. It is the offset that turns
                        // numbers within the image into cluster numbers, so it must be taken
                        // before the atoms are pushed.
                        const int nc = static_cast<int>(cluster.size());
                        if (coinciding == 0) {
                            for (BOND_TYPE& r : b) r.atom1 += nc;
                            for (BOND_TYPE& r : hb) r.atom1 += nc;
                            for (BOND_TYPE& r : sc) r.atom1 += nc;
                            if (hb_out) hb_out->insert(hb_out->end(), hb.begin(), hb.end());
                            if (sc_out) sc_out->insert(sc_out->end(), sc.begin(), sc.end());
                        } else {
                            // Some atoms are already there, so only the remaining ones are added,
                            // and only if at least one of them bonds to the starting cluster.
                            const std::vector<int> map = keep_atoms(x, own, keep);
                            renumber_first(b, map);
                            for (BOND_TYPE& r : b) r.atom1 += nc;
                            if (b.empty()) continue;
                        }
                        for (const ATOM_TYPE& a : x) cluster.push_back(a);
                        for (BOND_TYPE r : own) {
                            r.atom1 += nc;
                            r.atom2 += nc;
                            cluster_bonds.push_back(r);
                        }
                        cluster_bonds.insert(cluster_bonds.end(), b.begin(), b.end());
                        // Marks the end of the block just added. Block a covers the 0-based range
                        // from block_end[a-1] up to but not including block_end[a]: with ends 10
                        // and 16, atom 3 of that block is cluster atom 13.
                        block_end.push_back(static_cast<int>(cluster.size()));
                    }
        }
    }
    // The first entry of block_end is the end of the starting atoms, hence the minus one. Fewer
    // than two added blocks leave no pair to join.
    const int m = static_cast<int>(block_end.size()) - 1;
    if (m < 2) return;
    // The earlier Cartesian copy holds the starting atoms only, so it is rebuilt to include the
    // added images.
    c = cartesian_copy(cluster, cell);
    for (int a = 1; a <= m; ++a)
        for (int bb = a + 1; bb <= m; ++bb) {
            const int sa = block_end[a - 1], ea = block_end[a], sb = block_end[bb - 1], eb = block_end[bb];
            const AtomList block_a(c.begin() + sa, c.begin() + ea), block_b(c.begin() + sb, c.begin() + eb);
            // A block holds atoms of one fragment only, so any single atom of it, here the first
            // of one block and the last of the other, tells which radius applies.
            const int fa = fragment_of_atom(fragments, cluster[sa].source_atom);
            const int fb = fragment_of_atom(fragments, cluster[eb - 1].source_atom);
            const float ra = fa >= 0 ? radius[fa] : 0.0f, rb = fb >= 0 ? radius[fb] : 0.0f;
            const float d = distance(centroid(block_a), centroid(block_b));
            if (d < 1.0f || d > ra + 4.0f + rb) continue;
            BondList between;
            group_atoms_by_bonds(block_a, block_b, between, o.radius_fallback);
            for (BOND_TYPE r : between) {
                // The records count within each block; adding the 0-based starts gives cluster
                // numbers.
                r.atom1 += sa;
                r.atom2 += sb;
                cluster_bonds.push_back(r);
            }
        }
}

// ---- contact search -----------------------------------------------------------------
namespace {

// Matches the pair in either order of its atoms.
bool pair_listed(const BondList& list, int i, int j) {
    return std::any_of(list.begin(), list.end(), [&](const BOND_TYPE& b) {
        return (b.atom1 == i && b.atom2 == j) || (b.atom1 == j && b.atom2 == i);
    });
}

// Result of one search. The expanded list starts with the structure atoms in their order, followed
// by the images that take part in a contact. In both record lists atom1 is a structure atom and
// atom2 a position in the expanded list, so the records make sense only together with it.
struct SearchOutput {
    BondList hbonds, contacts;
    AtomList expanded;
    bool found_any() const { return !hbonds.empty() || !contacts.empty(); }
};

// The search proper over the structure (steps shared by both modes).
SearchOutput search_images(const AtomList& atoms, const BondList& bonds, const AtomList& model,
                           const BondList& model_bonds, bool search_hb, bool search_sc,
                           const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group, bool half_pairs) {
    // For each structure atom l and operator, the image of l is placed near each atom kk and the
    // pair is tested, first as a hydrogen bond and then as a short contact. An accepted image is
    // appended to the expanded list once and shared by later records that meet it again.
    SearchOutput out;
    const int n = static_cast<int>(atoms.size());
    const int nm = static_cast<int>(model.size());
    std::vector<int> z(model.size());
    for (int i = 0; i < nm; ++i) z[i] = atom_basic::atom_element_number(model[i]);
    set_donor_acceptor_tables();
    HydrogenLists h;
    if (search_hb) contact_hydrogen_lists(h, model, nm, model_bonds);
    AtomList env;
    BondList env_bonds;
    // The environment is made with default options and serves only to tell whether an image is
    // bonded to the structure. The path tables are built from its bonds, so this call has to come
    // first.
    build_molecular_environment(atoms, env, bonds, env_bonds, cell, group);
    const AtomList cart = cartesian_copy(atoms, cell);
    build_shortest_paths(static_cast<int>(env.size()), env_bonds);
    out.expanded = atoms;
    for (int i = 0; i < n; ++i) out.expanded[i].source_atom = i + 1;
    const arrayutil::CONTAINER_TYPE none;
    // Atoms without a hydrogen list, and all atoms when hydrogen bonds are not searched, get a
    // shared empty list.
    auto hlist = [&](int i) -> const arrayutil::CONTAINER_TYPE& {
        return i >= 1 && i <= static_cast<int>(h.size()) ? h[i - 1] : none;
    };
    auto zof = [&](int i) { return i >= 1 && i <= nm ? z[i - 1] : atom_basic::atom_element_number(atoms[i - 1]); };
    for (int l = 1; l <= n; ++l)
        for (int o = 1; o <= operator_count(group); ++o) {
            ATOM_TYPE e0 = atoms[l - 1];
            atom_set_position(e0, apply_symop_to_point(atom_position(e0), operator_of(group, o)));
            // With half_pairs the partner starts at l, so a pair of structure atoms is visited
            // from one side only. Otherwise both orders are visited.
            for (int kk = half_pairs ? l : 1; kk <= n; ++kk) {
                std::array<int, 3> t0{};
                const Vec3 xk = atom_position(atoms[kk - 1]);
                // Shift that brings the image nearest to atom kk along each axis. For xk at 0.1
                // and the image at 0.9 the difference -0.8 rounds to -1, giving -0.1. The
                // neighbouring shifts are tried too, since more than one image can be in reach.
                for (int i = 0; i < 3; ++i) t0[i] = static_cast<int>(std::lround(xk[i] - atom_position(e0)[i]));
                for (int ta = -1; ta <= 1; ++ta)
                    for (int tb = -1; tb <= 1; ++tb)
                        for (int tc = -1; tc <= 1; ++tc) {
                            symop_ref ref;
                            ref.op_number = o;
                            ref.lattice_shift = {t0[0] + ta, t0[1] + tb, t0[2] + tc};
                            ATOM_TYPE e1 = e0;
                            atom_set_position(e1, {e0.x + ref.lattice_shift[0], e0.y + ref.lattice_shift[1],
                                                   e0.z + ref.lattice_shift[2]});
                            // Only the part behind the structure atoms is searched for the image.
                            // If it is there, n + known is its position in the expanded list, and
                            // a pair already recorded with it is skipped.
                            const int g = static_cast<int>(out.expanded.size());
                            int known = 0;
                            if (g > n) {
                                const int q = find_equivalent_atom(out.expanded, atom_position(e1), l, ref, cell.metric,
                                                                   n + 1, g);
                                known = q > 0 ? q - n : 0;
                            }
                            if (known > 0 && (pair_listed(out.hbonds, kk, n + known) || pair_listed(out.contacts, kk, n + known)))
                                continue;
                            const Vec3 e2 = unit_cell::mat_vec(cell.orth, atom_position(e1));
                            // Position of this image in the environment, or 0 if it is not there.
                            // In the latter case no bond path can be looked up and the pair is not
                            // excluded as bonded.
                            const int v = find_equivalent_atom(env, atom_position(e1), l, ref, cell.metric);
                            // Inside the environment the bond path runs from atom k to this image
                            // itself: the path between k and the image's parent l may be another one.
                            const int path = v > 0 ? path_length(kk, v) : 0;
                            BOND_TYPE r;
                            bool kept = false;
                            BondList* target = nullptr;
                            if (search_hb) {
                                // The image is passed as number g + 1, the place it would take if
                                // appended now. A positive atom1 in the record signals that the
                                // pair qualifies.
                                hbond_candidate(kk, g + 1, atom_position(cart[kk - 1]), e2, zof(kk), zof(l), hlist(kk),
                                                hlist(l), r);
                                if (r.atom1 > 0) {
                                    // Path length 0 stands for no connection. With path rule 1 a
                                    // connected pair counts as the same molecule only up to
                                    // hbond_min_path: if that is 3, a path of 3 excludes the pair
                                    // and a path of 5 does not. With other rules any path excludes
                                    // it.
                                    const bool same_molecule =
                                        v > 0 && (kk >= l || (path != 0 && (contact_settings.hbond_path_rule != 1 ||
                                                                            path <= contact_settings.hbond_min_path)));
                                    if (!same_molecule) {
                                        kept = true;
                                        target = &out.hbonds;
                                    }
                                }
                            }
                            // Reached only if the pair was not kept as a hydrogen bond, so one
                            // test never puts a pair in both lists. Here any bond path rules the
                            // pair out, whatever its length.
                            if (!kept && search_sc) {
                                short_contact_candidate(kk, g + 1, atom_position(cart[kk - 1]), e2, zof(kk), zof(l), r);
                                if (r.atom1 > 0) {
                                    if (!(v > 0 && (path != 0 || kk >= l))) {
                                        kept = true;
                                        target = &out.contacts;
                                    }
                                }
                            }
                            if (!kept) continue;
                            r.kind = 1;
                            // The image already has a place in the list, so the provisional number
                            // g + 1 is replaced and nothing is appended.
                            if (known > 0) {
                                r.atom2 = n + known;
                                target->push_back(r);
                                continue;
                            }
                            // The record names position g + 1, so exactly this image must be
                            // appended before another pair is tested.
                            target->push_back(r);
                            ATOM_TYPE image = atoms[l - 1];
                            atom_set_position(image, atom_position(e1));
                            image.source_atom = l;
                            image.symop = ref;
                            out.expanded.push_back(image);
                        }
            }
        }
    free_shortest_paths();
    return out;
}

// Carries the contacts of the structure's atoms over onto every copy of
// those atoms in the model (model atoms first .. end, whose source_atom
// names the structure atom).
void map_onto_model(const SearchOutput& s, AtomList& model, BondList& hb_out, BondList& sc_out, bool search_hb,
                    bool search_sc, const spginfom::SPACEG_TYPE& group, int first) {
    // Taken before any image is added: appended images can be partners but do not start contacts
    // of their own, and this number later tells old atoms from new ones.
    const int n_model = static_cast<int>(model.size());
    auto map_list = [&](const BondList& work, BondList& out) {
        for (const BOND_TYPE& r : work) {
            const ATOM_TYPE& a = s.expanded[r.atom1 - 1];
            const ATOM_TYPE& b = s.expanded[r.atom2 - 1];
            for (int m = first; m <= n_model; ++m) {
                if (model[m - 1].source_atom != a.source_atom) continue;
                const ATOM_TYPE& mm = model[m - 1];
                ATOM_TYPE x = b;
                // The partner's position is moved by the operator and lattice shift that made this
                // copy, which keeps the geometry of the contact. The reference is composed in the
                // same order, image first and then model copy, so that position and reference
                // agree.
                Vec3 y = apply_symop_to_point(atom_position(x), operator_of(group, mm.symop.op_number));
                for (int i = 0; i < 3; ++i) y[i] += static_cast<float>(mm.symop.lattice_shift[i]);
                atom_set_position(x, y);
                const symop_ref ref = compose_symop_ref(b.symop, mm.symop, group);
                BOND_TYPE rec = r;
                rec.atom1 = m;
                rec.kind = 1;
                int j = 0;
                // The search runs over the growing model, so an image added for one record is
                // found again by the next. Kind 0 marks a partner that was in the model from the
                // start, kind 1 one added here.
                for (int q = 1; q <= static_cast<int>(model.size()); ++q)
                    if (model[q - 1].source_atom == b.source_atom && same_ref(model[q - 1].symop, ref)) {
                        j = q;
                        break;
                    }
                if (j > 0) {
                    rec.atom2 = j;
                    if (j <= n_model) rec.kind = 0;
                } else {
                    x.source_atom = b.source_atom;
                    x.symop = ref;
                    // Appending may move the model's storage, so the reference mm must not be used
                    // after this point.
                    model.push_back(x);
                    rec.atom2 = static_cast<int>(model.size());
                }
                out.push_back(rec);
            }
        }
    };
    if (search_hb) map_list(s.hbonds, hb_out);
    if (search_sc) map_list(s.contacts, sc_out);
}

}  // namespace

// Runs the search on the structure and delivers it in one of two ways. Without keep_model the
// model becomes the structure plus the images found; with it, the contacts are transferred to the
// model atoms from first_model_atom on, which must carry their source atoms and symmetry
// references.
void contacts_search(const AtomList& atoms, AtomList& model, const BondList& bonds, BondList& model_bonds,
                     BondList& short_contacts, BondList& hbonds, bool search_hbonds, bool search_contacts,
                     bool keep_model, const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group,
                     bool half_pairs, int first_model_atom) {
    const int first = std::max(first_model_atom, 1);
    if (!keep_model) {
        model = atoms;
        for (std::size_t i = 0; i < model.size(); ++i) model[i].source_atom = static_cast<int>(i) + 1;
        model_bonds = bonds;
    }
    // Nothing to search. Both lists are emptied here, even one whose search was not requested.
    if (atoms.empty() || (keep_model && model.empty())) {
        short_contacts.clear();
        hbonds.clear();
        return;
    }
    // With the first model atom above 1 the new records follow those there;
    // otherwise a searched list starts empty, also when nothing is found.
    if (first == 1) {
        if (search_hbonds) hbonds.clear();
        if (search_contacts) short_contacts.clear();
    }
    const SearchOutput s =
        search_images(atoms, bonds, model, model_bonds, search_hbonds, search_contacts, cell, group, half_pairs);
    // Without any hit the model stays as set up above, and lists whose search was not requested
    // keep their contents.
    if (!s.found_any()) return;
    if (!keep_model) {
        // The second atoms of these records count in the expanded list, so the model has to be
        // replaced along with them.
        if (search_contacts) short_contacts = s.contacts;
        if (search_hbonds) hbonds = s.hbonds;
        model = s.expanded;
        return;
    }
    map_onto_model(s, model, hbonds, short_contacts, search_hbonds, search_contacts, group, first);
}

void contacts_search_default(const AtomList& atoms, const BondList& bonds, BondList& hbonds,
                             BondList& short_contacts, AtomList& model, BondList& model_bonds, bool keep_model,
                             int mode, bool search_hbonds, bool search_contacts, const unit_cell::CELL_TYPE& cell,
                             const spginfom::SPACEG_TYPE& group, int first_model_atom) {
    // The first model atom is honoured only in mode 2. Otherwise 1 is passed, which makes the
    // searched lists start empty. Pairs are visited from both sides.
    contacts_search(atoms, model, bonds, model_bonds, short_contacts, hbonds, search_hbonds, search_contacts,
                    keep_model, cell, group, false, mode == 2 ? first_model_atom : 1);
}

// Gives the reference of an image after the model's operation is applied on top of it. The image's
// lattice shift is added before the product, because the model's rotation acts on it too; the
// model's own shift is added afterwards.
symop_ref compose_symop_ref(const symop_ref& image, const symop_ref& model, const spginfom::SPACEG_TYPE& group) {
    const spginfom::symmetry_operator oi = operator_of(group, image.op_number);
    const spginfom::symmetry_operator om = operator_of(group, model.op_number);
    spginfom::symmetry_operator shifted = oi;
    for (int i = 0; i < 3; ++i) shifted.translation[i] += static_cast<float>(image.lattice_shift[i]);
    spginfom::symmetry_operator product = spginfom::symop_product_unreduced(om, shifted);
    Vec3 t = product.translation;
    for (int i = 0; i < 3; ++i) t[i] += static_cast<float>(model.lattice_shift[i]);
    // Splits the translation into a part comparable with the group's operators and whole cells. If
    // 1.5 is reduced to 0.5, the remaining 1 becomes the lattice shift.
    for (int i = 0; i < 3; ++i) product.translation[i] = spginfom::reduce_translation(t[i]);
    symop_ref r;
    // Stays 1 for a group without operators, in line with operator_of, which then gives the
    // identity.
    r.op_number = 1;
    for (int o = 1; o <= group.n_operators; ++o)
        if (spginfom::symop_equal(group.operators[o - 1], product)) {
            r.op_number = o;
            break;
        }
    for (int i = 0; i < 3; ++i) r.lattice_shift[i] = static_cast<int>(std::lround(t[i] - product.translation[i]));
    return r;
}

// Returns the 1-based position of the first record of kind 1 whose second atom is n, or 0 if there
// is none. Records of kind 0 are passed over.
int find_contact_to_atom(int n, const BondList& contacts) {
    for (std::size_t k = 0; k < contacts.size(); ++k)
        if (contacts[k].atom2 == n && contacts[k].kind == 1) return static_cast<int>(k) + 1;
    return 0;
}

// Sets kind to 0 where the second atom has a bond in the given list; such records are then no
// longer found by find_contact_to_atom.
void clear_codes_of_bonded_contacts(BondList& contacts, const BondList& bonds) {
    for (BOND_TYPE& r : contacts)
        if (r.kind == 1 && atom_is_bonded(bonds, r.atom2)) r.kind = 0;
}

// ---- listings ----------------------------------------------------------------------------
void print_contacts(const AtomList& atoms, const BondList& bonds, const unit_cell::CELL_TYPE& cell,
                    const spginfom::SPACEG_TYPE& group, BondList& hbonds, BondList& short_contacts, AtomList& model,
                    BondList& model_bonds, bool keep_model, int mode, bool search_hbonds, bool search_contacts,
                    int first_model_atom) {
    if (atoms.empty()) {
        model.clear();
        model_bonds.clear();
        hbonds.clear();
        short_contacts.clear();
        return;
    }
    // The search comes before the test for a listing stream, because callers get the lists and the
    // model in either case.
    contacts_search(atoms, model, bonds, model_bonds, short_contacts, hbonds, search_hbonds, search_contacts,
                    keep_model, cell, group, false, mode == 2 ? first_model_atom : 1);
    if (!contacts_listing) return;
    // The names are collected after the search, when the model includes the appended images that
    // the records refer to.
    std::vector<std::string> names;
    for (const ATOM_TYPE& a : model) names.push_back(a.label);
    if (search_hbonds) {
        *contacts_listing << " Hydrogen bonds\n";
        ReportParts parts;
        parts.bonds = &hbonds;
        write_connectivity_report(names, parts, *contacts_listing);
    }
    if (search_contacts) {
        *contacts_listing << " Short contacts\n";
        ReportParts parts;
        parts.bonds = &short_contacts;
        write_connectivity_report(names, parts, *contacts_listing);
    }
}

std::array<int, 3> print_contact_classes(const AtomList& atoms, const BondList& bonds,
                                         const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group,
                                         float min_overlap, std::ostream& out) {
    // The overlap limit is a shared setting read during the search. It is replaced for this one
    // call and put back straight after, so that other searches keep their own limit.
    const float kept_overlap = contact_settings.contact_min_overlap;
    contact_settings.contact_min_overlap = min_overlap;
    AtomList model;
    BondList model_bonds, contacts, hbonds;
    // Hydrogen bonds are searched as well although only contacts are printed: a pair kept as a
    // hydrogen bond is not tested as a contact and so stays out of the classes.
    contacts_search(atoms, model, bonds, model_bonds, contacts, hbonds, true, true, false, cell, group, true);
    contact_settings.contact_min_overlap = kept_overlap;
    std::array<int, 3> counts{};
    static const char* const kLabels[3] = {"Clash:          ", "Short Contacts: ", "Contacts:       "};
    // The tolerance field of a contact is read as its overlap. Lower limits are inclusive: 0.4
    // falls in class 0, 0.25 in class 1 and 0.1 in class 2.
    auto class_of = [](float overlap) { return overlap >= 0.4f ? 0 : overlap >= 0.2f ? 1 : 2; };
    // One pass per class gives one line per class, with the search order kept within it. The label
    // is written with the first contact, so an empty class leaves no line and its count stays 0.
    for (int c = 0; c < 3; ++c) {
        bool written = false;
        for (const BOND_TYPE& r : contacts) {
            if (class_of(r.tolerance) != c) continue;
            ++counts[c];
            std::string overlap = numfmt::real_text(r.tolerance, 3);
            overlap.erase(std::remove(overlap.begin(), overlap.end(), ' '), overlap.end());
            out << (written ? ", " : kLabels[c]) << atom_basic::atom_label_with_index(model[r.atom1 - 1]) << "-"
                << atom_basic::atom_label_with_index(model[r.atom2 - 1]) << "(" << overlap << ")";
            written = true;
        }
        if (written) out << '\n';
    }
    return counts;
}

}  // namespace connect_mod
