/*
 * Moves bonded pieces of a structure onto symmetry images, and fills a box around the unit cell
 * with images of its molecules, keeping the bonds in step with the atoms. Both jobs split the
 * atoms into fragments by their bonds, copy a fragment's atoms out by number, transform the copy
 * and write it back or append it. Gathering edits the atoms in place but works on a copy of the
 * bonds, which replaces the caller's list only after a move. Packing records the output range of
 * each image it keeps, and a second pass uses these ranges to find bonds between images.
 */
#include "core/fragments/packing.hpp"

#include <algorithm>
#include <cmath>

#include "core/fragments/atom_subset.hpp"
#include "core/connect/contact_search.hpp"
#include "core/fragments/bond_search.hpp"
#include "core/fragments/fragments.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_lists.hpp"

namespace fragmentmod {

namespace {

bool contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Removes the bonds that join a listed atom to an unlisted one; returns them.
BondList cut_bonds_leaving(BondList& bonds, const std::vector<int>& list) {
    BondList kept, cut;
    // The two tests differ exactly when one end of the bond is listed. With the list {1, 2}, bond
    // 2-3 is cut, while 1-2 and 3-4 both stay, in their old order.
    for (const auto& b : bonds) (contains(list, b.atom1) != contains(list, b.atom2) ? cut : kept).push_back(b);
    bonds = std::move(kept);
    return cut;
}

// Bonds of the listed atoms to the atoms outside the list, appended.
void append_bonds_to_rest(AtomList& atoms, BondList& bonds, const std::vector<int>& piece,
                          const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group) {
    bondsearch::FindBondsOptions options;
    options.groups = piece;
    options.group_mode = 2;
    bondsearch::find_bonds(atoms, &bonds, cell, group, options);
}

using unit_cell::metric_square;

}  // namespace

// ------------------------------------------------------------ GATHERING AT AN ANCHOR
int move_fragments_to_anchor(AtomList& atoms, BondList& bonds, const spginfom::SPACEG_TYPE& group,
                             const std::vector<int>& list, int anchor, const unit_cell::CELL_TYPE& cell) {
    if (atoms.empty() || !valid_atom(atoms, anchor)) return 1;
    BondList working = bonds;
    // Cutting the listed atoms off from the rest makes the fragment search split them by the bonds
    // among themselves alone. The returned bonds can be dropped, because this copy serves only
    // that search.
    cut_bonds_leaving(working, list);
    FragmentList pieces;
    int count = 0;
    fragment_list_build(atoms, cell, working, count, pieces);
    std::vector<char> flagged(pieces.size(), 0);
    // The fragment list also holds the unlisted atoms; looking up listed atoms alone keeps those
    // fragments unflagged. The piece with the anchor stays unflagged too, since it is the fixed
    // target of the moves.
    for (int a : list) {
        const int k = fragment_of_atom(pieces, a);
        if (k >= 1 && !contains(pieces[static_cast<std::size_t>(k - 1)].atom_numbers, anchor))
            flagged[static_cast<std::size_t>(k - 1)] = 1;
    }
    // Starts again from the full bond list, so that bonds between unflagged pieces survive. What
    // each flagged piece loses is stored under its own index, ready to be put back if that piece
    // turns out not to move.
    working = bonds;
    std::vector<BondList> removed(pieces.size());
    for (std::size_t k = 0; k < pieces.size(); ++k)
        if (flagged[k]) removed[k] = cut_bonds_leaving(working, pieces[k].atom_numbers);

    FragmentList anchor_list;
    fragment_add(anchor_list, atoms, {anchor});
    const FRAGMENT_TYPE& centre = anchor_list.front();
    int moved = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (!flagged[k]) continue;
        const FRAGMENT_TYPE& piece = pieces[k];
        const AtomList here = copies_of(atoms, piece.atom_numbers);
        const NearestImage image =
            fragment_nearest_image(centre, piece, copies_of(atoms, centre.atom_numbers), here, true, cell, group);
        const bool in_place = image.op == 1 && image.translation == Vec3{0.0f, 0.0f, 0.0f};
        // Operator 1 without translation counts as the present position, and an operator outside 1
        // to n_operators as no usable image. In both cases the piece stays where it is and gets
        // its former bonds back without a search.
        if (in_place || image.op < 1 || image.op > group.n_operators) {
            working.insert(working.end(), removed[k].begin(), removed[k].end());
            continue;
        }
        AtomList there = here;
        atoms_move_by_symop(there, group.operators[static_cast<std::size_t>(image.op - 1)], image.translation);
        // The new positions must be in the atom list before the bond search, which reads its
        // coordinates from there. Pieces moved in earlier passes are seen at their new places as
        // well.
        write_back(atoms, piece.atom_numbers, there);
        ++moved;
        append_bonds_to_rest(atoms, working, piece.atom_numbers, cell, group);
    }
    // Without a move no atom was written, and the working bonds are discarded, so the caller's
    // lists keep even their order.
    if (moved == 0) return 1;
    bonds = std::move(working);
    return 0;
}

