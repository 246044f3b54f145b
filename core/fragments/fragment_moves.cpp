/*
 * Moves, turns, places, duplicates and removes fragments, which name their atoms by number,
 * counted from 1, in a shared atom list. The moving operations take copies of the named atoms,
 * change the copies and write them back under the same numbers. A fragment also stores copies of
 * its atoms and a centre, and these follow the atom list only where a function renews them.
 * Changing the atom list by removal shifts the numbers, so the fragments left are renumbered in
 * the same call.
 */
#include "core/fragments/fragment_moves.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/fragments/atom_subset.hpp"
#include "core/fragments/fragments.hpp"
#include "core/fragments/rotations.hpp"
#include "core/numerics/angles.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_geometry.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/util/randoms.hpp"
#include "core/util/textutil.hpp"

namespace fragmentmod {

namespace {

using atom_basic::atom_position;

// The copies must be up to date before this is called. A fragment without atoms gets its centre at
// the origin, as there is no mean to take.
void set_centre_from_copies(FRAGMENT_TYPE& f) {
    f.centre = f.atom_copies.empty() ? Vec3{} : atomlist::centroid_of_atoms(f.atom_copies);
    f.reserved_vector = {0.0f, 0.0f, 0.0f};
}

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
    return textutil::equal_ignore_case(textutil::trim_both(a), textutil::trim_both(b));
}

// The first atom (1-based) whose label equals the word, ignoring case; 0 when none.
int atom_of_label(const AtomList& atoms, std::string_view word) {
    for (std::size_t i = 0; i < atoms.size(); ++i)
        if (same_text_ignoring_case(atoms[i].label, word)) return static_cast<int>(i) + 1;
    return 0;
}

}  // namespace

// ------------------------------------------------------------ MOVES
void fragment_move_to(FRAGMENT_TYPE& fragment, const Vec3& point, AtomList& atoms, int centre_atom, bool update) {
    AtomList copies = copies_of(atoms, fragment.atom_numbers);
    if (!copies.empty()) {
        // With a valid centre_atom, that atom lands on the point, otherwise the centroid does. The
        // atom is looked up in the full list, so it need not belong to the fragment. From c =
        // (0.2, 0, 0) to the point (0.5, 0, 0) the shift is (0.3, 0, 0).
        const Vec3 c = valid_atom(atoms, centre_atom) ? atom_position(atoms[static_cast<std::size_t>(centre_atom - 1)])
                                                      : atomlist::centroid_of_atoms(copies);
        atomlist::atoms_translate(copies, {point[0] - c[0], point[1] - c[1], point[2] - c[2]});
        write_back(atoms, fragment.atom_numbers, copies);
    }
    // Without update only the atom list changes; the fragment keeps its stored copies and centre.
    if (!update) return;
    fragment.atom_copies = copies;
    fragment.centre = point;
}

// Brings each fragment of b to the symmetry image that lies nearest to some fragment of a. The
// fragments of a are tried in turn and the lowest score wins; several fragments of b may settle on
// the same one of a. atoms_a is only read.
void fragments_align_to_model(const FragmentList& a, const FragmentList& b, const AtomList& atoms_a,
                              AtomList& atoms_b, const unit_cell::CELL_TYPE& cell,
                              const spginfom::SPACEG_TYPE& group) {
    for (const FRAGMENT_TYPE& f : b) {
        const AtomList moving = copies_of(atoms_b, f.atom_numbers);
        NearestImage best;
        bool found = false;
        for (const FRAGMENT_TYPE& g : a) {
            const NearestImage image =
                fragment_nearest_image(g, f, copies_of(atoms_a, g.atom_numbers), moving, false, cell, group);
            // The comparison is strict, so on equal scores the earlier fragment of a is kept.
            if (image.score < best.score) {
                best = image;
                found = true;
            }
        }
        // Operators are numbered from 1. A fragment for which no image was found stays where it
        // is.
        if (!found || best.op < 1 || best.op > group.n_operators) continue;
        AtomList copies = moving;
        // The operator goes first and the translation second; the other way round the operator
        // would turn the translation as well.
        atomlist::atoms_apply_symop(copies, group.operators[static_cast<std::size_t>(best.op - 1)]);
        atomlist::atoms_translate(copies, best.translation);
        write_back(atoms_b, f.atom_numbers, copies);
    }
}

