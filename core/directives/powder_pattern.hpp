// Calculated powder pattern of a set of phases and the pattern command of
// the directive language.
//
// Every phase's reflections are spread over a 2θ grid with one profile
// function (Pearson VII, pseudo-Voigt or Thompson-Cox-Hastings) of a
// constant width; the phases are summed with scales weight / (density V²)
// and the sum is normalised so that the strongest point stands at the scale
// above a constant background.
//
// Pattern command lines (keywords: abbreviations of at least 4 letters):
//
//     out.xy                 <- first line only: the output file, as written
//     range 10 60            <- 2θ from [to] (5, 70)
//     profile p-v            <- pears | p-v | tchz, exactly (pears)
//     fwhm 0.08              <- degrees (0.1)
//     scale 1000 / background 50
//     shapepar v1 .. v10     <- profile parameter values (used from two on)
//     weight 0.7 0.3         <- weight fractions of the phases
//
// One wavelength, the default (Cu Kα1), and a step of 0.02°.  The file holds the header
// "#      2theta    yoss" and one "2θ intensity" line per point.
//
// Values refused with the line and the reason: a number too large to be one,
// a 2θ outside 0..180°, a negative weight.  A grid of more than
// kMaxPatternPoints points is refused by the generation.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "core/directives/commands.hpp"
#include "core/pattern/dataset.hpp"
#include "core/structure/crystal_phase.hpp"
#include "core/util/errormod.hpp"

namespace powder_pattern {

inline constexpr float kMaxTwoTheta = 180.0f;           // degrees; the lowest is 0
inline constexpr int kMaxPatternPoints = 1'000'000;     // 0..180° in steps of 0.00018°

struct pattern_settings {
    int nwavelengths = 1;
    std::array<float, 2> wavelengths{datasetmod::kDefaultWavelength<float>, 1.54443f};
    std::array<float, 2> wavelength_ratios{1.0f, 0.5f};
    float two_theta_min = 5.0f;
    float two_theta_max = 70.0f;
    float two_theta_step = 0.02f;
    float fwhm = 0.1f;
    float pattern_scale = 1000.0f;
    float background_level = 0.0f;
    int profile_kind = 0;
    int nshape = 0;
    std::array<float, 10> shape_params{};
};

/// "Error generating powder pattern" when there is no phase or a phase
/// without reflections in range (the outputs then hold what was made), and
/// the same followed by the reason when the grid has no point or more than
/// kMaxPatternPoints.
void generate_powder_pattern(std::vector<float>& two_theta, std::vector<float>& intensity,
                             crystal_phase::ReflectionList& reflections, const crystal_phase::PhaseArray& phases,
                             float tmin, float tmax, float step, std::span<const float> wavelengths,
                             std::span<const float> ratios, int sf_option, bool sf_flag, float fwhm, float scale,
                             const std::vector<float>& weights, float background, int kind, int nshape,
                             const std::array<float, 10>& shape, errormod::ERROR_TYPE& error);
void generate_pattern_directive(std::vector<float>& two_theta, std::vector<float>& intensity,
                                crystal_phase::ReflectionList& reflections, const crystal_phase::PhaseArray& phases,
                                const pattern_settings& settings, const std::vector<float>& weights,
                                errormod::ERROR_TYPE& error);
/// What a pattern command asks for.
struct PatternRequest {
    pattern_settings settings;
    std::vector<float> weights;  // normalised; {-1} when none were given
    std::string output;
};
/// Reads the command's lines; false with "Error reading directive <line>"
/// (failed_line: its number) at the first line that cannot be read.
bool read_pattern_request(const commandsmod::COMMAND_TYPE& command, PatternRequest& request,
                          errormod::ERROR_TYPE& error, int* failed_line = nullptr);
/// The pattern command.  failed_line receives the 1-based line of an error.
void powder_pattern_directive(const commandsmod::COMMAND_TYPE& command, const crystal_phase::PhaseArray& phases,
                              errormod::ERROR_TYPE& error, int* failed_line = nullptr);
/// The XY file: header, then "%16.6f %16.9E" per point; false (and the
/// reason, when asked for) when the file cannot be written or the name is no
/// regular file (job_files.hpp); nothing is left behind then.
bool write_pattern_xy(const std::string& name, const std::vector<float>& x, const std::vector<float>& y,
                      const std::string& header, std::string* reason = nullptr);

}  // namespace powder_pattern