// ------------------------------------------------------------ PACKING
int pack_molecules(const AtomList& atoms, AtomList& out_atoms, const BondList& bonds, BondList& out_bonds,
                   const std::array<float, 3>& margins, int mode, const unit_cell::CELL_TYPE& cell,
                   const spginfom::SPACEG_TYPE& group) {
    out_atoms.clear();
    out_bonds.clear();
    if (mode < 1 || mode > 4) return 1;
    const int n = static_cast<int>(atoms.size());
    if (n == 0) return 0;
    const unit_cell::Mat3 g = unit_cell::cell_metric_tensor(cell);
    Vec3 lower{}, upper{};
    std::array<int, 3> reach{};
    for (int k = 0; k < 3; ++k) {
        lower[std::size_t(k)] = -margins[std::size_t(k)];
        upper[std::size_t(k)] = 1.0f + margins[std::size_t(k)];
        // The centroid is brought into the cell first, so the lattice steps only have to cover the
        // box and molecules reaching over its edge. A margin of 0.2 gives ceil(1.2) = 2, hence
        // steps -2 to 2; a margin of zero or less gives steps -1 to 1.
        reach[std::size_t(k)] =
            margins[std::size_t(k)] > 0.0f ? static_cast<int>(std::ceil(margins[std::size_t(k)] + 1.0f)) : 1;
    }
    FragmentList molecules;
    if (n < 300) {
        int count = 0;
        fragment_list_build(atoms, cell, bonds, count, molecules);
    } else {
        // From 300 atoms on, the whole list is treated as one molecule: the box tests of modes 2
        // to 4 then judge all atoms together, and the search for bonds between images is left out.
        std::vector<int> all(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = i + 1;
        fragment_add(molecules, atoms, all);
    }

    struct Image {
        int first = 0, end = 0;  // 0-based range of output atoms
        int molecule = 0;        // 0-based
    };
    std::vector<Image> images;
    const int nops = std::clamp(group.n_operators, 0, static_cast<int>(group.operators.size()));
    for (std::size_t f = 0; f < molecules.size(); ++f) {
        const FRAGMENT_TYPE& molecule = molecules[f];
        BondList inside;
        fragment_bonds(molecule, bonds, inside);
        for (int op = 1; op <= nops; ++op) {
            AtomList turned = copies_of(atoms, molecule.atom_numbers);
            atoms_move_by_symop(turned, group.operators[static_cast<std::size_t>(op - 1)], {0.0f, 0.0f, 0.0f});
            const Vec3 s = atomlist::move_centroid_into_cell(turned);
            for (int i = -reach[0]; i <= reach[0]; ++i)
                for (int j = -reach[1]; j <= reach[1]; ++j)
                    for (int k = -reach[2]; k <= reach[2]; ++k) {
                        AtomList image = turned;
                        BondList image_bonds = inside;
                        atomlist::atoms_translate(image, {float(i), float(j), float(k)});
                        // The code records the whole translation after the operator: the shift
                        // that brought the centroid into the cell plus the lattice step. A shift
                        // of -1 with step 2 is stored as 1.
                        const atom_basic::symop_ref code{
                            op, {nearest_whole(s[0] + float(i)), nearest_whole(s[1] + float(j)),
                                 nearest_whole(s[2] + float(k))}};
                        for (std::size_t a = 0; a < image.size(); ++a) {
                            image[a].source_atom = molecule.atom_numbers[a];
                            image[a].symop = code;
                        }
                        // Atoms that repeat an output atom of the same parent (0.3 A).
                        std::vector<int> marks(image.size(), 1);
                        int duplicates = 0;
                        // An atom that an operator maps onto itself would otherwise be output once
                        // per operator. The test runs over all atoms output so far for every new
                        // atom, and is skipped above 600 input atoms.
                        if (n <= 600)
                            for (std::size_t a = 0; a < image.size(); ++a)
                                for (const auto& o : out_atoms) {
                                    if (o.source_atom != image[a].source_atom) continue;
                                    const Vec3 d{image[a].x - o.x, image[a].y - o.y, image[a].z - o.z};
                                    // Compares squared distances: 0.09 is 0.3 squared, so no root
                                    // is needed.
                                    if (metric_square(d, g) < 0.09f) {
                                        ++duplicates;
                                        marks[a] = 0;
                                        break;
                                    }
                                }
                        if (duplicates == static_cast<int>(image.size())) continue;
                        if (mode == 1) {
                            // Box test 2 on a list of one atom tells whether that atom itself is
                            // outside. Repeated and outside atoms share the mark 0, so a single
                            // deletion removes both kinds and adjusts the image's bonds.
                            for (std::size_t a = 0; a < image.size(); ++a)
                                if (marks[a] != 0 && atomlist::atoms_outside_box({image[a]}, lower, upper, 2))
                                    marks[a] = 0;
                            if (std::count(marks.begin(), marks.end(), 0) == static_cast<long>(image.size())) continue;
                            atomlist::delete_marked_atoms(image, marks, 0, &image_bonds);
                        } else {
                            if (duplicates > 0) atomlist::delete_marked_atoms(image, marks, 0, &image_bonds);
                            // The box routine numbers its tests one lower than the packing modes,
                            // hence mode - 1. Repeated atoms are gone by now, so they count
                            // neither for the centroid nor for the any-atom and all-atoms tests.
                            if (atomlist::atoms_outside_box(image, lower, upper, mode - 1)) continue;
                        }
                        const int before = static_cast<int>(out_atoms.size());
                        atomlist::atoms_append(out_atoms, image, &out_bonds, &image_bonds);
                        images.push_back({before, static_cast<int>(out_atoms.size()), static_cast<int>(f)});
                    }
        }
    }
    if (out_atoms.empty() || n >= 300 || images.size() < 2) return 0;

    // Bonds between neighbouring images.
    const unit_cell::Mat3 orth = unit_cell::cell_orth_matrix(cell);
    // One radius per molecule serves all its images, because symmetry operators keep distances. It
    // is measured in Cartesian coordinates, as fractional ones are not lengths.
    std::vector<float> radius(molecules.size(), 0.0f);
    for (std::size_t f = 0; f < molecules.size(); ++f) {
        AtomList c = copies_of(atoms, molecules[f].atom_numbers);
        atomlist::atoms_apply_matrix(c, orth);
        radius[f] = atomlist::atoms_centroid_radius(c);
    }
    AtomList cartesian = out_atoms;
    atomlist::atoms_apply_matrix(cartesian, orth);
    auto slice = [&](const Image& im) {
        return AtomList(cartesian.begin() + im.first, cartesian.begin() + im.end);
    };
    std::vector<Vec3> centres;
    for (const Image& im : images) centres.push_back(atomlist::centroid_of_atoms(slice(im)));
    for (std::size_t k = 0; k < images.size(); ++k)
        for (std::size_t l = k + 1; l < images.size(); ++l) {
            const Vec3& a = centres[k];
            const Vec3& b = centres[l];
            const float d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                      (a[2] - b[2]) * (a[2] - b[2]));
            // Skips the costly atom-by-atom search for distant pairs: with radii of 3 and 2.5 Å
            // the centres may be at most 9.5 Å apart.
            if (d > 4.0f + radius[std::size_t(images[k].molecule)] + radius[std::size_t(images[l].molecule)]) continue;
            BondList between;
            connect_mod::group_atoms_by_bonds(slice(images[k]), slice(images[l]), between, false);
            for (auto bond : between) {
                // The search numbers atoms within each slice, from 1. Adding the 0-based start
                // gives the output number: atom 3 of an image starting at index 24 becomes 27.
                bond.atom1 += images[k].first;
                bond.atom2 += images[l].first;
                out_bonds.push_back(bond);
            }
        }
    return 0;
}

}  // namespace fragmentmod
