#include "core/pattern/read_dataset.hpp"

#include <algorithm>

#include "core/pattern/geometry.hpp"
#include "core/pattern/pattern_io.hpp"
#include "core/util/listing_warning.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace datasetmod {

namespace {

// The reader's message with the file it is about: several readers (the
// pdCIF one among them) are not told the file's name, and a box that names
// no file leaves the user guessing which of several imports failed.  A text
// longer than the message's record names the file once, whole, after its
// reasons and findings, which reach the user whole: the record's cut of a
// deep folder's name is taken off, and so is every other mention of it.
errormod::ERROR_TYPE naming_the_file(const errormod::ERROR_TYPE& err, std::string_view name) {
    const std::string file(textutil::trim_both(name));
    std::string text = errormod::error_text(err);
    if (file.empty()) return err;
    const bool whole = text.find(file) != std::string::npos;
    if (whole && textutil::char_count(text) <= errormod::kErrorMessageLength) return err;
    if (!whole) {
        // The record cut the text inside the file's name, which it ends with.
        for (std::size_t k = std::min(file.size(), text.size()); k >= 8; --k)
            if (text.compare(text.size() - k, k, file, 0, k) == 0) {
                text.resize(text.size() - k);
                break;
            }
    }
    for (const std::string& mention : {"\nFile: " + file, " (" + file + ")", "\n" + file})
        for (std::size_t at; (at = text.find(mention)) != std::string::npos;) text.erase(at, mention.size());
    for (std::size_t at; (at = text.find(file)) != std::string::npos;) text.replace(at, file.size(), "the file");
    // What a cut name leaves at the end: the start of its line or brackets.
    for (const std::string_view stub : {"\nFile: ", "\nFile:", " (", "\n"})
        if (text.size() >= stub.size() && text.compare(text.size() - stub.size(), stub.size(), stub) == 0) {
            text.resize(text.size() - stub.size());
            break;
        }
    errormod::ERROR_TYPE named = err;
    errormod::error_set_whole(named, text + "\nFile: " + file, err.warning && !err.error, err.code);
    return named;
}

// The pattern read into p, or the reader's error reported.
void take_pattern(DATASET_TYPE& target, std::string_view name, patternio::PatternReadResult& r,
                  const errormod::ERROR_TYPE& err, const WavelengthQuestion* ask, int& error,
                  std::optional<bool> synchrotron) {
    if (err.error) {
        errormod::error_report(naming_the_file(err, name));
        error = 1;
        return;
    }
    // A pattern of more points than the core works with is refused before
    // anything is asked of the user about it.
    if (const std::string fault = pattern_bounds_fault(r.points.size(), {}); !fault.empty()) {
        errormod::ERROR_TYPE e;
        errormod::error_set(e, fault + "\nFile: " + std::string(textutil::trim_both(name)));
        errormod::error_report(e);
        error = 1;
        return;
    }
    // The data are usable, but the user should know.
    if (err.warning) errormod::error_report(naming_the_file(err, name));
    DATASET_TYPE p = target;  // the target changes only when the whole file is taken
    p.radtype = elements::kXray;
    p.synchrotron = synchrotron.value_or(false);
    p.step = r.step;
    p.twotheta_min = r.first;
    p.twotheta_max = r.last;
    // What the reader says of the file that is no fault (a wavelength taken
    // from a header row): one line each, on the console or the status line.
    for (const std::string& note : r.notes) fileutil::listing_warning(note);
    if (p.nwave == 0) {
        int n = r.nwave;
        const bool assumed = n == 0 && !(ask && *ask);
        if (n == 0) {
            r.wavelengths = {kDefaultWavelength<float>, kDefaultWavelength2, 0.0f};
            r.ratios = {1.0f, 0.5f, 0.0f};
            if (ask && *ask) {
                AskedRadiation radiation = AskedRadiation::Xray;
                (*ask)(radiation, n, r.wavelengths.data(), r.ratios.data());
                n = std::clamp(n, 1, 2);
                if (radiation == AskedRadiation::Synchrotron) p.synchrotron = true;
                if (radiation == AskedRadiation::Neutron) p.radtype = elements::kNeutron;
            } else {
                n = 1;
            }
        }
        dataset_set_wavelengths(p, n, r.wavelengths.data(), r.ratios.data());
        p.wavelength_assumed = assumed;
        p.kalpha2_stated_none = r.states_no_kalpha2;
    }
    if (r.abscissa_kind == kAbscissaDSpacing) {
        // A d-spacing below half the wavelength has no 2theta.
        for (const auto& pt : r.points)
            if (diffgeom::twotheta_from_d(pt.x, p.wavelength[0]) == diffgeom::kUnreachable) {
                errormod::ERROR_TYPE e;
                errormod::error_set(e, "The d-spacing " + numfmt::real_text(pt.x) + " A is below half the wavelength " +
                                           numfmt::real_text(p.wavelength[0]) +
                                           " A: it has no 2theta\nFile: " + std::string(textutil::trim_both(name)));
                errormod::error_report(e);
                error = 1;
                return;
            }
        r.points = diffgeom::twotheta_from_d_array(r.points, p.wavelength[0]);
    }
    std::vector<float> x, y;
    x.reserve(r.points.size());
    y.reserve(r.points.size());
    for (const auto& pt : r.points) {
        x.push_back(pt.x);
        y.push_back(pt.y);
    }
    r.points = {};
    dataset_set_data(p, std::move(x), std::move(y), name, kAbscissaTwoTheta);
    target = std::move(p);
    error = 0;
}

}  // namespace

void read_dataset_file(DATASET_TYPE& p, std::string_view name, const WavelengthQuestion* ask, int& error,
                       std::optional<int> code, std::optional<bool> synchrotron) {
    const int format = code.value_or(patternio::pattern_format_from_extension(name));
    patternio::PatternReadResult r;
    errormod::ERROR_TYPE err;
    patternio::read_observed_pattern(name, format, r, err);
    take_pattern(p, name, r, err, ask, error, synchrotron);
}

void read_dataset_file(DATASET_TYPE& p, fileutil::TEXT_SOURCE& source, const WavelengthQuestion* ask, int& error,
                       std::optional<int> code, std::optional<bool> synchrotron) {
    const int format = code.value_or(patternio::pattern_format_from_extension(source.name()));
    patternio::PatternReadResult r;
    errormod::ERROR_TYPE err;
    patternio::read_observed_pattern(source, format, r, err);
    take_pattern(p, source.name(), r, err, ask, error, synchrotron);
}

}  // namespace datasetmod
