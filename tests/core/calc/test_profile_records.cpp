// Every operation of the Pearson VII and pseudo-Voigt kinds, run over one
// fixture that reaches all their paths (two wavelengths, asymmetry, limited
// shapes and floored widths, overlapping windows, a window beyond the last
// point, cell, preferred-orientation and roughness derivatives), held to the
// bits of the outputs recorded in tests/data/calc/profile_records.txt.  Each
// output is recorded as its length, an FNV-1a hash of its bit patterns and
// its sum; only the length and hash are compared.
//
// A change that is meant to alter the arithmetic records the file anew
// (each test appends its lines, so remove the file first):
// VELMO_RECORD_PROFILE_OUTPUTS=$PWD/tests/data/calc/profile_records.txt
// build/tests/core/calc/test_calc --gtest_filter='ProfileRecords.*'
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "calc_test_support.hpp"
#include "core/calc/anglefactors.hpp"
#include "core/calc/profile_phase.hpp"
#include "core/calc/roughness.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/units.hpp"
#include "profile_test_support.hpp"
#include "tests/core/temp_folder.hpp"

using namespace proftest;
using namespace profile_function;

namespace {

const std::string kRecordFile = kCalcFixtureDir + "/profile_records.txt";

struct Record {
    // The count rises by one for each value, not each byte, so a changed length shows apart from a
    // changed value.
    std::size_t count = 0;
    // The hash starts at the 64-bit FNV offset basis, so a record with no values still has a fixed
    // hash to compare.
    std::uint64_t hash = 14695981039346656037ull;
    double sum = 0.0;
    // The value is taken as an integer of its own size, 4 or 8 bytes, and mixed in byte by byte.
    // Equality is therefore that of the bits: 0.0f and -0.0f differ, and the same number stored as
    // a double instead of a float gives another hash.
    template <class T> void add(T v) {
        const auto bits = std::bit_cast<std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>>(v);
        for (std::size_t b = 0; b < sizeof(T); ++b) {
            // Shifting picks the bytes from the lowest up, whatever the byte order of the machine.
            // The xor must come before the multiplication, as this is the 1a form of the hash.
            hash ^= (std::uint64_t(bits) >> (8 * b)) & 0xffu;
            hash *= 1099511628211ull;
        }
        ++count;
        // The sum is kept only to give a reader of a failure some idea of how far the numbers
        // moved.
        sum += double(v);
    }
};

// The outputs of one run, by name, in the order they were made.
class Outputs {
public:
    // Values go on to the end of any record of that name. Several calls with one name thus build
    // one record, and the order of the calls enters its hash.
    template <class T> void add(const std::string& name, const std::vector<T>& values) {
        Record& r = slot(name);
        for (T v : values) r.add(v);
    }
    // Only the stored elements are hashed, in storage order. The numbers of rows and columns are
    // not recorded, so just their product shows in the count.
    template <class T> void add(const std::string& name, const numutil::Matrix<T>& m) { add(name, m.data); }
    // A status or count is hashed as a float, which holds the small integers used here exactly.
    void add(const std::string& name, int value) { slot(name).add(float(value)); }
    // This overload is chosen over the template for matrices of terms and counts each float inside
    // a term as a value of its own.
    void add(const std::string& name, const numutil::Matrix<Term5>& m) {
        Record& r = slot(name);
        for (const Term5& t : m.data)
            for (float v : t) r.add(v);
    }

