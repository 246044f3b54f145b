#include "core/pattern/export.hpp"

#include <algorithm>

#include "core/pattern/dataset.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/textedit.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace patternio {

namespace {

std::string right_aligned(std::string s, int width) {
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

bool open_for_writing(std::string_view name, fileutil::FILE_HANDLE& fh, errormod::ERROR_TYPE& err) {
    const std::string file(textutil::trim_both(name));
    fileutil::file_open(fh, file, "w");
    if (fileutil::file_ok(fh)) return true;
    errormod::error_set(
        err, "Cannot open " + file + "\n Message: " + std::string(textutil::trim_both(fileutil::file_message(fh))));
    return false;
}

}  // namespace

std::string fixed_field(float v, int width, int decimals) { return numfmt::fixed_text(v, decimals, width); }

std::string scientific_field(float v, int width, int decimals) {
    std::string s = numfmt::exp_text(static_cast<double>(v), decimals);
    for (char& c : s)
        if (c == 'e') c = 'E';
    return right_aligned(s, width);
}

bool write_pattern_xy(std::string_view name, const std::vector<float>& x, const std::vector<float>& y,
                      const std::vector<float>* calc, const std::vector<float>* back, std::string_view header,
                      errormod::ERROR_TYPE& err) {
    fileutil::FILE_HANDLE fh;
    if (!open_for_writing(name, fh, err)) return false;
    const int unit = fileutil::file_unit(fh);
    if (!textutil::trim_right(header).empty()) fileutil::unit_write_line(unit, textutil::trim_right(header));
    if (calc && back) {
        const std::size_t n = std::min({x.size(), y.size(), calc->size(), back->size()});
        for (std::size_t i = 0; i < n; ++i) {
            std::string row = fixed_field(x[i], 15, 3);
            for (float v : {y[i], (*calc)[i], (*back)[i], y[i] - (*calc)[i]}) row += " " + scientific_field(v, 16, 9);
            fileutil::unit_write_line(unit, row);
        }
    } else {
        const std::size_t n = std::min(x.size(), y.size());
        for (std::size_t i = 0; i < n; ++i)
            fileutil::unit_write_line(unit, fixed_field(x[i], 16, 6) + " " + scientific_field(y[i], 16, 9));
    }
    fileutil::file_close(fh);
    return true;
}

void write_pattern_columns(std::string_view name, int& status, std::optional<std::string_view> mode,
                           errormod::ERROR_TYPE& err) {
    status = 0;
    errormod::error_clear(err);
    std::string m;
    if (mode) {
        m = std::string(*mode);
    } else {
        m = fileutil::file_extension(name);
        if (textutil::trim_both(m).empty()) {
            status = 1;
            errormod::error_set(
                err, "No export form for a file without extension: " + std::string(textutil::trim_both(name)));
            return;
        }
    }
    m = textutil::upper_case(textutil::trim_both(m));
    const datasetmod::DATASET_TYPE* p = datasetmod::current_dataset();
    if (m == "XY") {
        if (!p || datasetmod::dataset_npoints(*p) < 1) {
            errormod::error_set(err, "There is no pattern to export");
            status = 1;
            return;
        }
        bool ok = false;
        if (!p->calc.empty() && !p->background.empty()) {
            std::vector<float> total(p->calc.size());
            for (std::size_t i = 0; i < total.size(); ++i)
                total[i] = p->calc[i] + (i < p->background.size() ? p->background[i] : 0.0f);
            ok = write_pattern_xy(name, p->twotheta_work, p->intensity, &total, &p->background,
                                  "#      2theta    yoss     ycalc    yback    ydiff", err);
        } else {
            ok = write_pattern_xy(name, p->twotheta, p->intensity, nullptr, nullptr, "#      2theta    yoss", err);
        }
        if (!ok) status = 1;
    } else if (m == "BKXY") {
        if (!p || !datasetmod::dataset_has_background(*p)) {
            errormod::error_set(err, "The pattern has no background to export");
            status = 1;
            return;
        }
        if (!write_pattern_xy(name, p->twotheta_work, p->background, nullptr, nullptr, "#      2theta    yback", err))
            status = 1;
    } else {
        errormod::error_set(err, "Unknown export form " + m);
        status = 1;
    }
}

int write_columns_file(std::optional<std::string_view> name, int unit, const std::vector<float>& x,
                       const std::vector<float>* y, std::string_view header) {
    fileutil::FILE_HANDLE fh;
    if (name) {
        fileutil::file_open(fh, textutil::trim_both(*name), "w");
        if (fileutil::file_status(fh) != 0) return fileutil::file_status(fh);
        unit = fileutil::file_unit(fh);
    }
    if (!textutil::trim_right(header).empty()) fileutil::unit_write_line(unit, textutil::trim_right(header));
    auto shortest = [](float v) { return fixed_field(v, 0, 6); };
    if (y) {
        const std::size_t n = std::min(x.size(), y->size());
        for (std::size_t i = 0; i < n; ++i) fileutil::unit_write_line(unit, shortest(x[i]) + " " + shortest((*y)[i]));
    } else {
        for (float v : x) fileutil::unit_write_line(unit, shortest(v));
    }
    if (name) {
        fileutil::file_close(fh);
        return fileutil::file_status(fh);
    }
    return fileutil::unit_close(unit);
}

}  // namespace patternio
