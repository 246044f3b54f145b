/*
 * Turns the lines of a pattern command into settings, computes the summed profile of the phases on
 * one common 2theta grid and writes it as text. The command passes through three stages in order:
 * reading the request, generating the curve and writing the file; an error record set in one stage
 * ends the run before the next. The generator rebuilds each phase in a single working phase, so
 * the caller's phases stay unchanged, and adds its scaled profile to the intensity array. The
 * profile code keeps a table of its own per phase, which has to be allocated and filled before a
 * profile is computed.
 */
#include "core/directives/powder_pattern.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/calc/profile_frame.hpp"
#include "core/calc/profile_phase.hpp"
#include "core/directives/job_files.hpp"
#include "core/numerics/array_ops.hpp"
#include "core/numerics/epsilon.hpp"
#include "core/phase_reflections/phase_profile.hpp"
#include "core/phase_reflections/phase_reflections.hpp"
#include "core/util/getnum.hpp"
#include "core/util/keywords.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace powder_pattern {

namespace {

// The plain text stands alone for most failures; the refusal of too many grid points appends its
// reason to it.
constexpr const char* kGenerationError = "Error generating powder pattern";

// The exponent letter is put in upper case before padding to 16 characters, so the column reads as
// %16.9E.
std::string scientific_field(float v) {
    std::string s = numfmt::exp_text(v, 9);
    std::replace(s.begin(), s.end(), 'e', 'E');
    return numfmt::right_aligned(s, 16);
}

// GETNUM fills a buffer of 100 values and reports the count in n, to which the result is cut. A
// negative count is raised to 0 before the cast, which would otherwise turn it into a huge size.
// Text without numbers gives an empty vector.
std::vector<float> numbers(std::string_view text) {
    std::vector<float> reals(100);
    int n = 0;
    getnum::GETNUM(text, reals, nullptr, n);
    reals.resize(static_cast<std::size_t>(std::max(n, 0)));
    return reals;
}

}  // namespace