// Renews the stored copies and centres from the atom list, to be called after the atoms were
// changed by other means.
void fragments_refresh(FragmentList& fragments, const AtomList& atoms) {
    for (FRAGMENT_TYPE& f : fragments) {
        f.atom_copies = copies_of(atoms, f.atom_numbers);
        set_centre_from_copies(f);
    }
}

// ------------------------------------------------------------ THE CELL AND PLACEMENT
void fragment_into_cell(FRAGMENT_TYPE& fragment, AtomList* atoms) {
    // With an atom list the stored copies are renewed, moved and written back, so both agree
    // afterwards. With null only the stored copies move.
    if (atoms) fragment.atom_copies = copies_of(*atoms, fragment.atom_numbers);
    atomlist::move_centroid_into_cell(fragment.atom_copies);
    if (atoms) write_back(*atoms, fragment.atom_numbers, fragment.atom_copies);
}

void fragments_into_cell(FragmentList& fragments, AtomList* atoms) {
    if (fragments.empty()) return;
    // Copying, moving and writing back are separate passes, so every fragment is copied from the
    // list as it was on entry. For an atom named by two fragments the later one's position is what
    // remains.
    if (atoms)
        for (FRAGMENT_TYPE& f : fragments) f.atom_copies = copies_of(*atoms, f.atom_numbers);
    for (FRAGMENT_TYPE& f : fragments) atomlist::move_centroid_into_cell(f.atom_copies);
    if (atoms)
        for (const FRAGMENT_TYPE& f : fragments) write_back(*atoms, f.atom_numbers, f.atom_copies);
}

// Rotates the named atoms, then shifts them; orient and translate act as switches, on when above
// 0. The list is written back in either case.
void place_atom_group(AtomList& atoms, const std::vector<int>& numbers, const Vec3& shift,
                      const std::array<float, 3>& orientation, int translate, int orient,
                      const unit_cell::CELL_TYPE& cell, int origin_atom, const std::optional<Vec3>& centre) {
    AtomList copies = copies_of(atoms, numbers);
    if (orient > 0) {
        // The third rotation parameter is held to 0..1, so 1.2 is used as 1; the first two pass
        // through unchanged.
        const float o3 = std::clamp(orientation[2], 0.0f, 1.0f);
        std::optional<Vec3> about;
        // An origin_atom of 0 means no chosen point, and a given centre is then ignored too.
        // Otherwise centre goes before the atom's own position, and a number outside the list
        // leaves the point unset.
        if (origin_atom != 0) {
            if (centre)
                about = centre;
            else if (valid_atom(atoms, origin_atom))
                about = atom_position(atoms[static_cast<std::size_t>(origin_atom - 1)]);
        }
        // Must come before the translation: the point is taken from the unshifted list and would
        // no longer fit shifted copies.
        atomlist::rotate_group_by_parameters(copies, orientation[0], orientation[1], o3, cell, about);
    }
    if (translate > 0) atomlist::atoms_translate(copies, shift);
    write_back(atoms, numbers, copies);
}

