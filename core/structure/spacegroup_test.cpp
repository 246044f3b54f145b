/*
 * Tries the built-in space-group settings one by one on a list of positions and collects those
 * that map the list onto itself. For each setting the atoms are walked in order. An atom not yet
 * flagged has its images compared with the unflagged atoms, and a hit flags the atom it lands on.
 * The number of hits decides whether the walk goes on, accepts or rejects. Flags and counters
 * start afresh for each setting.
 */
#include "core/structure/spacegroup_test.hpp"

#include <cstdio>
#include <ostream>

#include "core/crystal/geometry.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace atomlist {

using unit_cell::Vec3;

std::vector<AcceptedSetting> test_space_group(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                                              std::ostream* report, std::ostream* summary) {
    std::vector<AcceptedSetting> accepted;
    const int n = int(atoms.size());
    if (n == 0) return accepted;
    const unit_cell::Cell6 parameters = unit_cell::cell_get_parameters(cell);
    const unit_cell::Mat3 g = unit_cell::cell_metric_tensor(cell);
    std::vector<Vec3> p(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) p[std::size_t(i)] = atom_basic::atom_position(atoms[std::size_t(i)]);
    std::vector<char> flagged(static_cast<std::size_t>(n));
    spginfom::SPACEG_TYPE group;

    for (int s = 2; s <= spginfom::kBuiltinSettings; ++s) {
        std::fill(flagged.begin(), flagged.end(), 0);
        spginfom::set_spacegroup(group, textutil::trim_both(spginfom::builtin_settings[std::size_t(s - 1)].hall));
        // Settings that do not suit the cell parameters are passed over before their heading is
        // written, so the report does not mention them.
        if (!spginfom::cell_fits_trigonal_setting(group, parameters)) continue;
        const std::string symbol(textutil::trim_both(group.hm_symbol));
        if (report) *report << " ====================TEST spg:" << symbol << '\n';
        const int ops = group.n_operators;
        int matches = 0, u = 0;
        bool accept = false;
        for (int i = 1; i <= n && !accept; ++i) {
            int j = 0;
            const bool open = !flagged[std::size_t(i - 1)];
            if (open && ops >= 2)
                for (int v = 2; v <= ops; ++v) {
                    // Operators are taken from the second on, because the first would map each
                    // atom onto itself.
                    const Vec3 image =
                        spginfom::apply_symop_to_point(p[std::size_t(i - 1)], group.operators[std::size_t(v - 1)]);
                    for (int k = 1; k <= n; ++k) {
                        if (flagged[std::size_t(k - 1)]) continue;
                        const float d = geometry::nearest_image_distance(image, p[std::size_t(k - 1)], g).distance;
                        // Written as a negation so that a NaN distance counts as no match.
                        if (!(d < 0.5f)) continue;
                        flagged[std::size_t(k - 1)] = 1;
                        ++matches;
                        ++j;
                        if (report) {
                            const std::string dd = numfmt::fixed_text(d, 3);
                            *report << i << " MATCH WITH " << k << ' ' << matches << '/' << n << " op=" << v
                                    << " dd=" << dd << '\n';
                        }
                    }
                }
            // Hits are summed over the operators: with 4 operators an atom needs 3. In a setting
            // with one operator this holds with no hits at all.
            if (j == ops - 1) {
                bool rest_flagged = true;
                for (int k = i + 1; k <= n && rest_flagged; ++k) rest_flagged = flagged[std::size_t(k - 1)] != 0;
                // When all later atoms are already images of earlier ones, walking on could add no
                // hits, so the setting is accepted here.
                if (i == n || rest_flagged) {
                    accept = true;
                    u = i;
                }
            } else if (j == 0 && !(open && ops >= 2)) {
                // An atom matched earlier as an image; an atom that no
                // operator maps onto the set rejects the setting.
                if (i == n) {
                    // The last atom was itself matched earlier and no atom before it ended the
                    // walk.
                    accept = true;
                    u = n;
                }
            } else {
                // A hit count other than ops - 1 ends the walk with `accept` still false, for
                // example 1 hit where 3 are needed.
                break;
            }
        }
        if (!accept) continue;
        int free_atoms = 0;
        for (char f : flagged) free_atoms += f ? 0 : 1;
        accepted.push_back({s, symbol, free_atoms});
        if (report)
            *report << " Spg " << symbol << " seems correct!\n AT IN asym. unit. " << free_atoms << ' ' << matches << ' '
                    << n << ' ' << u << '\n';
        if (summary) *summary << " Spg " << symbol << " seems correct!\n AT IN asym. unit. " << free_atoms << '\n';
    }
    return accepted;
}

}  // namespace atomlist