// The grid is fixed first, then every phase is computed on it and summed, and the sum is
// normalised last. A failure inside the phase loop returns before the normalisation, so intensity
// then holds the raw sum of the phases done so far.
void generate_powder_pattern(std::vector<float>& two_theta, std::vector<float>& intensity,
                             crystal_phase::ReflectionList& reflections, const crystal_phase::PhaseArray& phases,
                             float tmin, float tmax, float step, std::span<const float> wavelengths,
                             std::span<const float> ratios, int sf_option, bool sf_flag, float fwhm, float scale,
                             const std::vector<float>& weights, float background, int kind, int nshape,
                             const std::array<float, 10>& shape, errormod::ERROR_TYPE& error) {
    two_theta.clear();
    intensity.clear();
    errormod::error_clear(error);
    crystal_phase::CRYSTAL_PHASE_T work = crystal_phase::default_phase();
    profile_function::PROFILE_FUNCTION_T p7, pv, tch;
    const int n = static_cast<int>(phases.size());
    // The negated test also refuses a step that is not a number.
    if (n == 0 || !(step > 0.0f)) return errormod::error_set(error, kGenerationError);

    // A phase without atoms has only its listed reflections, so the grid is narrowed to the range
    // they cover: with limits 5 to 70 and a list from 12.5 to 58 it runs from 12.5 to 58. Phases
    // with atoms generate their own reflections and do not narrow it. An empty list leaves a and b
    // at the opposite float limits, which makes the span negative and is refused below.
    float lo = tmin, hi = tmax;
    for (const crystal_phase::CRYSTAL_PHASE_T& p : phases) {
        if (!p.atoms.empty()) continue;
        float a = std::numeric_limits<float>::max(), b = -std::numeric_limits<float>::max();
        for (const auto& r : p.reflections) {
            a = std::min(a, r.two_theta[0]);
            b = std::max(b, r.two_theta[0]);
        }
        lo = std::max(lo, a);
        hi = std::min(hi, b);
    }
    // Counts the points with both ends included: 5 to 70 in steps of 0.02 gives 3250 + 1 = 3251.
    const float span = (hi - lo) / step + 1.0f;
    if (!(span >= 1.0f)) return errormod::error_set(error, kGenerationError);  // no grid point
    // This must come before the cast to int, which is undefined for values out of range. The bound
    // is one above the limit because the span is rounded down afterwards, so 1000000.5 still makes
    // 1000000 points.
    if (!(span < static_cast<float>(kMaxPatternPoints) + 1.0f)) {
        return errormod::error_set(error, std::string(kGenerationError) + ": 2theta from " +
                                              numfmt::short_real(lo, 6) + " to " + numfmt::short_real(hi, 6) +
                                              " in steps of " + numfmt::short_real(step, 6) + " needs more than " +
                                              std::to_string(kMaxPatternPoints) + " points");
    }
    const int npts = static_cast<int>(std::floor(span));
    if (npts < 1) return errormod::error_set(error, kGenerationError);
    two_theta = numutil::arth_r(lo, step, npts);
    // The last grid point can lie below hi: 5 to 70 in steps of 0.03 gives 2167 points ending at
    // 69.98. Reflections are generated up to this point, not up to hi.
    const float hi_grid = two_theta.back();
    intensity.assign(static_cast<std::size_t>(npts), 0.0f);

    // Shape values count only from two on; with fewer, the profiles are set up from the width
    // alone. The whole array of ten is passed, whatever nshape is.
    if (nshape >= 2)
        profile_function::profile_init_all_params(&p7, &pv, &tch, fwhm, std::span<const float>(shape));
    else
        profile_function::profile_init_all_params(&p7, &pv, &tch, fwhm);
    // Makes room for n phases; the loop fills entry i before profile_compute is called with the
    // same i.
    profile_function::pd_phase_info_alloc(n);
    const int nwl = static_cast<int>(wavelengths.size());
    for (int i = 0; i < n; ++i) {
        const crystal_phase::CRYSTAL_PHASE_T& source = phases[static_cast<std::size_t>(i)];
        crystal_phase::phase_set_properties(work, &source.atoms, nullptr, std::nullopt, &source.spacegroup,
                                            &source.cell, &source.content);
        // Both flags are taken from the source itself, since the call above is not given them.
        work.has_cell = source.has_cell;
        work.has_spacegroup = source.has_spacegroup;
        if (work.atoms.empty())
            crystal_phase::phase_set_reflections(work, source.reflections);
        else
            crystal_phase::phase_generate_reflections(work, lo, hi_grid, wavelengths);
        // A phase with no reflection on the grid fails the whole pattern instead of being left out
        // of the sum.
        if (work.reflections.empty()) return errormod::error_set(error, kGenerationError);
        // Without atoms no structure factor can be calculated, so the observed modulus takes its
        // place. The moduli collected below are read from fc in both cases.
        if (work.atoms.empty())
            for (auto& r : work.reflections) r.fc = r.fo;
        else
            crystal_phase::phase_structure_factors_b(work, sf_option, sf_flag);
        crystal_phase::phase_lp_factors(work, 0, false, nwl);
        const int nref = static_cast<int>(work.reflections.size());
        profile_function::pd_phase_info_set(i, nref, nwl);
        std::vector<float> moduli(work.reflections.size());
        for (std::size_t k = 0; k < moduli.size(); ++k) moduli[k] = work.reflections[k].fc;
        work.profile.assign(static_cast<std::size_t>(npts), 0.0f);
        int status = 0;
        profile_function::profile_compute(moduli, npts, two_theta, work.profile, work.reflections, nref, nwl, ratios,
                                          p7, pv, tch, kind, i, status);
        // Only the first phase's reflections are handed back to the caller.
        if (i == 0) reflections = work.reflections;
        // A weight fraction is proportional to scale times density times volume squared, hence the
        // division. A weight of 0.5 with density 2 and volume 100 gives 0.5 / (2 x 10000) =
        // 2.5e-5. A negative weight, such as the -1 put in when none were given, does not touch
        // the scale.
        if (i < static_cast<int>(weights.size()) && weights[static_cast<std::size_t>(i)] >= 0.0f) {
            const float rho = crystal_phase::phase_update_density(work);
            const float v = unit_cell::cell_get_volume(work.cell);
            work.scale = weights[static_cast<std::size_t>(i)] / (rho * v * v);
        }
        for (int k = 0; k < npts; ++k)
            intensity[static_cast<std::size_t>(k)] += work.scale * work.profile[static_cast<std::size_t>(k)];
    }
    const float ymax = *std::max_element(intensity.begin(), intensity.end());
    // A pattern with practically no maximum is left as summed, without background, because
    // dividing by it would give meaningless numbers.
    if (std::fabs(ymax) > numutil::kEpsilonF) {
        // With the scale above the background, the scale is the height of the strongest point:
        // scale 1000 and background 50 put it at 1000 and a point half as strong at 525. Otherwise
        // the scale is added on top: scale 40 and background 50 give at most 90.
        for (float& y : intensity) y = scale > background ? background + (scale - background) * y / ymax
                                                          : background + scale * y / ymax;
    }
}

