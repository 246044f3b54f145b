#include "core/pattern/pattern_pdcif.hpp"

#include "core/formats/pdcif.hpp"

#include <algorithm>

namespace patternio {

namespace {

void resultOf(const cif_frm::PDCIF_PATTERN& p, PatternReadResult& result) {
    result = PatternReadResult{};
    result.points.resize(p.x.size());
    for (std::size_t i = 0; i < p.x.size(); ++i) result.points[i] = {p.x[i], p.y[i]};
    result.first = p.first;
    result.step = p.step;
    result.last = p.last;
    result.abscissa_kind = p.abscissa_kind;
    result.nwave = p.nwave;
    if (p.nwave > 0) {
        result.wavelengths[0] = p.wavelength;
        result.ratios[0] = p.ratio;
    }
}

}  // namespace

void read_pdcif_pattern_source(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& result,
                               errormod::ERROR_TYPE& err) {
    cif_frm::PDCIF_PATTERN p;
    cif_frm::read_pdcif_pattern(fileutil::TEXT_SOURCE::borrow(source.text(), std::string(name)), p, err);
    if (err.error) return;
    resultOf(p, result);
}

void read_pdcif_pattern_unit(int, std::string_view name, PatternReadResult& result,
                             errormod::ERROR_TYPE& err) {
    cif_frm::PDCIF_PATTERN p;
    cif_frm::read_pdcif_pattern_file(std::string(name), p, err);
    if (err.error) return;
    resultOf(p, result);
}

void export_pattern_pdcif(const std::string& file, const datasetmod::DATASET_TYPE& pattern,
                          errormod::ERROR_TYPE& err) {
    cif_frm::POWDER_PROFILE_T p;
    p.data_kind = pattern.kind;
    p.twotheta = pattern.twotheta;
    p.twotheta_work = pattern.twotheta_work;
    p.intensity = pattern.intensity;
    p.calc = pattern.calc;
    p.background = pattern.background;
    p.background_first = std::max(0, pattern.first);
    p.has_background = datasetmod::dataset_has_background(pattern);
    const std::size_t n = static_cast<std::size_t>(std::clamp(pattern.nwave, 0, static_cast<int>(pattern.wavelength.size())));
    p.wavelengths.assign(pattern.wavelength.begin(), pattern.wavelength.begin() + static_cast<long>(n));
    p.radiation_kind = pattern.radtype;
    cif_frm::write_pattern_cif(file, p, err);
}

}  // namespace patternio
