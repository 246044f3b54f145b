// The observed powder pattern of the computing core and the list of them.
//
// DATASET_TYPE owns every array it holds; copies are deep.  Points are
// numbered from 0: the active range is first..last (both inclusive), and
// `background`, `calc` and `smoothed` hold one value per point of it, value
// k belonging to point first + k.  An empty pattern has first 0, last -1.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/crystal/element_data.hpp"
#include "core/records/profile_record.hpp"
#include "core/util/pointmod.hpp"

namespace datasetmod {

using pointmod::POINT_TYPE;  // anchor points, peak markers

inline constexpr std::size_t kFileNameLength = 256;
inline constexpr int kBackgroundCoefficients = 36;

// The default radiation, for a pattern whose file states none and nobody
// was asked, and wherever no pattern gives a wavelength: Cu Kα1 (in either
// precision) and, as a second line, the 32-bit real nearest to Cu Kα2.
template <class T>
inline constexpr T kDefaultWavelength = elements::kCuKalpha1<T>;
inline constexpr float kDefaultWavelength2 = 1.5444274f;

// The primary (first) of a list of wavelengths, the default for none.
template <class T = float>
T primary_wavelength(std::span<const float> wavelengths) {
    return wavelengths.empty() ? kDefaultWavelength<T> : static_cast<T>(wavelengths.front());
}

// What the abscissa of a pattern's points is, as read from its file (the
// numbers that the readers and the stored pattern record keep); a pattern
// in the list always holds 2θ.  Not the plot's choice of axis.
enum PatternAbscissa : int { kAbscissaTwoTheta = 1, kAbscissaDSpacing = 2 };

// Background types (the numbers that cross to the dialog and are stored
// with the pattern).
enum BackgroundType : int {
    kBackChebyshev = 0, kBackPolynomial = 1, kBackCosine = 2, kBackSpline = 3,
    kBackBezier = 4, kBackFilter = 5, kBackNone = 6
};

struct background_settings {
    int type = kBackChebyshev;
    bool automatic = true;   // types 0 to 2: choose the coefficient count
    int ncoef = 6;           // 1 to 36
    int iterations = 5;      // filter: clip-and-smooth passes
    int half_window = 50;    // filter: points on each side of the mean
    float range_min = 0.0f;  // filter range, 2θ degrees
    float range_max = 0.0f;
};

// Smoothing methods (the numbers that cross to the dialog): Savitzky-Golay,
// a running mean (the dialog's adjacent averaging).
enum SmoothingMethod : int { kSmoothSavitzkyGolay = 0, kSmoothRunningMean = 1 };

struct smoothing_settings {
    int method = kSmoothSavitzkyGolay;  // a SmoothingMethod
    int sg_points = 4;       // points on each side of the centre
    int mean_points = 4;
    int order = 5;           // Savitzky-Golay polynomial degree
};
static_assert(sizeof(smoothing_settings) == 16);

// Display record of one plot curve: eight style integers and the display
// state (1 shown, 0 hidden, -1 not applicable in the plot mode).
struct curve_style {
    std::array<int, 8> style{};
    int state = 0;
};

struct DATASET_TYPE {
    std::vector<float> twotheta;       // stored 2θ, ascending
    std::vector<float> twotheta_work;  // 2θ after the corrections; plot and background use it
    std::vector<float> intensity;
    std::vector<float> calc;           // calculated profile over the active range
    std::vector<float> net;
    std::vector<float> aux_profile;
    int nwave = 0;
    std::vector<float> wavelength;     // Å, the first is the primary one
    std::vector<float> wave_ratio;
    int radtype = elements::kXray;     // an elements::RadiationKind
    bool synchrotron = false;
    // The file stated no wavelength and nobody was asked: the wavelengths
    // are the default radiation.  Setting the wavelengths clears it.
    bool wavelength_assumed = false;
    std::string file_name;             // at most 256 characters, no trailing blanks
    float step = 0.0f;
    float twotheta_min = 0.0f;
    float twotheta_max = 0.0f;
    float dmin = 0.0f;
    PatternAbscissa kind = kAbscissaTwoTheta;
    int first = 0;
    int last = -1;
    int correction_mode = 1;
    float zero_shift = 0.0f;           // degrees
    float displacement = 0.0f;         // radians
    float transparency = 0.0f;         // radians
    bool normalised = false;
    bool back_subtracted = false;
    bool kalpha2_stripped = false;
    bool kalpha2_stated_none = false;  // its file states that it has no K-alpha2
    std::vector<float> background;     // over the active range
    datasetmod::background_settings background_settings;
    std::vector<POINT_TYPE> anchor_points;  // ascending x
    float background_centre = 0.0f;
    std::vector<float> background_coef;
    std::vector<int> background_codes;
    std::vector<float> background_aux;
    smoothing_settings smoothing;
    std::vector<float> smoothed;       // preview until committed
    // Per-phase profile settings, indexed by phase: the type picks the set
    // in use; every phase keeps a set of each kind.
    std::vector<int> profile_types;
    profile_function::ProfileSets pearson7_sets;
    profile_function::ProfileSets pvoigt_sets;
    profile_function::ProfileSets tchpv_sets;
    curve_style style{{1, 26, 36, 1, 1, 1, 3, 8}, 1};
};

// Record operations.
int dataset_npoints(const DATASET_TYPE& p);
int dataset_ncalc(const DATASET_TYPE& p);
float dataset_dspacing_at(const DATASET_TYPE& p, int i);
int dataset_nbackground_points(const DATASET_TYPE& p);
float dataset_first_2theta(const DATASET_TYPE& p);
float dataset_last_2theta(const DATASET_TYPE& p);
float dataset_first_work_2theta(const DATASET_TYPE& p);
float dataset_last_work_2theta(const DATASET_TYPE& p);
float dataset_dmin(const DATASET_TYPE& p);
int dataset_count_coded_coefficients(const DATASET_TYPE& p);
bool dataset_has_background(const DATASET_TYPE& p);
void dataset_set_wavelengths(DATASET_TYPE& p, int n, const float* waves, const float* ratios = nullptr);
void dataset_set_data(DATASET_TYPE& p, const float* x, const float* y, int n, std::string_view name,
                      PatternAbscissa kind, const float* x_work = nullptr);
// The same, the arrays taken over (2theta abscissae, as the working ones too).
void dataset_set_data(DATASET_TYPE& p, std::vector<float>&& x, std::vector<float>&& y, std::string_view name,
                      PatternAbscissa kind);
void dataset_apply_range(DATASET_TYPE& p, std::optional<float> lo, std::optional<float> hi);
void dataset_set_background_curve(DATASET_TYPE& p, const std::vector<float>& curve);
void dataset_subtract_background(DATASET_TYPE& p);
void dataset_set_range_indices(DATASET_TYPE& p, std::optional<int> first = std::nullopt,
                               std::optional<int> last = std::nullopt);
void dataset_set_range_2theta(DATASET_TYPE& p, float lo, float hi);
void dataset_resize_calc(DATASET_TYPE& p);
void dataset_apply_2theta_corrections(DATASET_TYPE& p);
void dataset_compute_net(DATASET_TYPE& p, int n);

// Background model and derived arrays, copied in and out whole.
std::vector<POINT_TYPE> dataset_get_background_points(const DATASET_TYPE& p);
// Row i holds anchor point i as {x, y}; empty without anchor points.
std::vector<std::array<float, 2>> dataset_get_background_points_xy(const DATASET_TYPE& p);
// The leading coefficients, as many as `coef` holds (its size is kept).
void dataset_get_background_coefficients(const DATASET_TYPE& p, std::vector<float>& coef);
float dataset_background_centre(const DATASET_TYPE& p);
background_settings dataset_get_background_settings(const DATASET_TYPE& p);
void dataset_set_background_points(DATASET_TYPE& p, const std::vector<POINT_TYPE>& points);
void dataset_set_background_settings(DATASET_TYPE& p, const background_settings& s);
void dataset_set_net(DATASET_TYPE& p, const std::vector<float>& net);
void dataset_set_aux_profile(DATASET_TYPE& p, const std::vector<float>& profile);
// Scales the intensities so that the largest is `target`; a pattern whose
// largest intensity is not positive is left as it is (the flag is set).
// Any finite intensities scale without overflow.
void dataset_normalise(DATASET_TYPE& p, float target = 1000.0f);
// The factor dataset_normalise multiplies the intensities by: target over
// the largest, 1 when none is above 0.
double normalise_factor(std::span<const float> intensity, float target = 1000.0f);

// The most points, and the largest intensity in magnitude, of a pattern the
// core works with.  Within them every step of the work (background fits,
// smoothing, Kα2 stripping, the peak search and its sums) stays finite.  The
// reader of pattern files and the project file hold to the same bounds.
inline constexpr std::size_t kMaxPatternPoints = 5'000'000;
inline constexpr double kMaxPatternIntensity = 1e15;
// "" when n points of these intensities, each multiplied by scale (as the
// pattern will be worked on), are within the bounds; else why not, in the
// user's words (points counted from 1).
std::string pattern_bounds_fault(std::size_t n, std::span<const float> intensity, double scale = 1.0);

// The pattern list; element 0 is the current pattern.
std::vector<DATASET_TYPE>& pattern_list();
int dataset_size();
void resize_datasets(int n);
void store_dataset(const DATASET_TYPE& p);
void store_dataset(DATASET_TYPE&& p);
void reset_datasets();
void reallocate_datasets(int n);
// The current pattern, or nullptr when the list is empty.
DATASET_TYPE* current_dataset();

// The current pattern's primary wavelength; the default without one.
template <class T = float>
T dataset_wavelength() {
    const DATASET_TYPE* p = current_dataset();
    return primary_wavelength<T>(p ? std::span<const float>(p->wavelength) : std::span<const float>());
}
int dataset_radiation_type();
int dataset_wavelength_count();
std::vector<float> dataset_wavelengths();

// The "Pattern information" box.
std::string pattern_info_text(const DATASET_TYPE& p, bool closing_line);

}  // namespace datasetmod
