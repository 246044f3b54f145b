/*
 * Stores, assembles, filters, reorders and labels atom lists, and keeps the bond lists that refer
 * to them by number in step. Deletion takes one route: atoms are marked, by flag or by the
 * undefined type, compact_order moves them behind the kept ones and yields an old-to-new map, the
 * tail is cut, and bonds_select drops or renumbers bonds by the old numbers. Sorting follows the
 * same idea with a permutation. One list private to this code holds a snapshot between save_atoms
 * and restore_atoms. Numbers are 1-based, and 0 in a map means the atom is gone.
 */
#include "core/structure/atom_lists.hpp"

#include <algorithm>

#include "core/crystal/geometry.hpp"
#include "core/numerics/sort.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/util/arrayutil.hpp"
#include "core/util/textutil.hpp"

namespace atomlist {

namespace {

// A single snapshot shared by all callers: each save replaces the previous one, and it lives until
// free_stored_atoms or the next save.
AtomList atom_store;

int count_of(const AtomList& atoms) { return static_cast<int>(atoms.size()); }

// Blanks at both ends and letter case are ignored, so " c1" and "C1 " count as the same label.
bool same_name(std::string_view a, std::string_view b) {
    return textutil::equal_ignore_case(textutil::trim_both(a), textutil::trim_both(b));
}

// Kept atoms first, then the removed ones, each in list order; returns the
// old 1-based numbers of the removed atoms and fills the map.
std::vector<int> compact_order(AtomList& atoms, const std::vector<bool>& removed, std::vector<int>* map) {
    // With four atoms and the second removed, the new order is 1, 3, 4, 2, the map is {1, 0, 2, 3}
    // and the returned list is {2}.
    const int n = count_of(atoms);
    AtomList order;
    order.reserve(atoms.size());
    std::vector<int> gone;
    std::vector<int> numbers(static_cast<std::size_t>(n), 0);
    int next = 0;
    for (int i = 0; i < n; ++i)
        if (!removed[std::size_t(i)]) {
            order.push_back(atoms[std::size_t(i)]);
            numbers[std::size_t(i)] = ++next;
        }
    for (int i = 0; i < n; ++i)
        if (removed[std::size_t(i)]) {
            order.push_back(atoms[std::size_t(i)]);
            gone.push_back(i + 1);
        }
    // The list keeps its full length, with the removed atoms at the tail. Cutting them off is left
    // to the caller, who may also keep them.
    atoms = std::move(order);
    if (map) *map = numbers;
    return gone;
}

}  // namespace

// ------------------------------------------------------------ STORAGE
void atoms_resize(AtomList& atoms, int n, bool keep) { arrayutil::resize_keep(atoms, n, keep); }

void atoms_alloc(AtomList& atoms, int n) { arrayutil::alloc_fill(atoms, n); }

void atoms_assign(AtomList& destination, const AtomList& source) {
    // An empty source releases the destination through free_atoms instead of being copied.
    if (source.empty()) {
        free_atoms(destination);
        return;
    }
    destination = source;
}

void atom_array_push(AtomList& atoms, const ATOM_TYPE& atom) { atoms.push_back(atom); }

void free_atoms(AtomList& atoms) { arrayutil::free_array(atoms); }

void free_stored_atoms() { free_atoms(atom_store); }

namespace {
bool select_range(int n, std::optional<int> first, std::optional<int> last, int& lo, int& hi) {
    // Bounds are not clamped: one end outside 1..n rejects the whole range, and the callers then
    // change nothing. For n = 10, first = 4 alone selects 4 to 10, while last = 11 selects
    // nothing.
    if (n == 0) return false;
    lo = first.value_or(1);
    hi = last.value_or(n);
    if (lo < 1 || lo > n || hi < 1 || hi > n || hi < lo) return false;
    return true;
}
}  // namespace

void atoms_set_type_codes(AtomList& atoms, std::span<const int> codes, const ElementList& species,
                          std::optional<int> first, std::optional<int> last) {
    int lo = 0, hi = 0;
    if (!select_range(count_of(atoms), first, last, lo, hi)) return;
    for (int i = lo; i <= hi; ++i) {
        // Codes count from the start of the range, not from atom 1: with first = 4, atom 4 gets
        // codes[0]. A short code list ends the loop and leaves the remaining atoms as they are.
        const std::size_t k = std::size_t(i - lo);
        if (k >= codes.size()) break;
        atom_basic::atom_set_type_code(atoms[std::size_t(i - 1)], codes[k], species);
    }
}

void atoms_set_type_range(AtomList& atoms, int species_number, const ElementList& species,
                          std::optional<int> first, std::optional<int> last) {
    int lo = 0, hi = 0;
    if (!select_range(count_of(atoms), first, last, lo, hi)) return;
    for (int i = lo; i <= hi; ++i) atom_basic::atom_set_type_from_z(atoms[std::size_t(i - 1)], species_number, species);
}

void atoms_set_type_all(AtomList& atoms, const ElementList& species) {
    for (auto& a : atoms) atom_basic::atom_set_type_from_element(a, species);
}

// ------------------------------------------------------------ ASSEMBLY
void atoms_from_columns(AtomList& atoms, const std::vector<Vec3>& xyz, const AtomColumns& c) {
    const int n = static_cast<int>(xyz.size());
    atoms_resize(atoms, n);
    for (int i = 0; i < n; ++i) {
        const std::size_t k = std::size_t(i);
        ATOM_TYPE& a = atoms[k];
        atom_basic::atom_set_position(a, xyz[k]);
        // An absent column leaves its field as the resize left it. Columns are indexed without a
        // length test, so each one given needs at least as many entries as xyz.
        if (c.b_iso) a.b_iso = (*c.b_iso)[k];
        if (c.beta) a.beta = (*c.beta)[k];
        if (c.site_fraction) a.doc_factor = (*c.site_fraction)[k];
        if (c.occupancy) a.occupancy = (*c.occupancy)[k];
        if (c.label) a.label = (*c.label)[k].substr(0, atom_basic::kLabelLength);
        if (c.height) a.height = (*c.height)[k];
        // A type code can be resolved only against a species table, so the column is ignored when
        // no species are given.
        if (c.type_code && c.species) atom_basic::atom_set_type_code(a, (*c.type_code)[k], *c.species);
    }
}

void atoms_copy(const AtomList& source, AtomList& destination, const Mat3& m) {
    atoms_alloc(destination, count_of(source));
    std::copy(source.begin(), source.end(), destination.begin());
    atoms_apply_matrix(destination, m);
}

int atoms_append(AtomList& atoms, const AtomList& added, BondList* bonds, const BondList* added_bonds) {
    // The old length is the offset for the added bonds: with 5 atoms present, an added bond 1-2
    // becomes 6-7. Bonds are joined only when both lists are given.
    const int n0 = count_of(atoms);
    atoms.insert(atoms.end(), added.begin(), added.end());
    if (bonds && added_bonds)
        for (BOND_TYPE b : *added_bonds) {
            b.atom1 += n0;
            b.atom2 += n0;
            bonds->push_back(b);
        }
    return count_of(atoms);
}

void atoms_append_one(AtomList& atoms, const ATOM_TYPE& atom, BondList* bonds, const BondList* added_bonds) {
    atoms.push_back(atom);
    // No offset is applied here, unlike in atoms_append, so the added bonds must already use the
    // numbers of the extended list.
    if (bonds && added_bonds) bonds->insert(bonds->end(), added_bonds->begin(), added_bonds->end());
}

std::vector<int> join_triple_lists(const std::vector<int>& first, const std::vector<int>& second, int h) {
    // Element 0 of each list holds the number of triples, and the triples follow flat; an empty
    // list counts as zero triples.
    const int c1 = first.empty() ? 0 : first[0];
    const int c2 = second.empty() ? 0 : second[0];
    std::vector<int> out{c1 + c2};
    if (c1 + c2 <= 0) return out;
    for (int t = 0; t < c1; ++t)
        for (int m = 0; m < 3; ++m) out.push_back(first[std::size_t(1 + 3 * t + m)]);
    // Only the first two members of a triple from the second list are shifted by h; the third is
    // copied. With h = 4, {1, 1,2,1} and {1, 1,3,2} join to {2, 1,2,1, 5,7,2}.
    for (int t = 0; t < c2; ++t)
        for (int m = 0; m < 3; ++m) out.push_back(second[std::size_t(1 + 3 * t + m)] + (m < 2 ? h : 0));
    return out;
}

void bonds_to_groups(int n, const BondList& bonds, std::vector<arrayutil::CONTAINER_TYPE>& groups) {
    arrayutil::container_array_init(groups, n);
    // Each bond is entered at both of its ends, so the group of an atom lists all its partners
    // whichever way the bond was stored.
    for (const auto& b : bonds) {
        if (b.atom1 >= 1 && b.atom1 <= n) arrayutil::container_push(groups[std::size_t(b.atom1 - 1)], b.atom2);
        if (b.atom2 >= 1 && b.atom2 <= n) arrayutil::container_push(groups[std::size_t(b.atom2 - 1)], b.atom1);
    }
}

void bonds_select(BondList& bonds, const std::vector<int>& removed, bool renumber) {
    auto is_removed = [&](int a) { return std::find(removed.begin(), removed.end(), a) != removed.end(); };
    // The new number of a kept atom is its old one less the removed numbers below it: with 2 and 5
    // removed, atom 6 becomes 4. Each number may stand in removed only once, since a repeat would
    // be counted again.
    auto below = [&](int a) {
        return static_cast<int>(std::count_if(removed.begin(), removed.end(), [a](int r) { return r < a; }));
    };
    BondList kept;
    for (BOND_TYPE b : bonds) {
        if (is_removed(b.atom1) || is_removed(b.atom2)) continue;
        if (renumber) {
            b.atom1 -= below(b.atom1);
            b.atom2 -= below(b.atom2);
        }
        kept.push_back(b);
    }
    bonds = std::move(kept);
}

void torsions_from_bonds(const BondList& bonds, const AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                         TorsionList& torsions) {
    // With no bonds the function returns before the clear further down, so torsions keeps its
    // former contents.
    if (bonds.empty()) return;
    AtomList work = atoms;
    // The angles are computed on a Cartesian work copy; the caller's atoms stay fractional.
    atoms_apply_matrix(work, unit_cell::cell_orth_matrix(cell));
    std::vector<arrayutil::CONTAINER_TYPE> groups;
    bonds_to_groups(count_of(work), bonds, groups);
    auto pos = [&](int k) { return atom_basic::atom_position(work[std::size_t(k - 1)]); };
    auto valid = [&](int k) { return k >= 1 && k <= count_of(work); };
    torsions.clear();
    for (const auto& b : bonds) {
        const int j = b.atom1, k = b.atom2;
        if (!valid(j) || !valid(k)) continue;
        const auto& gj = groups[std::size_t(j - 1)];
        const auto& gk = groups[std::size_t(k - 1)];
        // A count of 1 means the atom has no partner but the other end of this bond, so no torsion
        // can be formed about it.
        if (gj.count <= 1 || gk.count <= 1) continue;
        // Each further neighbour of j is paired with each further neighbour of k: three neighbours
        // at j and four at k give 2 times 3, or 6 torsions about this bond.
        for (int p = 0; p < gj.count; ++p) {
            const int i = gj.items[std::size_t(p)];
            if (i == k) continue;
            for (int q = 0; q < gk.count; ++q) {
                const int l = gk.items[std::size_t(q)];
                if (l == j) continue;
                torsions.push_back({i, j, k, l, geometry::torsion_angle(pos(i), pos(j), pos(k), pos(l))});
            }
        }
    }
}

// ------------------------------------------------------------ DELETION AND THE ATOM STORE
void delete_marked_atoms(AtomList& atoms, const std::vector<int>& marks, int value, BondList* bonds,
                         std::vector<int>* map) {
    const int n = count_of(atoms);
    std::vector<bool> removed(static_cast<std::size_t>(n), false);
    int m = 0;
    // Atoms beyond the end of a short marks list count as unmarked and are kept.
    for (int i = 0; i < n && i < static_cast<int>(marks.size()); ++i)
        if (marks[std::size_t(i)] == value) {
            removed[std::size_t(i)] = true;
            ++m;
        }
    // When nothing matches, the map is not written either, so a caller who passes one must be
    // ready to find its old contents.
    if (m == 0) return;
    // The returned old numbers are what the bond list still uses, so bonds_select can run after
    // the atoms have been moved and cut.
    const std::vector<int> gone = compact_order(atoms, removed, map);
    atoms_resize(atoms, n - m);
    if (bonds) bonds_select(*bonds, gone, true);
}

void save_atoms(const AtomList& atoms) {
    atoms_resize(atom_store, count_of(atoms));
    std::copy(atoms.begin(), atoms.end(), atom_store.begin());
}

void restore_atoms(AtomList& atoms, int& count) {
    // Without a snapshot, both atoms and count keep their values. A restore does not empty the
    // store, so it can be repeated.
    if (atom_store.empty()) return;
    count = count_of(atom_store);
    atoms_alloc(atoms, count);
    std::copy(atom_store.begin(), atom_store.end(), atoms.begin());
}

// ------------------------------------------------------------ REMOVAL AND REORDERING
void atoms_drop_undefined(AtomList& atoms, BondList* bonds, std::vector<int>* map, bool keep_size) {
    const int n = count_of(atoms);
    std::vector<bool> removed(static_cast<std::size_t>(n), false);
    int j = 0;
    for (int i = 0; i < n; ++i)
        if (atoms[std::size_t(i)].type_code == atom_basic::kUndefinedType) {
            removed[std::size_t(i)] = true;
            ++j;
        }
    if (j == 0) {
        // When nothing is removed, the map is filled with 1, 2, 3 and so on over the size it
        // already has. A caller who needs the identity must therefore size it to the atom count
        // beforehand, as atoms_remove_listed does.
        if (map)
            for (std::size_t i = 0; i < map->size(); ++i) (*map)[i] = static_cast<int>(i) + 1;
        return;
    }
    const std::vector<int> gone = compact_order(atoms, removed, map);
    // With keep_size the undefined atoms remain at the tail, while the map and the bonds already
    // use the compacted numbers.
    if (!keep_size) atoms_resize(atoms, n - j);
    if (bonds) bonds_select(*bonds, gone, true);
}

void atoms_remove_listed(AtomList& atoms, BondList* bonds, const std::vector<int>& list, std::vector<int>* map,
                         bool keep_only) {
    const int n = count_of(atoms);
    std::vector<bool> listed(static_cast<std::size_t>(n), false);
    for (int k : list)
        if (k >= 1 && k <= n) listed[std::size_t(k - 1)] = true;
    for (int i = 0; i < n; ++i)
        if (listed[std::size_t(i)] != keep_only) atom_basic::atom_set_undefined(atoms[std::size_t(i)]);
    if (map) map->assign(static_cast<std::size_t>(n), 0);
    atoms_drop_undefined(atoms, bonds, map, false);
}

void atoms_drop_elementless(AtomList& atoms, BondList* bonds) {
    if (atoms.empty()) return;
    std::vector<int> marks;
    marks.reserve(atoms.size());
    for (const auto& a : atoms) marks.push_back(a.element_index);
    // The element indices themselves serve as marks, so the value 0 selects exactly the atoms
    // whose index is 0.
    delete_marked_atoms(atoms, marks, 0, bonds, nullptr);
}

void atoms_remove_linked(AtomList& a, AtomList& b, BondList& bonds_a, BondList& bonds_b,
                         const std::vector<int>& list, std::vector<int>& map) {
    const int na = count_of(a), nb = count_of(b);
    // Parents in a are collected in a pass of their own, before any atom of b is marked, so
    // reading the links does not depend on what marking leaves in a record.
    std::vector<int> parents;
    for (int k : list) {
        if (k < 1 || k > nb) continue;
        const int p = b[std::size_t(k - 1)].source_atom;
        if (p < 1 || p > na) continue;
        atom_basic::atom_set_undefined(a[std::size_t(p - 1)]);
        parents.push_back(p);
    }
    for (int k : list)
        if (k >= 1 && k <= nb) atom_basic::atom_set_undefined(b[std::size_t(k - 1)]);
    // Atoms of b that were not listed go too when they share a removed parent.
    for (auto& atom : b)
        if (std::find(parents.begin(), parents.end(), atom.source_atom) != parents.end())
            atom_basic::atom_set_undefined(atom);
    std::vector<int> map_a(static_cast<std::size_t>(na), 0);
    atoms_drop_undefined(a, &bonds_a, &map_a, false);
    // Links are moved to the new numbering of a. With three atoms and the first removed, map_a is
    // {0, 1, 2}, so a link to 3 becomes 2; a link to a removed or nonexistent parent becomes 0.
    for (auto& atom : b)
        if (atom.source_atom >= 1 && atom.source_atom <= na) atom.source_atom = map_a[std::size_t(atom.source_atom - 1)];
        else atom.source_atom = 0;
    map.assign(static_cast<std::size_t>(nb), 0);
    atoms_drop_undefined(b, &bonds_b, &map, false);
}

void atoms_sort_by_element(AtomList& atoms, BondList* bonds, const unit_cell::CELL_TYPE& cell,
                           std::vector<int>* permutation) {
    const int n = count_of(atoms);
    if (n == 0) return;
    std::vector<int> keys(static_cast<std::size_t>(n)), index(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const ATOM_TYPE& a = atoms[std::size_t(i)];
        const atom_basic::AtomLabelParts parts = atom_basic::split_atom_label(a.label);
        const int number = parts.status == 0 ? parts.number : 0;
        // The key puts the element first and the label number second. Element number 6 gives 5999
        // for label number 1 and 5998 for 2, so after the reversal below higher elements lead and
        // lower label numbers come first. This grouping needs label numbers below 1000. A label
        // that cannot be split counts as 0.
        keys[std::size_t(i)] = atom_basic::atom_element_number(a) * 1000 - number;
    }
    numutil::indexx_i4b(keys, index);
    std::reverse(index.begin(), index.end());
    AtomList order;
    order.reserve(atoms.size());
    for (int k : index) order.push_back(atoms[std::size_t(k)]);
    atoms = std::move(order);
    // new_number[old - 1] = new 1-based number
    std::vector<int> new_number(static_cast<std::size_t>(n));
    // Inverts the index: for index {2, 0, 1}, old atom 3 becomes 1, old 1 becomes 2 and old 2
    // becomes 3, so new_number is {2, 3, 1}.
    for (int k = 0; k < n; ++k) new_number[std::size_t(index[std::size_t(k)])] = k + 1;
    if (bonds && !bonds->empty()) {
        const Mat3 m = unit_cell::cell_orth_matrix(cell);
        for (auto& bd : *bonds) {
            // A bond with an end outside the list has no new number and is left unchanged.
            if (bd.atom1 < 1 || bd.atom1 > n || bd.atom2 < 1 || bd.atom2 > n) continue;
            bd.atom1 = new_number[std::size_t(bd.atom1 - 1)];
            bd.atom2 = new_number[std::size_t(bd.atom2 - 1)];
            // The ends are looked up by their new numbers because atoms is already in sorted order
            // here.
            const ATOM_TYPE& p = atoms[std::size_t(bd.atom1 - 1)];
            const ATOM_TYPE& q = atoms[std::size_t(bd.atom2 - 1)];
            bd.length = geometry::dist_cartesian(unit_cell::mat_vec(m, atom_basic::atom_position(p)),
                                                 unit_cell::mat_vec(m, atom_basic::atom_position(q)));
        }
    }
    if (permutation) *permutation = new_number;
}

// ------------------------------------------------------------ LABELS
namespace {
std::string species_symbol(const ElementList& species, int k) {
    // A number outside the table gets the placeholder name Q, which relabelling also gives to
    // atoms counted under species 0.
    if (k < 1 || k > static_cast<int>(species.size())) return "Q";
    return std::string(textutil::trim_both(species[std::size_t(k - 1)].symbol));
}
int species_of(const ATOM_TYPE& a, int nspecies) {
    const int k = atom_basic::atom_z(a);
    return k > nspecies ? 0 : k;
}
}  // namespace

void atoms_relabel_by_species(AtomList& atoms, const ElementList& species, const std::vector<int>* list) {
    const int n = count_of(atoms);
    const int ns = static_cast<int>(species.size());
    std::vector<int> targets;
    if (list) {
        for (int k : *list)
            if (k >= 1 && k <= n) targets.push_back(k);
    } else {
        for (int k = 1; k <= n; ++k) targets.push_back(k);
    }
    if (targets.empty()) return;
    // Slot 0 counts the Q labels and slot k those of species k. For the whole list the numbers
    // start from 1; with a list they continue after the highest number on an unlisted atom.
    std::vector<int> counter(static_cast<std::size_t>(ns + 1), 0);
    if (list) {
        std::vector<bool> listed(static_cast<std::size_t>(n), false);
        for (int k : targets) listed[std::size_t(k - 1)] = true;
        int nmax = 0;
        // Only species up to the highest one among the targets can receive new labels, so symbols
        // beyond it need not be compared.
        for (int k : targets) nmax = std::max(nmax, species_of(atoms[std::size_t(k - 1)], ns));
        for (int i = 0; i < n; ++i) {
            if (listed[std::size_t(i)]) continue;
            const atom_basic::AtomLabelParts parts = atom_basic::split_atom_label(atoms[std::size_t(i)].label);
            if (parts.status != 0) continue;
            if (same_name(parts.name, "Q")) {
                counter[0] = std::max(counter[0], parts.number);
                continue;
            }
            for (int k = 1; k <= nmax; ++k)
                if (same_name(parts.name, species_symbol(species, k))) {
                    // An unlisted C7 raises the counter of C to 7, so the next carbon relabelled
                    // becomes C8. Gaps below the maximum are not filled.
                    counter[std::size_t(k)] = std::max(counter[std::size_t(k)], parts.number);
                    break;
                }
        }
    }
    for (int k : targets) {
        ATOM_TYPE& a = atoms[std::size_t(k - 1)];
        const int s = species_of(a, ns);
        ++counter[std::size_t(s)];
        const std::string name = s == 0 ? "Q" : species_symbol(species, s);
        // The finished label is cut to kLabelLength, which can take digits off its end when name
        // and number together are longer.
        a.label = (name + std::to_string(counter[std::size_t(s)])).substr(0, atom_basic::kLabelLength);
    }
}

std::vector<int> atoms_relabel_numbered(AtomList& atoms, const std::vector<int>& list, std::string_view prefix,
                                        int first) {
    const int n = count_of(atoms);
    std::vector<bool> listed(static_cast<std::size_t>(n), false);
    for (int k : list)
        if (k >= 1 && k <= n) listed[std::size_t(k - 1)] = true;
    const std::string pre(textutil::trim_both(prefix));
    std::vector<int> collisions;
    int e = first;
    for (int k : list) {
        if (k < 1 || k > n) {
            // The number advances for a skipped entry too, so a label number is always first plus
            // the position in the list: for ten atoms, list {4, 99, 2} and first = 1, atom 4 gets
            // 1 and atom 2 gets 3.
            ++e;
            continue;
        }
        ATOM_TYPE& a = atoms[std::size_t(k - 1)];
        // An atom without a positive element number keeps its label but still uses up its number.
        if (atom_basic::atom_element_number(a) > 0) {
            const std::string name =
                pre.empty() ? std::string(textutil::trim_both(atom_basic::atom_element_symbol(a))) : pre;
            a.label = (name + std::to_string(e)).substr(0, atom_basic::kLabelLength);
            // Only unlisted atoms are checked, since listed ones may yet be renamed. A clash does
            // not undo the new label; it reports the atom number once and leaves the decision to
            // the caller.
            for (int i = 0; i < n; ++i)
                if (!listed[std::size_t(i)] && same_name(atoms[std::size_t(i)].label, a.label)) {
                    collisions.push_back(k);
                    break;
                }
        }
        ++e;
    }
    return collisions;
}

}  // namespace atomlist
