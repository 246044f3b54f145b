#include "core/pattern/peak_files.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/pattern/export.hpp"
#include "core/pattern/geometry.hpp"
#include "core/util/arrayutil.hpp"
#include "core/pattern/peak_search.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace peakutil {

namespace {

std::string field(float v, int width, int decimals) {
    std::string s = patternio::fixed_field(v, width, decimals);
    if (static_cast<int>(s.size()) > width) s.assign(static_cast<std::size_t>(width), '*');
    return s;
}

}  // namespace

std::vector<std::string> peak_table_lines(const PeakList& list, std::optional<std::string_view> title, int first,
                                          int last) {
    std::vector<std::string> out;
    if (list.empty()) return out;
    const int n = static_cast<int>(list.size());
    first = std::max(first, 0);
    last = last < 0 ? n - 1 : std::min(last, n - 1);
    const std::string rule = "  " + std::string(63, '-');
    out.push_back(rule);
    if (title) {
        std::string t(textutil::trim_both(*title));
        if (t.size() > 63) t.resize(63);
        const int pad = 32 - static_cast<int>(std::lround(static_cast<float>(t.size()) / 2.0f));
        out.push_back("  " + std::string(static_cast<std::size_t>(std::max(pad, 0)), ' ') + t);
    } else {
        out.push_back(std::string(26, ' ') + "Peak positions");
    }
    out.push_back(rule);
    out.push_back("             2theta           d            FWHM     100.*I/Imax");
    out.push_back(rule);
    float imax = list.front().intensity;
    for (const auto& p : list) imax = std::max(imax, p.intensity);
    for (int i = first; i <= last; ++i) {
        const auto& p = list[i];
        char idx[16];
        std::snprintf(idx, sizeof idx, "%5d)", i + 1);
        out.push_back(std::string(idx) + "    " + field(p.twotheta, 10, 4) + "  " + field(p.dspacing, 12, 6) + "    " +
                      field(p.fwhm, 10, 4) + "    " + field(100.0f * p.intensity / imax, 8, 2));
    }
    return out;
}

void save_peak_list(std::string_view name, int kind, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    const auto& list = current_peak_list();
    const std::string file(textutil::trim_both(name));
    if (list.empty()) {
        errormod::error_set(err, "There are no peaks to save");
        return;
    }
    if (kind == 1 || kind == 2) {
        std::vector<float> v;
        for (const auto& p : list) v.push_back(kind == 1 ? p.twotheta : p.dspacing);
        if (patternio::write_columns_file(file, 0, v, nullptr, kind == 1 ? "#2theta values" : "#d values") != 0)
            errormod::error_set(err, "Cannot write the peak list to " + file);
    } else if (kind == 5) {
        fileutil::FILE_HANDLE fh;
        fileutil::file_open(fh, file, "w");
        if (!fileutil::file_ok(fh)) {
            errormod::error_set(err, "Cannot write the peak list to " + file + "\n Message: " +
                                         std::string(textutil::trim_both(fileutil::file_message(fh))));
            return;
        }
        for (const auto& line : peak_table_lines(list)) fileutil::unit_write_line(fileutil::file_unit(fh), line);
        fileutil::file_close(fh);
    } else {
        errormod::error_set(err, "Peak lists cannot be saved in this format");
    }
}

void read_value_column(std::string_view name, std::vector<float>& values, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    values.clear();
    const std::string file(textutil::trim_both(name));
    fileutil::FILE_HANDLE fh;
    fileutil::file_open(fh, file);
    if (!fileutil::file_ok(fh)) {
        errormod::error_set(err, "Cannot open: " + file + "\n Message: " +
                                     std::string(textutil::trim_both(fileutil::file_message(fh))));
        return;
    }
    fileutil::TEXT_SOURCE source = fileutil::unit_text_source(fileutil::file_unit(fh), file);
    fileutil::file_close(fh);
    read_value_column(source, values, err);
}

void read_value_column(fileutil::TEXT_SOURCE& source, std::vector<float>& values, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    values.clear();
    const std::string file(textutil::trim_both(source.name()));
    std::string line;
    std::vector<float> nums(40);
    int k = 0;
    while (fileutil::read_text_line(source, &line)) {
        ++k;
        if (line.size() > 250) line.resize(250);
        textutil::blank_nonprintable(line);
        if (fileutil::is_comment_line(line)) continue;
        int count = 0;
        getnum::GETNUM(line, nums, nullptr, count);
        if (count < 1) {
            errormod::error_set(err, "Error reading line " + std::to_string(k) + " in " + file + "\n" +
                                         std::string(textutil::trim_both(line)));
            values.clear();
            return;
        }
        values.push_back(nums[0]);
    }
    if (k == 0) errormod::error_set(err, "Error reading from file " + file);
}

PeakList peaks_from_values(const std::vector<float>& values, int kind, const std::vector<float>& x,
                           const std::vector<float>& y, const std::vector<float>& b, float lambda) {
    PeakList list;
    if (x.empty()) return list;
    const float lo = x.front(), hi = x.back();
    for (float v : values) {
        PEAK_TYPE p;
        if (kind == 1) {
            if (!(lo < v && v < hi)) continue;
            peak_set_position(p, v, lambda);
        } else if (kind == 2) {
            const float t = diffgeom::twotheta_from_d(v, lambda);
            if (t == diffgeom::kUnreachable || !(lo < t && t < hi)) continue;
            p.twotheta = t;
            p.dspacing = v;
        } else {
            continue;
        }
        list.push_back(p);
    }
    peak_list_sort(list, 1);
    peak_list_merge_close(list, kPeakTolerance);
    const std::vector<float>* bg = b.size() == y.size() ? &b : nullptr;
    for (auto& p : list) {
        peak_intensity_from_pattern(p, x, y, bg);
        const int j = arrayutil::nearest_index(x, p.twotheta);
        float pos = 0, h = 0, w = 0;
        int flag = 0;
        peak_width_estimate(x, y, j, 4, pos, h, w, flag);
        p.fwhm = flag != 0 ? 0.2f : w;
        peak_area_from_pattern(p, x, y, bg);
    }
    return list;
}

}  // namespace peakutil
