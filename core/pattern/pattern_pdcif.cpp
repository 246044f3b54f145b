/*
 * Carries powder patterns between the program's datasets and pdcif's CIF code, in both directions.
 * On reading, pdcif fills a PDCIF_PATTERN, which is then copied into a PatternReadResult. The
 * source form also refuses a stated but unusable wavelength and leaves behind a function that
 * finds the line of an intensity; the file form does neither. On export, the dataset's curves are
 * copied into a POWDER_PROFILE_T, from which pdcif makes the text.
 */
#include "core/pattern/pattern_pdcif.hpp"

#include "core/pattern/pdcif.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

#include <cmath>
#include <cstdlib>

#include <algorithm>

namespace patternio {

namespace {

// Starts from a fresh result, so nothing the caller left in it, a passed step included, survives.
void result_of(const pdcif::PDCIF_PATTERN& p, PatternReadResult& result) {
    result = PatternReadResult{};
    result.points.resize(p.x.size());
    for (std::size_t i = 0; i < p.x.size(); ++i) result.points[i] = {p.x[i], p.y[i]};
    result.first = p.first;
    result.step = p.step;
    result.last = p.last;
    // The kind is carried over by number, so both sides must number the kinds alike; pdcif sets 2
    // for d-spacings.
    result.abscissa_kind = static_cast<datasetmod::PatternAbscissa>(p.abscissa_kind);
    result.nwave = p.nwave;
    result.notes = p.notes;
    if (p.nwave > 0) {
        result.wavelengths[0] = p.wavelength;
        result.ratios[0] = p.ratio;
    }
}

// The value of the single item _diffrn_radiation_wavelength when it is
// given and is no wavelength (not "?" or ".", and not a positive number,
// an uncertainty in brackets allowed), and the line it stands on; an empty
// value otherwise.
struct StatedValue {
    std::string word;
    int line = 0;
};
StatedValue unusable_wavelength(std::string_view text) {
    static const std::string tag = "_diffrn_radiation_wavelength";
    std::size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        // The min turns "no newline found" into the end of the text, so a last line without a
        // newline is still examined and then ends the loop.
        const std::size_t eol = std::min(text.find('\n', pos), text.size());
        std::string_view line = textutil::trim_both(text.substr(pos, eol - pos));
        pos = eol + 1;
        ++lineNo;
        if (!textutil::starts_with_ignore_case(line, tag)) continue;
        std::string_view rest = line.substr(tag.size());
        if (!rest.empty() && !charclass::is_blank_or_tab(rest[0])) continue;  // a longer name
        rest = textutil::trim_both(rest);
        int at = lineNo;
        if (rest.empty()) {  // the value on the next line that is not blank
            while (pos < text.size() && rest.empty()) {
                const std::size_t e = std::min(text.find('\n', pos), text.size());
                rest = textutil::trim_both(text.substr(pos, e - pos));
                pos = e + 1;
                at = ++lineNo;
            }
        }
        std::string_view word = rest.substr(0, rest.find_first_of(charclass::kBlankOrTab));
        // A data name or loop_ here means that the tag has no value of its own, so there is
        // nothing to judge.
        if (word.empty() || word[0] == '_' || word == "?" || word == "." ||
            textutil::starts_with_ignore_case(word, "loop_"))
            continue;
        if (word.size() >= 2 && (word[0] == '\'' || word[0] == '"') && word.back() == word[0])
            word = word.substr(1, word.size() - 2);
        // "1.5406(2)" is cut to "1.5406" and passes. "1.54A" is reported because strtod stops at
        // the A, and "inf", which strtod accepts, falls to the finite test.
        const std::string number(word.substr(0, word.find('(')));
        char* end = nullptr;
        const double v = std::strtod(number.c_str(), &end);
        if (number.empty() || end != number.c_str() + number.size() || !std::isfinite(v) || !(v > 0))
            return {textutil::quote_cut(word), at};
    }
    return {};
}

}  // namespace

void read_pdcif_pattern_source(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& result,
                               errormod::ERROR_TYPE& err) {
    pdcif::PDCIF_PATTERN p;
    pdcif::read_pdcif_pattern(fileutil::TEXT_SOURCE::borrow(source.text(), std::string(name)), p, err);
    if (err.error) return;
    // Without this test a mistyped wavelength would look the same as one never stated.
    if (p.nwave == 0)
        if (const StatedValue bad = unusable_wavelength(source.text()); !bad.word.empty()) {
            errormod::error_set(err, textutil::line_text(bad.line) + ": the wavelength '" + bad.word +
                                         "' stated by _diffrn_radiation_wavelength is not a wavelength\nFile: " +
                                         std::string(textutil::trim_both(name)));
            return;
        }
    // Must come before count_line is set, since result_of replaces the whole result.
    result_of(p, result);
    // Each call reads the text again from its start up to the wanted value, so the line is looked
    // up on demand and not stored per point. The name is copied because the caller's is only a
    // view.
    result.count_line = [text = source.text(), file = std::string(textutil::trim_both(name)),
                         intensities = p.intensity_line](std::size_t i) {
        return pdcif::pdcif_intensity_line(text, file, intensities, i);
    };
}

void read_pdcif_pattern_unit(int, std::string_view name, PatternReadResult& result, errormod::ERROR_TYPE& err) {
    pdcif::PDCIF_PATTERN p;
    pdcif::read_pdcif_pattern_file(std::string(name), p, err);
    if (err.error) return;
    result_of(p, result);
}

std::string pattern_pdcif_text(const std::string& file, const datasetmod::DATASET_TYPE& pattern,
                               errormod::ERROR_TYPE& err) {
    pdcif::POWDER_PROFILE_T p;
    p.data_kind = pattern.kind;
    p.twotheta = pattern.twotheta;
    p.twotheta_work = pattern.twotheta_work;
    p.intensity = pattern.intensity;
    p.calc = pattern.calc;
    p.background = pattern.background;
    // The index of the point that background[0] and calc[0] belong to: with 5, points 0 to 4 have
    // no background and are written as "?".
    p.background_first = std::max(0, pattern.first);
    p.has_background = datasetmod::dataset_has_background(pattern);
    // Keeps the copy inside the array whatever nwave says; with none left, the wavelength and the
    // d-spacings are written as "?".
    const std::size_t n =
        static_cast<std::size_t>(std::clamp(pattern.nwave, 0, static_cast<int>(pattern.wavelength.size())));
    p.wavelengths.assign(pattern.wavelength.begin(), pattern.wavelength.begin() + static_cast<long>(n));
    p.radiation_kind = pattern.radtype;
    return pdcif::pattern_cif_text(file, p, err);
}

}  // namespace patternio