// Places the fragments at random in their boxes first, then turns the groups around their rotation
// axes. A null fragments or rotations list is replaced by one built here from the bonds.
void random_fragment_placement(AtomList& atoms, const BondList& bonds, const unit_cell::CELL_TYPE& cell,
                               const FragmentList* fragments, const rotationmod::RotationList* rotations) {
    Neighbours neighbours;
    // The neighbour lists serve only the two fallbacks, so they are built when at least one of
    // them is needed.
    if (!fragments || !rotations) atomlist::bonds_to_groups(static_cast<int>(atoms.size()), bonds, neighbours);
    FragmentList local;
    if (fragments) {
        local = *fragments;
    } else {
        int count = 0;
        fragments_from_neighbours(atoms, cell, &bonds, neighbours, count, local);
    }
    for (const FRAGMENT_TYPE& f : local) {
        // The sums act as switches for the whole fragment: translation flags {0, 1, 0} give t = 1,
        // and all three coordinates are then drawn, not just the second.
        const int t = f.refine_translation[0] + f.refine_translation[1] + f.refine_translation[2];
        const int o = f.refine_rotation[0] + f.refine_rotation[1] + f.refine_rotation[2];
        Vec3 shift{};
        if (t > 0) {
            Vec3 p{};
            for (int k = 0; k < 3; ++k)
                p[std::size_t(k)] = randoms::random_uniform(f.box_min[std::size_t(k)], f.box_max[std::size_t(k)]);
            const AtomList members = copies_of(atoms, f.atom_numbers);
            // A fragment without valid atoms takes the target as its own centre, which makes the
            // shift zero.
            const Vec3 c = members.empty() ? p : atomlist::centroid_of_atoms(members);
            shift = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        }
        std::array<float, 3> orientation{};
        if (o > 0)
            for (float& v : orientation) v = randoms::random_draw();
        place_atom_group(atoms, f.atom_numbers, shift, orientation, t, o, cell, f.rotation_origin_atom);
        // Brings the whole set back into the cell, not just this fragment, and renews the copies
        // in local from atoms on the way.
        if (t > 0) fragments_into_cell(local, &atoms);
    }

    rotationmod::RotationList turns;
    if (rotations) {
        turns = *rotations;
    } else {
        int count = 0;
        // Built after the fragments were placed, from the atoms at their new positions.
        rotationmod::build_rotations(atoms, neighbours, bonds, cell, count, turns, false);
    }
    const unit_cell::Mat3 orth = unit_cell::cell_orth_matrix(cell);
    for (const auto& r : turns) {
        if (r.refine <= 0) continue;
        // An angle between -pi and pi. It is drawn before the axis is checked, so a rotation with
        // an unusable axis still takes its number from the random sequence, while one that is not
        // refined takes none.
        const float theta = numutil::kTwoPiF * randoms::random_uniform(-0.5f, 0.5f);
        if (!valid_atom(atoms, r.axis_atom1) || !valid_atom(atoms, r.axis_atom2)) continue;
        // The axis is built in Cartesian space, where lengths and angles hold, from the current
        // atoms, so a turn made earlier in this loop carries the axes of later ones along.
        const Vec3 p1 = unit_cell::mat_vec(orth, atom_position(atoms[static_cast<std::size_t>(r.axis_atom1 - 1)]));
        const Vec3 p2 = unit_cell::mat_vec(orth, atom_position(atoms[static_cast<std::size_t>(r.axis_atom2 - 1)]));
        const Vec3 d{p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The negated comparison also passes over a length that is not a number.
        if (!(length > 0.0f)) continue;  // coincident axis atoms define no axis
        AtomList moving = copies_of(atoms, r.atoms);
        atomlist::orient_group(moving, p1, {d[0] / length, d[1] / length, d[2] / length}, theta, cell);
        write_back(atoms, r.atoms, moving);
    }
}

// ------------------------------------------------------------ ORIGINS FOR ROTATION
void fragment_origins_update(FragmentList& fragments, const Neighbours& neighbours) {
    // The origin stored here is what random_fragment_placement later hands to place_atom_group,
    // where 0 means no chosen atom.
    for (FRAGMENT_TYPE& f : fragments) f.rotation_origin_atom = atomlist::sole_branching_atom(neighbours, f.atom_numbers);
}

// Accepts three forms: "C1" makes C1 the origin of its own fragment; "O1 C5" makes O1 the origin
// of the fragment holding C5; "@com C1" sets the origin of C1's fragment back to 0. Labels are
// compared without regard to case.
void parse_centre_of_rotation(std::string_view text, FragmentList& fragments, const AtomList& atoms,
                              errormod::ERROR_TYPE& error) {
    error = errormod::ERROR_TYPE{};
    // Nothing to do is not an error: an empty text returns with error already cleared.
    if (fragments.empty() || atoms.empty() || textutil::trim_both(text).empty()) return;
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    // Words are cut to 20 characters, so a longer label in the atom list cannot be matched.
    for (std::string w; in >> w;) words.push_back(w.substr(0, 20));
    const std::string directive_error = "Error in directive centre_of_rotation";
    if (words.empty() || words.size() >= 3) {
        errormod::error_set(error, directive_error);
        return;
    }
    // The first unknown label starts the message and a second is added to it: "Undefined atom(s)
    // C8, C9".
    auto undefined = [&](const std::string& word) {
        if (!error.error)
            errormod::error_set(error, "Undefined atom(s) " + word);
        else
            errormod::error_append_message(error, ", " + word);
    };
    auto set_origin_of_fragment_holding = [&](int atom, int origin) {
        // The fragment number counts from 1; when no fragment holds the atom, nothing changes and
        // no error is set.
        const int k = fragment_of_atom(fragments, atom);
        if (k >= 1) fragments[static_cast<std::size_t>(k - 1)].rotation_origin_atom = origin;
    };
    // Tested before the label lookup, so an atom labelled @com cannot be named as a first word.
    if (same_text_ignoring_case(words[0], "@com")) {
        if (words.size() == 1) {
            errormod::error_set(error, directive_error);
            return;
        }
        const int atom = atom_of_label(atoms, words[1]);
        if (atom == 0) return undefined(words[1]);
        set_origin_of_fragment_holding(atom, 0);
        return;
    }
    if (words.size() == 1) {
        const int atom = atom_of_label(atoms, words[0]);
        if (atom == 0) return undefined(words[0]);
        set_origin_of_fragment_holding(atom, atom);
        return;
    }
    // Both labels are looked up before returning, so one message can name both, and no origin is
    // set unless both exist. The origin may lie outside the fragment it serves.
    const int origin = atom_of_label(atoms, words[0]);
    const int member = atom_of_label(atoms, words[1]);
    if (origin == 0) undefined(words[0]);
    if (member == 0) undefined(words[1]);
    if (error.error) return;
    set_origin_of_fragment_holding(member, origin);
}

// ------------------------------------------------------------ COPIES AND REMOVAL
void replicate_fragment(AtomList& atoms, BondList& bonds, const unit_cell::CELL_TYPE&, FragmentList& fragments,
                        int index, int copies, const elements::ElementList& species) {
    if (index < 1 || index > fragment_count(fragments)) return;
    FRAGMENT_TYPE original;
    // Works from its own copy, because fragments grows inside the loop and an element of it need
    // not stay in place.
    fragment_copy(fragments[static_cast<std::size_t>(index - 1)], original);
    for (int c = 0; c < copies; ++c) {
        atomlist::duplicate_atom_group(atoms, bonds, species,
                                       original.atom_numbers.empty() ? nullptr : &original.atom_numbers, true);
        fragment_append(fragments, original);
    }
}

// Marks the fragment's atoms, deletes them together with the bookkeeping of the bonds, drops the
// fragment and then renumbers the rest. The marks must be set before the fragment is erased, as
// its atom numbers go with it.
void remove_fragment(AtomList& atoms, BondList& bonds, FragmentList& fragments, int index) {
    const int n = fragment_count(fragments);
    if (index < 1 || index > n) return;
    std::vector<int> marks(atoms.size(), 0);
    for (int a : fragments[static_cast<std::size_t>(index - 1)].atom_numbers)
        if (valid_atom(atoms, a)) marks[static_cast<std::size_t>(a - 1)] = 1;
    std::vector<int> map;  // former number -> new number, 0 for a removed atom
    atomlist::delete_marked_atoms(atoms, marks, 1, &bonds, &map);
    fragments.erase(fragments.begin() + (index - 1));
    if (map.empty()) return;  // no atom was removed: the numbers stand
    // With six atoms and a removed fragment {2, 3}, map is {1, 0, 0, 2, 3, 4} and a fragment {4,
    // 5} becomes {2, 3}. A number whose atom is gone becomes 0, which valid_atom refuses, so
    // copies_of and write_back pass over it.
    for (FRAGMENT_TYPE& f : fragments)
        for (int& a : f.atom_numbers)
            a = (a >= 1 && a <= static_cast<int>(map.size())) ? map[static_cast<std::size_t>(a - 1)] : 0;
}

}  // namespace fragmentmod
