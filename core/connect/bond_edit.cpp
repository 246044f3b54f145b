/*
 * Edits bond lists to follow changes in their atom list, and converts between bond lists, pair
 * lists, connection matrices and neighbour lists. Deletion in place takes two steps: doomed bonds
 * first get a marker in atom1 (0, -100 or the negated number), then one call takes out the marked
 * ones or moves them to the end. Between those steps atom1 is no usable atom number. Functions
 * that rebuild a list collect it in a local one and pass it on through bonds_assign. Atoms are
 * matched either by their number or by their reference number, which lets bonds between copies of
 * the same source atoms count as equal.
 */
#include "core/connect/bond_edit.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/connect/bonds.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/geometry.hpp"

namespace connect_mod {

namespace {

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

bool valid(const atom_basic::AtomList& atoms, int n) { return n >= 1 && n <= static_cast<int>(atoms.size()); }

const atom_basic::ATOM_TYPE& atom_at(const atom_basic::AtomList& atoms, int n) {
    return atoms[static_cast<std::size_t>(n - 1)];
}

// An atom number outside the list gives length 0 instead of a failure, so bonds with a missing end
// can still be stored and updated.
float distance(const atom_basic::AtomList& atoms, int i, int j, const Mat3& metric) {
    if (!valid(atoms, i) || !valid(atoms, j)) return 0.0f;
    const auto& a = atom_at(atoms, i);
    const auto& b = atom_at(atoms, j);
    return geometry::dist_metric(atom_basic::atom_position(a), atom_basic::atom_position(b), metric);
}

// 0 stands for an atom number outside the list.
int reference(const atom_basic::AtomList& atoms, int n) { return valid(atoms, n) ? atom_at(atoms, n).source_atom : 0; }

// Gives how far atom a moves down once the removed atoms are gone: with removed {2, 5}, atom 6 has
// two below it and becomes 4. Each entry counts, so `removed` must not name an atom twice.
int below(const std::vector<int>& removed, int a) {
    return static_cast<int>(std::count_if(removed.begin(), removed.end(), [a](int r) { return r < a; }));
}

// The direction of a bond does not matter here. The absolute values let bonds that a caller has
// already marked by negating atom1 still be compared.
bool same_reference_pair(const atom_basic::AtomList& atoms, const BOND_TYPE& x, const BOND_TYPE& y) {
    const int e = reference(atoms, std::abs(x.atom1)), f = reference(atoms, std::abs(x.atom2));
    const int g = reference(atoms, std::abs(y.atom1)), h = reference(atoms, std::abs(y.atom2));
    return (e == g && f == h) || (e == h && f == g);
}

// The stored count is trusted only as far as whole triples exist: 8 elements hold (8 - 1) / 3 = 2
// pairs, even if element 0 says 5. The loops over pairs depend on this to stay inside the vector.
int pairs_in(const PairList& iconn) {
    if (iconn.empty()) return 0;
    return std::clamp(iconn[0], 0, static_cast<int>((iconn.size() - 1) / 3));
}

// The marks are a copy of atom1, so the caller must have written `value` there for each bond that
// is to go.
void remove_marked_by(BondList& bonds, int value) {
    std::vector<int> marks(bonds.size());
    for (std::size_t k = 0; k < bonds.size(); ++k) marks[k] = bonds[k].atom1;
    bonds_remove_by_mark(bonds, marks, value);
}

}  // namespace

// Without `renumber` the remaining bonds keep their atom numbers, which suits a caller whose atom
// list still has its old numbering. With it, removing atom 3 turns bond 2-5 into 2-4. Lengths are
// not touched.
void bonds_drop_atoms(BondList& bonds, const std::vector<int>& removed, bool renumber) {
    BondList kept;
    for (BOND_TYPE b : bonds) {
        if (contains(removed, b.atom1) || contains(removed, b.atom2)) continue;
        if (renumber) {
            b.atom1 -= below(removed, b.atom1);
            b.atom2 -= below(removed, b.atom2);
        }
        kept.push_back(b);
    }
    bonds_assign(bonds, kept);
}

// Element i-1 of `map` is the new number of atom i, and 0 means that the atom is gone. With map
// {2, 0, 1}, bond 1-3 becomes 2-1 and bond 1-2 is removed. An atom beyond the map counts as gone
// too.
void bonds_renumber_by_map(BondList& bonds, const std::vector<int>& map) {
    const int n = static_cast<int>(map.size());
    bool any = false;
    for (BOND_TYPE& b : bonds) {
        const int m1 = (b.atom1 >= 1 && b.atom1 <= n) ? map[static_cast<std::size_t>(b.atom1 - 1)] : 0;
        const int m2 = (b.atom2 >= 1 && b.atom2 <= n) ? map[static_cast<std::size_t>(b.atom2 - 1)] : 0;
        if (m1 != 0 && m2 != 0) {
            b.atom1 = m1;
            b.atom2 = m2;
        } else {
            // Marking one end is enough, since the removal looks at atom1 alone.
            b.atom1 = -100;
            any = true;
        }
    }
    if (any) remove_marked_by(bonds, -100);
}

// The threshold itself does not move: with shift 2 and threshold 5, as after inserting two atoms
// behind atom 5, bond 5-6 becomes 5-8.
void bonds_shift_atoms(BondList& bonds, int shift, int threshold) {
    for (BOND_TYPE& b : bonds) {
        if (b.atom1 > threshold) b.atom1 += shift;
        if (b.atom2 > threshold) b.atom2 += shift;
    }
}

// Removes the bonds with one end in the group and the other on an existing atom outside it. For
// group {1, 2}, bond 2-3 goes while 1-2 and 3-4 stay. A bond from the group to a number outside
// the atom list is kept.
void bonds_cut_group(const atom_basic::AtomList& atoms, BondList& bonds, const std::vector<int>& group) {
    const int n = static_cast<int>(atoms.size());
    auto in_rest = [&](int a) { return a >= 1 && a <= n && !contains(group, a); };
    bool any = false;
    for (BOND_TYPE& b : bonds)
        if ((contains(group, b.atom1) && in_rest(b.atom2)) || (contains(group, b.atom2) && in_rest(b.atom1))) {
            b.atom1 = 0;
            any = true;
        }
    if (any) remove_marked_by(bonds, 0);
}

// Bonds whose atom1 is already 0 are removed along with the listed ones, so a null `numbers` means
// "remove just what the caller has zeroed". All marks are set before anything is removed, hence
// the numbers refer to the list as it was on entry and may repeat or come in any order.
void bonds_delete_listed(BondList& bonds, const std::vector<int>* numbers) {
    std::vector<int> marks(bonds.size());
    for (std::size_t k = 0; k < bonds.size(); ++k) marks[k] = bonds[k].atom1;
    if (numbers)
        for (int r : *numbers)
            if (r >= 1 && r <= static_cast<int>(marks.size())) marks[static_cast<std::size_t>(r - 1)] = 0;
    bonds_remove_by_mark(bonds, marks, 0);
}

// Removes each listed bond with all bonds that join the same pair of reference atoms. In `second`
// the atom numbers are themselves compared with reference numbers, and each listed bond takes out
// at most one entry there.
void bonds_delete_equivalent(BondList& bonds, BondList& second, const atom_basic::AtomList& atoms,
                             const std::vector<int>& numbers) {
    const int nb = bond_count(bonds);
    // Copies are taken before any marking, so the listed bonds stay readable while `bonds` is
    // changed.
    std::vector<BOND_TYPE> listed;
    for (int r : numbers)
        if (r >= 1 && r <= nb) listed.push_back(bonds[static_cast<std::size_t>(r - 1)]);
    bool marked = false;
    for (const BOND_TYPE& r : listed)
        for (BOND_TYPE& b : bonds)
            if (b.atom1 >= 0 && same_reference_pair(atoms, r, b)) {
                // The test for atom1 >= 0 above keeps a bond that matches two listed ones from
                // being negated twice, which would make it positive again and let it survive.
                b.atom1 = -b.atom1;
                marked = true;
            }
    if (!second.empty()) {
        bool found = false;
        for (const BOND_TYPE& r : listed) {
            const int h = reference(atoms, std::abs(r.atom1)), l = reference(atoms, std::abs(r.atom2));
            for (BOND_TYPE& s : second)
                if ((s.atom1 == h && s.atom2 == l) || (s.atom1 == l && s.atom2 == h)) {
                    // The zero is the mark that bonds_delete_listed looks for when it is called
                    // without numbers.
                    s.atom1 = 0;
                    found = true;
                    break;
                }
        }
        if (found) bonds_delete_listed(second);
    }
    if (marked) {
        // The negative marks are turned into 0 only now, because the matching above still needed
        // the atom numbers they preserve.
        for (BOND_TYPE& b : bonds)
            if (b.atom1 < 0) b.atom1 = 0;
        bonds_delete_listed(bonds);
    }
}

// Pairs are taken up to the end of the shorter vector. A pair is skipped when a bond present on
// entry joins the same two atoms in either direction. A number outside the atom list is not
// refused; such a bond gets length 0.
void bonds_add_pairs(BondList& bonds, const atom_basic::AtomList& atoms, const std::vector<int>& first,
                     const std::vector<int>& second, const unit_cell::CELL_TYPE& cell) {
    const Mat3 metric = unit_cell::cell_metric_tensor(cell);
    const int before = bond_count(bonds);
    const BondList present(bonds.begin(), bonds.end());
    const std::size_t n = std::min(first.size(), second.size());
    for (std::size_t j = 0; j < n; ++j) {
        bool exists = false;
        for (int k = 0; k < before && !exists; ++k) {
            const BOND_TYPE& b = present[static_cast<std::size_t>(k)];
            exists = (b.atom1 == first[j] && b.atom2 == second[j]) || (b.atom1 == second[j] && b.atom2 == first[j]);
        }
        if (exists) continue;
        bonds.push_back({first[j], second[j], distance(atoms, first[j], second[j], metric), 0.3f, 1});
    }
}

// The local bonds carry positions, not atom numbers: for subset {7, 3, 9}, a bond between atoms 3
// and 9 becomes 2-3. Only the two ends are filled in, so the length and the other fields are not
// those of the original bond. `local` is emptied first and must therefore not be the same object
// as `bonds`.
void subset_bond_list(const BondList& bonds, const std::vector<int>& subset, BondList& local, int& m) {
    free_bonds(local);
    m = 0;
    if (bonds.empty() || subset.empty()) return;
    for (std::size_t i = 0; i < subset.size(); ++i)
        for (std::size_t j = i + 1; j < subset.size(); ++j)
            if (find_bond(bonds, subset[i], subset[j]) > 0) {
                BOND_TYPE b;
                b.atom1 = static_cast<int>(i) + 1;
                b.atom2 = static_cast<int>(j) + 1;
                local.push_back(b);
            }
    m = bond_count(local);
}

void bonds_update_lengths(const atom_basic::AtomList& atoms, BondList& bonds, const Mat3& metric) {
    for (BOND_TYPE& b : bonds) b.length = distance(atoms, b.atom1, b.atom2, metric);
}

// Refreshes only the bonds from atom k to its listed neighbours, for use after that one atom has
// moved. A neighbour without a bond in the list is passed over.
void update_bond_lengths_at_atom(int k, const atom_basic::AtomList& atoms, BondList& bonds,
                                 const CONTAINER_TYPE& neighbours, const Mat3& metric) {
    // The count can differ from the size of `items`; the clamp keeps the loop within both.
    const int count = std::clamp(neighbours.count, 0, static_cast<int>(neighbours.items.size()));
    for (int q = 0; q < count; ++q) {
        const int f = neighbours.items[static_cast<std::size_t>(q)];
        const int b = find_bond(bonds, k, f);
        // find_bond gives a 1-based position, hence the step back by one.
        if (b > 0) bonds[static_cast<std::size_t>(b - 1)].length = distance(atoms, k, f, metric);
    }
}

// Only the two atom numbers change places, when element_class_compare does not hold for the order
// they are stored in. A bond with an end outside the atom list is left as it is.
void bond_orient_by_element(const atom_basic::AtomList& atoms, BOND_TYPE& bond) {
    if (!valid(atoms, bond.atom1) || !valid(atoms, bond.atom2)) return;
    const int z1 = atom_basic::atom_element_number(atom_at(atoms, bond.atom1));
    const int z2 = atom_basic::atom_element_number(atom_at(atoms, bond.atom2));
    if (!elements::element_class_compare(z1, z2)) std::swap(bond.atom1, bond.atom2);
}

void bonds_orient_each(const atom_basic::AtomList& atoms, BondList& bonds) {
    for (BOND_TYPE& b : bonds) bond_orient_by_element(atoms, b);
}

void bonds_orient_by_element(const atom_basic::AtomList& atoms, BondList& bonds) {
    if (!atoms.empty()) bonds_orient_each(atoms, bonds);
}

// Orders by first atom, then by second, through one combined key. With 10 atoms, bond 2-10 gives
// 30 and bond 3-1 gives 31, so second numbers from 1 to n cannot run into the next first atom. The
// first atom alone decides whether reference numbers or atom numbers are used for the whole list.
void bonds_sort_by_atoms(const atom_basic::AtomList& atoms, BondList& bonds) {
    if (atoms.empty() || bonds.empty()) return;
    // The wide type keeps n * atom1 from overflowing an int in large structures.
    const long long n = static_cast<long long>(atoms.size());
    const bool by_reference = atoms[0].source_atom >= 1;
    auto key = [&](const BOND_TYPE& b) {
        if (by_reference) return n * reference(atoms, b.atom1) + reference(atoms, b.atom2);
        return n * b.atom1 + b.atom2;
    };
    // Bonds with equal keys, such as copies of one reference pair, keep their relative order.
    std::stable_sort(bonds.begin(), bonds.end(), [&](const BOND_TYPE& x, const BOND_TYPE& y) { return key(x) < key(y); });
}

// A bond from `start` on is a duplicate when an earlier, unmarked bond joins the same reference
// atoms and its length differs by at most 0.01. Duplicates are not deleted but moved behind the
// others, and `m` then tells where they begin.
void bonds_split_duplicates(int start, const atom_basic::AtomList& atoms, BondList& bonds, int& m) {
    const int count = bond_count(bonds);
    m = count;
    if (start > count) return;
    bool marked = false;
    // The first bond has none before it to compare with, so the scan starts at 2 at the earliest.
    for (int j = std::max(start, 2); j <= count; ++j) {
        BOND_TYPE& bj = bonds[static_cast<std::size_t>(j - 1)];
        for (int k = 1; k < j; ++k) {
            const BOND_TYPE& bk = bonds[static_cast<std::size_t>(k - 1)];
            // Only kept bonds serve as the standard. With lengths 1.500, 1.508 and 1.516 for one
            // pair, the second is marked against the first; the third is 0.016 from the first and
            // stays, although it is close to the second.
            if (bk.atom1 < 0) continue;
            if (same_reference_pair(atoms, bk, bj) && std::abs(bk.length - bj.length) <= 0.01f) {
                bj.atom1 = -bj.atom1;
                marked = true;
                break;
            }
        }
    }
    if (marked) m = move_marked_last(bonds);
}

// Each enabled pair is entered at both atoms, so a pair given twice also appears twice in the
// lists. The lists are rebuilt from nothing, and a negative n counts as 0.
void neighbour_lists_from_pairs(int n, const PairList& iconn, NeighbourLists& lists) {
    lists.assign(static_cast<std::size_t>(std::max(n, 0)), CONTAINER_TYPE{});
    const int np = pairs_in(iconn);
    for (int k = 0; k < np; ++k) {
        const int a = iconn[3 * k + 1], b = iconn[3 * k + 2], flag = iconn[3 * k + 3];
        if (flag < 0 || a < 1 || a > n || b < 1 || b > n) continue;
        auto push = [&](int owner, int other) {
            CONTAINER_TYPE& c = lists[static_cast<std::size_t>(owner - 1)];
            // Cutting `items` to the count first makes the new entry land directly behind the
            // counted ones, whatever size a fresh container has.
            c.items.resize(static_cast<std::size_t>(c.count));
            c.items.push_back(other);
            ++c.count;
        };
        push(a, b);
        push(b, a);
    }
}

// Atom numbers are not checked against the list: a pair with an unknown atom still becomes a bond,
// with length 0. Disabled pairs are left out.
void bonds_from_pairs(const PairList& iconn, BondList& bonds, const atom_basic::AtomList& atoms, const Mat3& metric) {
    BondList out;
    const int np = pairs_in(iconn);
    for (int k = 0; k < np; ++k) {
        if (iconn[3 * k + 3] < 0) continue;
        const int a = iconn[3 * k + 1], b = iconn[3 * k + 2];
        out.push_back({a, b, distance(atoms, a, b, metric), 0.3f, 0});
    }
    bonds_assign(bonds, out);
}

// The vector is never enlarged: with 10 elements it takes 3 pairs, and further bonds are dropped.
// The caller must size it to 3 * count + 1 beforehand to receive all of them.
void pair_list_from_bonds(const BondList& bonds, PairList& iconn) {
    if (iconn.empty()) return;
    const int room = static_cast<int>((iconn.size() - 1) / 3);
    const int n = std::min(room, bond_count(bonds));
    for (int k = 0; k < n; ++k) {
        iconn[3 * k + 1] = bonds[static_cast<std::size_t>(k)].atom1;
        iconn[3 * k + 2] = bonds[static_cast<std::size_t>(k)].atom2;
        iconn[3 * k + 3] = 0;
    }
    iconn[0] = n;
}

// Compacts the list in place. `kept` never exceeds k and the triple is read before writing, so no
// unread pair is overwritten. The vector keeps its size; only element 0 shrinks.
void pair_list_drop_atoms(const std::vector<int>& removed, PairList& iconn) {
    const int np = pairs_in(iconn);
    int kept = 0;
    for (int k = 0; k < np; ++k) {
        const int a = iconn[3 * k + 1], b = iconn[3 * k + 2], flag = iconn[3 * k + 3];
        if (contains(removed, a) || contains(removed, b)) continue;
        iconn[3 * kept + 1] = a - below(removed, a);
        iconn[3 * kept + 2] = b - below(removed, b);
        iconn[3 * kept + 3] = flag;
        ++kept;
    }
    if (!iconn.empty()) iconn[0] = kept;
}

// Takes only entries equal to 1 from below the diagonal and writes the larger atom number first.
// Appended pairs are not compared with those already there. The result is the 1-based position of
// the last element in use: 7 for two pairs in total, 1 for none.
int pair_list_from_matrix(const ConnectionMatrix& matrix, PairList& iconn, bool append) {
    if (iconn.empty()) iconn.push_back(0);
    int n = append ? std::max(iconn[0], 0) : 0;
    // Cuts off anything behind the counted pairs, so that push_back continues right after the last
    // one.
    iconn.resize(static_cast<std::size_t>(3 * n + 1));
    iconn[0] = n;
    int last = append ? 3 * n : 0;  // 0-based position of the last element written
    const int size = std::min(matrix.rows, matrix.cols);
    for (int j = 0; j + 1 < size; ++j)
        for (int k = j + 1; k < size; ++k)
            if (matrix(k, j) == 1) {
                iconn.push_back(k + 1);
                iconn.push_back(j + 1);
                iconn.push_back(1);
                iconn[0] = ++n;
                last = 3 * n;
            }
    return last + 1;  // 1-based position
}

// The matrix keeps its size, and pairs that do not fit into it are passed over. Both halves are
// written to keep it symmetric.
void matrix_from_pair_list(ConnectionMatrix& matrix, const PairList& iconn) {
    std::fill(matrix.data.begin(), matrix.data.end(), 0);
    const int np = pairs_in(iconn);
    for (int k = 0; k < np; ++k) {
        const int a = iconn[3 * k + 1] - 1, b = iconn[3 * k + 2] - 1;
        if (a < 0 || b < 0 || a >= matrix.rows || b >= matrix.rows || a >= matrix.cols || b >= matrix.cols) continue;
        matrix(a, b) = 1;
        matrix(b, a) = 1;
    }
}

// Reads each full row and takes any nonzero entry, so the neighbours come out in ascending order.
// Neighbours are mutual only if the matrix is symmetric.
void neighbour_lists_from_matrix(const ConnectionMatrix& matrix, NeighbourLists& lists) {
    const int size = std::min(matrix.rows, matrix.cols);
    lists.assign(static_cast<std::size_t>(size), CONTAINER_TYPE{});
    for (int e = 0; e < size; ++e) {
        CONTAINER_TYPE& c = lists[static_cast<std::size_t>(e)];
        for (int k = 0; k < size; ++k)
            if (matrix(e, k) != 0) c.items.push_back(k + 1);
        c.count = static_cast<int>(c.items.size());
    }
}

// Reads only the half above the diagonal, so each bond appears once with its smaller atom number
// first. Any nonzero entry counts, whereas pair_list_from_matrix asks for exactly 1.
void bonds_from_matrix(const ConnectionMatrix& matrix, const atom_basic::AtomList& atoms, const Mat3& metric,
                       float, BondList& bonds) {
    BondList out;
    const int size = std::min(matrix.rows, matrix.cols);
    for (int j = 0; j + 1 < size; ++j)
        for (int k = j + 1; k < size; ++k)
            if (matrix(j, k) != 0) out.push_back({j + 1, k + 1, distance(atoms, j + 1, k + 1, metric), 0.03f, 0});
    bonds_assign(bonds, out);
}

// Stores 1-based bond numbers so that 0 can mean "no bond": if the third bond joins atoms 2 and 5,
// both of their entries become 3. When two bonds join the same atoms, the later one wins. Any edit
// that reorders or removes bonds makes the matrix stale.
void bond_index_matrix(const BondList& bonds, ConnectionMatrix& matrix) {
    std::fill(matrix.data.begin(), matrix.data.end(), 0);
    for (std::size_t k = 0; k < bonds.size(); ++k) {
        const int a = bonds[k].atom1 - 1, b = bonds[k].atom2 - 1;
        if (a < 0 || b < 0 || a >= matrix.rows || b >= matrix.rows || a >= matrix.cols || b >= matrix.cols) continue;
        matrix(a, b) = static_cast<int>(k) + 1;
        matrix(b, a) = static_cast<int>(k) + 1;
    }
}

}  // namespace connect_mod