void generate_pattern_directive(std::vector<float>& two_theta, std::vector<float>& intensity,
                                crystal_phase::ReflectionList& reflections, const crystal_phase::PhaseArray& phases,
                                const pattern_settings& s, const std::vector<float>& weights,
                                errormod::ERROR_TYPE& error) {
    // The count is clamped to the two entries the arrays hold, so the spans cannot run past them.
    const std::size_t nwl = static_cast<std::size_t>(std::clamp(s.nwavelengths, 0, 2));
    generate_powder_pattern(two_theta, intensity, reflections, phases, s.two_theta_min, s.two_theta_max,
                            s.two_theta_step, std::span<const float>(s.wavelengths.data(), nwl),
                            std::span<const float>(s.wavelength_ratios.data(), nwl), 0, false, s.fwhm,
                            s.pattern_scale, weights, s.background_level, s.profile_kind, s.nshape, s.shape_params,
                            error);
}

// The text is built completely in memory and handed over in one call. The shorter of x and y
// decides the number of lines, and an empty header writes no header line.
bool write_pattern_xy(const std::string& name, const std::vector<float>& x, const std::vector<float>& y,
                      const std::string& header, std::string* reason) {
    std::string text;
    if (!header.empty()) text += std::string(textutil::trim_right(header)) + '\n';
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
        text += numfmt::fixed_text(x[i], 6, 16) + ' ' + scientific_field(y[i]) + '\n';
    std::string why;
    const bool ok = job_files::write_output_file(name, text, why);
    if (reason) *reason = why;
    return ok;
}