    // One line is made for each name, with four fields parted by blanks. The readers below split
    // on whitespace, so a name must not contain any.
    std::string text() const {
        std::string out;
        // Going through order_ and not the map keeps the lines in the order the outputs were made,
        // since the map would sort them by name.
        for (const std::string& name : order_) {
            const Record& r = records_.at(name);
            char line[256];
            std::snprintf(line, sizeof line, "%s %zu %016llx %.9g\n", name.c_str(), r.count,
                          static_cast<unsigned long long>(r.hash), r.sum);
            out += line;
        }
        return out;
    }

private:
    Record& slot(const std::string& name) {
        // The name must be looked up before records_[name] creates the entry; the other way round
        // it would always be found and never reach order_.
        if (!records_.count(name)) order_.push_back(name);
        return records_[name];
    }
    std::map<std::string, Record> records_;
    std::vector<std::string> order_;
};

// name -> "count hash" of the recorded file.
std::map<std::string, std::string> recorded() {
    std::map<std::string, std::string> out;
    // A file that cannot be opened gives an empty map, and the first lookup of a name then fails
    // the test. If a name stands twice, its last line wins.
    std::ifstream in(kRecordFile);
    std::string name, count, hash, sum;
    while (in >> name >> count >> hash >> sum) out[name] = count + " " + hash;
    return out;
}

// The run is turned into text and read back, so that both sides of the comparison have the same
// "count hash" form.
void expect_recorded(const Outputs& o) {
    // While recording, nothing is compared. The lines are appended because the two tests write to
    // the same file, and the second would otherwise wipe out those of the first.
    if (const char* path = std::getenv("VELMO_RECORD_PROFILE_OUTPUTS")) {
        std::ofstream(path, std::ios::app) << o.text();
        return;
    }
    const auto want = recorded();
    std::istringstream got(o.text());
    std::string name, count, hash, sum;
    int compared = 0;
    // The loop goes over the names of this run, not those of the file, because the file holds both
    // kinds and a test makes only one of them.
    while (got >> name >> count >> hash >> sum) {
        const auto it = want.find(name);
        // A missing name ends the comparison here, as there is no entry to read; a differing hash
        // is reported and the loop goes on.
        ASSERT_NE(it, want.end()) << name << " is not in " << kRecordFile;
        EXPECT_EQ(count + " " + hash, it->second) << name << " (sum now " << sum << ")";
        ++compared;
    }
    // Without this check a run that made no outputs would pass.
    EXPECT_GT(compared, 0);
}

constexpr float kLambda = 1.54056f;

// Five reflections of a primitive cubic cell at two wavelengths: a pair
// whose windows overlap, one near the end of the points and one beyond it.
std::vector<REFLECTION_TYPE> fixture_reflections() {
    // The points end at 60 degrees, so the centre of the last reflection, at 61, lies outside
    // them.
    const float tts[] = {24.0f, 31.2f, 31.5f, 47.0f, 61.0f};
    const int hkl[][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {2, 1, 0}, {2, 1, 1}};
    std::vector<REFLECTION_TYPE> refl;
    for (int k = 0; k < 5; ++k) {
        const float tt = tts[k];
        REFLECTION_TYPE r = reflection_at(tt, 2 + k, reflection_type_util::angle_factor(tt, 0, false));
        // The distance to the second wavelength's peak grows with k, from 0.09 degrees for the
        // first reflection to 0.106 for the last.
        r.two_theta = {tt, tt + 0.09f + 0.004f * float(k)};
        // The factor depends on the angle, so the second wavelength needs one worked out at its
        // own position.
        r.lp[1] = reflection_type_util::angle_factor(r.two_theta[1], 0, false);
        // From here on each factor differs from one reflection to the next, so that a wrong index
        // or a dropped factor changes the recorded bits.
        r.corr = {0.9f + 0.02f * float(k), 0.85f + 0.03f * float(k)};
        r.po = 1.1f - 0.05f * float(k);
        r.fc = 2.5f + 0.7f * float(k);
        r.h = hkl[k][0];
        r.k = hkl[k][1];
        r.l = hkl[k][2];
        r.window = 12.0f + float(k);
        r.window_scale = 1.0f + 0.1f * float(k);
        refl.push_back(r);
    }
    return refl;
}

// Parameters that are not listed keep the default of the kind; the first of each pair is the index
// into params.
PROFILE_FUNCTION_T set_with(Kind kind, std::initializer_list<std::pair<int, float>> values) {
    PROFILE_FUNCTION_T s = defaults(kind);
    for (auto [i, v] : values) s.params[std::size_t(i)].value = v;
    return s;
}

// The parameter sets of a kind: a general one with asymmetry, one whose
// shape falls outside its range, one whose width is floored.
std::vector<std::pair<std::string, PROFILE_FUNCTION_T>> sets_of(Kind kind) {
    // Parameter 3 has another range in each kind, hence the two values. Pearson VII uses at most
    // 20, so 25 is limited, while a pseudo-Voigt share of 1.2 exceeds 1. Parameters 0 to 2 make up
    // the width, and setting them to zero or nearly zero brings it down to its floor.
    const bool p7 = kind == Kind::Pearson7;
    return {
        {"general", set_with(kind, {{0, 0.015f}, {1, -0.008f}, {2, 0.011f}, {3, p7 ? 1.7f : 0.45f},
                                    {4, p7 ? 9.0f : 0.15f}, {5, p7 ? 40.0f : 0.07f}, {6, 0.04f}, {7, 0.025f},
                                    {8, 0.012f}, {9, -0.008f}})},
        {"outside", set_with(kind, {{3, p7 ? 25.0f : 1.2f}, {6, 0.02f}})},
        {"floored", set_with(kind, {{0, 0.0f}, {1, 0.0f}, {2, p7 ? 0.0f : 0.00005f}, {3, p7 ? 0.4f : 0.5f}})},
    };
}

// The single-precision grid 20..60 degrees at 0.02.
std::vector<float> fixture_points() { return grid(20.0f, 60.0f, 0.02f); }

// Profile, constants, widths and status of one kind for one set at one or
// two wavelengths; leaves the phase's constants for the readers.
void run_profile(Outputs& o, const std::string& tag, Kind kind, const PROFILE_FUNCTION_T& s,
                 std::vector<REFLECTION_TYPE>& refl, std::span<const float> x, int nwl, int phase) {
    // The start value of -1 would show in the record if the status were not set.
    int status = -1;
    const std::vector<float> y = profile_of(kind, s, refl, x, status, phase, nwl, {1.0f, 0.48f});
    o.add(tag + ".profile", y);
    o.add(tag + ".status", status);
    std::vector<float> widths, constants;
    // The table entry is read only after profile_of has filled it for this phase.
    const PD_PHASE_INFO& c = pd_phase_table[std::size_t(phase)];
    // The wavelength runs outside and the reflection inside; this order is part of the recorded
    // hash. Only the wavelengths in use are read.
    for (int j = 0; j < nwl; ++j)
        for (int k = 0; k < int(refl.size()); ++k) {
            widths.push_back(refl[std::size_t(k)].fwhm[std::size_t(j)]);
            // Four constants are read for Pearson VII and two for pseudo-Voigt.
            for (int q = 0; q < (kind == Kind::Pearson7 ? 4 : 2); ++q) constants.push_back(c.c(k, j, q));
        }
    o.add(tag + ".fwhm", widths);
    o.add(tag + ".constants", constants);
}

// run_profile must have been called before with the same set, reflections and phase, because these
// operations work from the constants it left behind.
void run_readers(Outputs& o, const std::string& tag, Kind kind, const PROFILE_FUNCTION_T& s,
                 std::vector<REFLECTION_TYPE>& refl, std::span<const float> x, int nwl, int phase) {
    const bool p7 = kind == Kind::Pearson7;
    const std::vector<float> ratios{1.0f, 0.48f};
    const int n = int(x.size()), nref = int(refl.size());

    // Spread terms: three columns of terms.
    numutil::Matrix<Term5> terms(nref, 3), sums(n, 3);
    // The terms differ in all three indices and take both signs: k = 0, col = 2, q = 0 gives 0.1 -
    // 0.6 = -0.5, and k = 4, col = 0, q = 4 gives 4.5.
    for (int k = 0; k < nref; ++k)
        for (int col = 0; col < 3; ++col)
            for (int q = 0; q < 5; ++q) terms(k, col)[std::size_t(q)] = 0.1f * float(k + 1) - 0.3f * float(col) + float(q);
    if (p7) pearson7_spread_terms(refl, s, 0, nref - 1, x, terms, sums, nwl, ratios, 0.8f, phase);
    else pvoigt_spread_terms(refl, s, 0, nref - 1, x, terms, sums, nwl, ratios, 0.8f, phase);
    o.add(tag + ".spread", sums);

    // Le Bail partition over a pattern with some negative net counts.
    std::vector<float> observed(x.size()), calculated(x.size()), background(x.size());
    // The background changes every 300 points, or 6 degrees. From 26 to 32 degrees it lies 1 above
    // the observed counts, so the net is negative around the peaks at 31.2 and 31.5, while those
    // at 24 and 47 have positive net counts.
    for (std::size_t i = 0; i < x.size(); ++i) {
        calculated[i] = 50.0f + 40.0f * std::sin(0.05f * float(i));
        observed[i] = calculated[i] * (1.0f + 0.1f * std::cos(0.11f * float(i)));
        background[i] = (i / 300) % 2 ? observed[i] + 1.0f : 3.0f;
    }
    // An intensity left at -1 would show that the extraction did not write it.
    std::vector<float> calc_int(refl.size()), obs_int(refl.size(), -1.0f);
    for (int k = 0; k < nref; ++k) calc_int[std::size_t(k)] = 100.0f + 10.0f * float(k);
    const testfiles::TempFolder folder("profile_records");
    const std::string listing = folder / "listing.txt";
    // The extraction reports to the listing, so its text is caught in a file and recorded like any
    // other output.
    EXPECT_TRUE(fileutil::set_listing_file(listing));
    const int zeroed =
        p7 ? pearson7_extract_intensities(refl, 0, nref - 1, calc_int, obs_int, s, 0.9f, observed, calculated, x,
                                          background, phase)
           : pvoigt_extract_intensities(refl, 0, nref - 1, calc_int, obs_int, s, 0.9f, observed, calculated, x,
                                        background, phase);
    fileutil::set_listing_file("");
    o.add(tag + ".extract", obs_int);
    o.add(tag + ".extract.zeroed", zeroed);
    std::ifstream in(listing);
    std::vector<float> listed;
    // Reading by character keeps blanks and line ends, so a change in the layout of the listing
    // changes the hash too.
    for (char ch; in.get(ch);) listed.push_back(float(ch));
    o.add(tag + ".extract.listing", listed);

    // The single peak of every reflection.
    std::vector<float> base(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) base[i] = 5.0f + 0.01f * float(i);
    for (int k = 0; k < nref; ++k) {
        // Both vectors start with one element, so a call that leaves them alone is told apart from
        // one that empties them.
        std::vector<float> positions{-1.0f}, peak{-1.0f};
        int status = -1;
        if (p7)
            pearson7_single_peak(s, refl[std::size_t(k)], k, x, base, 1.3f, nwl, ratios, phase, positions, peak,
                                 status);
        else
            pvoigt_single_peak(s, refl[std::size_t(k)], k, x, base, 1.3f, nwl, ratios, phase, positions, peak, status);
        // All five reflections add to the same three records, whose counts are thus totals over
        // the peaks.
        o.add(tag + ".single.positions", positions);
        o.add(tag + ".single.peak", peak);
        o.add(tag + ".single.status", status);
    }

    if (p7) {
        // There is one entry for each reflection, and the first and last share the entry 1.
        std::vector<int> columns{1, 0, 2, 3, 1};
        // A start value other than zero lets the bits show whether an element was set, added to or
        // left alone.
        numutil::MatrixD matrix(n, 3, -2.0);
        int status = -1;
        pearson7_intensity_columns(s, refl, columns, x, 0.75f, matrix, nwl, 0.48f, phase, status);
        o.add(tag + ".columns", matrix);
        o.add(tag + ".columns.status", status);
    }
}

void run_derivatives(Outputs& o, const std::string& tag, Kind kind, const PROFILE_FUNCTION_T& s,
                     const std::vector<REFLECTION_TYPE>& refl, std::span<const float> x, int nwl, int phase,
                     const spginfom::SPACEG_TYPE& g) {
    const int n = int(x.size()), nref = int(refl.size());
    std::vector<float> moduli, fsq_theta, po_derivatives;
    for (int k = 0; k < nref; ++k) {
        // The moduli are set apart from fc, so using one in place of the other changes the result.
        moduli.push_back(refl[std::size_t(k)].fc * 1.1f);
        fsq_theta.push_back(0.3f - 0.1f * float(k));
        po_derivatives.push_back(0.5f + 0.2f * float(k));
    }
    const std::vector<float> ratios{1.0f, 0.48f};
    // Variant 0 refines cell and profile with roughness type 3; 1 leaves out the profile and takes
    // type 4 and the other polarisation kind; 2 leaves out the cell and has no roughness type; 3
    // sets the orientation column to 0 and takes only some of the reflections.
    for (int variant = 0; variant < 4; ++variant) {
        Pearson7DerivativeInputs in;
        in.moduli = moduli;
        in.fsq_theta = fsq_theta;
        in.po_derivatives = po_derivatives;
        in.ratios = ratios;
        in.scale = 0.65f;
        in.refine_cell = variant != 2;
        in.refine_profile = variant != 1;
        in.nwl = nwl;
        in.po_column = variant == 3 ? 0 : 2;
        in.roughness_type = variant == 0 ? 3 : (variant == 1 ? 4 : 0);
        in.roughness_columns = {variant == 2 ? 0 : 4, 5};
        in.roughness = {0.3f, 0.2f};
        in.polarisation_kind = variant == 1 ? 1 : 0;
        in.lambda = kLambda;
        in.cell = {4.1f, 4.1f, 4.1f, 90, 90, 90};
        // Only a pointer is stored, so the group must outlive the call; run_kind owns it.
        in.spacegroup = &g;
        in.phase = phase;
        const std::string v = tag + ".derivs" + std::to_string(variant);
        // Each output starts from a value of its own, which becomes part of the record wherever
        // the call keeps it or adds to it.
        std::vector<float> zero(x.size(), 0.25f);
        numutil::MatrixF width(n, 3, 0.5f), shape(n, 7, -0.5f), cell(n, 6, 9.0f);
        // Both bounds are inclusive. Variant 3 takes reflections 1 to 3, leaving out the first and
        // the last.
        const int first = variant == 3 ? 1 : 0, last = variant == 3 ? 3 : nref - 1;
        // The fifth output depends on the kind: a double-precision matrix of five columns for
        // Pearson VII, one float vector for pseudo-Voigt.
        if (kind == Kind::Pearson7) {
            numutil::MatrixD params(n, 5, 1.5);
            pearson7_derivatives(s, first, last, x, refl, in, {&zero, &width, &shape, &cell, &params});
            o.add(v + ".params", params);
        } else {
            std::vector<float> po(x.size(), 7.0f);
            pvoigt_derivatives(s, first, last, x, refl, in, {&zero, &width, &shape, &cell, &po});
            o.add(v + ".po", po);
        }
        o.add(v + ".zero", zero);
        o.add(v + ".width", width);
        o.add(v + ".shape", shape);
        o.add(v + ".cell", cell);
    }
}

Outputs run_kind(Kind kind) {
    const spginfom::SPACEG_TYPE g = calc_group("P m -3 m");
    const std::vector<float> x = fixture_points();
    const std::string name = kind == Kind::Pearson7 ? "pearson7" : "pvoigt";
    Outputs o;
    // A phase other than 0 makes an index that ignores the phase show up.
    const int phase = 2;
    for (const auto& [set_name, s] : sets_of(kind))
        for (int nwl = 1; nwl <= 2; ++nwl) {
            const std::string tag = name + "." + set_name + ".nwl" + std::to_string(nwl);
            // The reflections are made afresh for each run, because run_profile stores widths in
            // them that must not carry over to the next set.
            std::vector<REFLECTION_TYPE> refl = fixture_reflections();
            // The profile comes first, since it fills the widths and constants that the later
            // operations use.
            run_profile(o, tag, kind, s, refl, x, nwl, phase);
            run_derivatives(o, tag, kind, s, refl, x, nwl, phase, g);
            run_readers(o, tag, kind, s, refl, x, nwl, phase);
        }
    return o;
}

}  // namespace

// The names of the two tests begin with pearson7 and pvoigt, so their lines cannot clash in the
// shared file.
TEST(ProfileRecords, PearsonSevenOutputsKeepTheirRecordedBits) { expect_recorded(run_kind(Kind::Pearson7)); }

TEST(ProfileRecords, PseudoVoigtOutputsKeepTheirRecordedBits) { expect_recorded(run_kind(Kind::PseudoVoigt)); }