bool read_pattern_request(const commandsmod::COMMAND_TYPE& command, PatternRequest& request,
                          errormod::ERROR_TYPE& error, int* failed_line) {
    // The position of a word here is the case number in the switch below, so both must be changed
    // together.
    static constexpr std::array<std::string_view, 7> kWords{"background", "fwhm",   "scale", "range",
                                                            "profile",    "shapepar", "weight"};
    request = PatternRequest{};
    pattern_settings& s = request.settings;
    std::string& output = request.output;
    std::vector<float>& weights = request.weights;
    errormod::error_clear(error);
    if (failed_line) *failed_line = 0;
    // A command without lines is no error; the caller has to test the count again, as the request
    // then names no file.
    if (command.ndirectives == 0) return true;
    for (int m = 1; m <= command.ndirectives; ++m) {
        const std::string line = commandsmod::command_directive(command, m);
        const std::string_view t = textutil::trim_both(line);
        const std::size_t b = t.find(' ');
        const std::string word(b == std::string_view::npos ? t : t.substr(0, b));
        const std::string rest(b == std::string_view::npos ? std::string_view{} : textutil::trim_both(t.substr(b)));
        int which = -1;
        for (std::size_t k = 0; k < kWords.size() && which < 0; ++k)
            if (keywordmod::abbreviation_of(word, kWords[k], 4)) which = static_cast<int>(k);
        bool bad = false;
        // Two kinds of refusal are kept apart: bad gives the plain message, while a reason is
        // appended to it.
        std::string reason;  // why a value that reads is refused
        const float zero = 0.0f;
        const auto finite = [&](const std::vector<float>& v) {
            for (float x : v)
                if (!std::isfinite(x)) reason = "the value is too large to be a number";
            return reason.empty();
        };
        switch (which) {
            case 0: bad = getnum::first_real(rest, s.background_level, &zero); break;
            case 1: bad = getnum::first_real(rest, s.fwhm, &zero); break;
            case 2: bad = getnum::first_real(rest, s.pattern_scale, &zero); break;
            // One value moves only the lower limit, so "range 10" means 10 to 70 by default. The
            // order of two values is not tested here; "range 60 10" is read and then refused by
            // the generator for having no grid point.
            case 3: {
                const std::vector<float> v = numbers(rest);
                if (!finite(v)) break;
                for (float x : v)
                    if (x < 0.0f || x > kMaxTwoTheta) reason = "2theta must lie between 0 and 180 degrees";
                if (!reason.empty()) break;
                if (v.size() == 1) {
                    s.two_theta_min = v[0];
                } else if (v.size() == 2) {
                    s.two_theta_min = v[0];
                    s.two_theta_max = v[1];
                } else {
                    bad = true;
                }
                break;
            }
            case 4:
                if (rest == "pears") s.profile_kind = 0;
                else if (rest == "p-v") s.profile_kind = 1;
                else if (rest == "tchz") s.profile_kind = 2;
                else bad = true;
                break;
            // The count is limited by the ten places of shape_params.
            case 5: {
                const std::vector<float> v = numbers(rest);
                if (v.empty() || v.size() > 10) {
                    bad = true;
                } else if (finite(v)) {
                    std::copy(v.begin(), v.end(), s.shape_params.begin());
                    s.nshape = static_cast<int>(v.size());
                }
                break;
            }
            // Fractions are divided by their sum, so "70 30" becomes 0.7 and 0.3. Single zeros
            // pass as long as the sum is positive. The sum is tested separately because finite
            // values can still add up to infinity.
            case 6: {
                const std::vector<float> v = numbers(rest);
                float sum = 0.0f;
                for (float x : v) sum += x;
                if (v.empty()) bad = true;
                else if (!finite(v)) break;
                else if (std::any_of(v.begin(), v.end(), [](float x) { return x < 0.0f; }))
                    reason = "a weight fraction cannot be negative";
                else if (!(sum > 0.0f) || !std::isfinite(sum)) reason = "the weights must have a positive, finite sum";
                else for (float x : v) weights.push_back(x / sum);
                break;
            }
            default:
                if (m == 1) output = word;
                else bad = true;
                break;
        }
        // first_real only tells whether a number was read, so the three single values are tested
        // for overflow here.
        if (!bad && (which == 0 || which == 1 || which == 2)) {
            const float v = which == 0 ? s.background_level : which == 1 ? s.fwhm : s.pattern_scale;
            finite({v});
        }
        if (bad || !reason.empty()) {
            errormod::error_set(error, "Error reading directive " + line + (bad ? "" : ": " + reason));
            if (failed_line) *failed_line = m;
            return false;
        }
    }
    // The negative entry tells the generator that no weights were given.
    if (weights.empty()) weights = {-1.0f};
    if (output.empty()) {
        errormod::error_set(error, "The pattern command names no output file on its first line");
        if (failed_line) *failed_line = 1;
        return false;
    }
    return true;
}

void powder_pattern_directive(const commandsmod::COMMAND_TYPE& command, const crystal_phase::PhaseArray& phases,
                              errormod::ERROR_TYPE& error, int* failed_line) {
    PatternRequest request;
    if (!read_pattern_request(command, request, error, failed_line)) return;
    if (command.ndirectives == 0) return;  // nothing asked for
    const pattern_settings& s = request.settings;
    const std::string& output = request.output;
    const std::vector<float>& weights = request.weights;
    std::vector<float> x, y;
    crystal_phase::ReflectionList reflections;
    generate_pattern_directive(x, y, reflections, phases, s, weights, error);
    if (error.error) return;
    std::string reason;
    if (!write_pattern_xy(output, x, y, "#      2theta    yoss", &reason)) {
        errormod::error_set(error, "Cannot write the calculated pattern file " + output + ": " + reason);
        if (failed_line) *failed_line = 1;
    }
}

}  // namespace powder_pattern
