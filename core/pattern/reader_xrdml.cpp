// XRDML: the first scan of a PANalytical XML file, read line by line.
//
// The file is not parsed as XML.  It relies on the layout the instruments
// write: one element per line, the whole intensity list on the line of its
// <intensities> or <counts> element, and start and end positions on the two
// lines after <positions axis="2Theta">.
#include "core/pattern/pattern_io.hpp"
#include "core/pattern/xrdml.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

bool xml_find_element(std::string_view line, std::string_view element, std::size_t* attr_begin,
                      std::size_t* attr_end) {
    if (attr_begin) *attr_begin = 0;
    if (attr_end) *attr_end = 0;
    line = textutil::trim_right(line);
    const auto pos = line.find(element);
    if (pos == std::string_view::npos) return false;
    if (line.substr(0, pos).find('<') == std::string_view::npos) return false;
    const std::size_t after = pos + element.size();
    if (after >= line.size()) return false;
    const auto close = line.find('>', after);
    if (close == std::string_view::npos) return false;
    if (attr_begin) *attr_begin = after;
    if (attr_end) *attr_end = close;
    return true;
}

namespace {

// The text between the first ">" and the next "</"; false when there is none.
bool elementText(std::string_view line, std::string_view& text) {
    line = textutil::trim_right(line);
    const auto gt = line.find('>');
    if (gt == std::string_view::npos || gt + 1 >= line.size()) return false;
    const auto end = line.find("</", gt + 1);
    if (end == std::string_view::npos) return false;
    text = line.substr(gt + 1, end - gt - 1);
    return true;
}

std::vector<std::string> attributeValues(std::string_view line, std::string_view element) {
    std::size_t b = 0, e = 0;
    std::vector<std::string> items;
    if (!xml_find_element(line, element, &b, &e)) return items;
    int count = 0;
    textutil::quoted_strings_alloc(line.substr(b, e - b), items, count, '"');
    items.resize(static_cast<std::size_t>(std::max(count, 0)));
    return items;
}

}  // namespace

void xml_element_real(std::string_view line, float& value) {
    std::string_view text;
    if (!elementText(line, text)) return;
    float v = 0;
    if (textutil::parse_real(textutil::trim_both(text), v) == 0) value = v;
}

void xml_element_numbers(std::string_view line, std::vector<float>& values) {
    values.clear();
    std::string_view text;
    if (!elementText(line, text)) return;
    int count = 0;
    textutil::getnum_alloc(text, &values, nullptr, count, 10000);
    values.resize(static_cast<std::size_t>(std::max(count, 0)));
}

void read_xrdml_pattern(int unit, std::string_view name, PatternReadResult& r, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    float first = 0, last = 0;
    r.nwave = 0;
    bool inside = false;
    std::vector<float> y;
    std::string line;
    auto next = [&](std::string& l) {
        if (!fileutil::read_text_line(unit, &l, true, true)) return false;
        textutil::blank_nonprintable(l);
        return true;
    };
    while (next(line)) {
        if (textutil::trim_both(line).empty()) continue;
        if (!inside) {
            if (xml_find_element(line, "dataPoints", nullptr, nullptr)) {
                inside = true;
            } else if (xml_find_element(line, "usedWavelength", nullptr, nullptr) &&
                       !attributeValues(line, "usedWavelength").empty()) {
                std::string wl;
                if (next(wl)) {
                    float v = 0;
                    xml_element_real(wl, v);
                    if (v > 0) {
                        r.nwave = 1;
                        r.wavelengths[0] = v;
                        r.ratios[0] = 1.0f;
                    }
                }
            }
            continue;
        }
        if (xml_find_element(line, "/dataPoints", nullptr, nullptr)) break;
        if (xml_find_element(line, "positions", nullptr, nullptr)) {
            for (const auto& axis : attributeValues(line, "positions")) {
                if (axis.find("2Theta") == std::string::npos) continue;
                std::string l;
                if (next(l)) xml_element_real(l, first);
                if (next(l)) xml_element_real(l, last);
            }
            continue;
        }
        if (xml_find_element(line, "intensities", nullptr, nullptr) ||
            xml_find_element(line, "counts", nullptr, nullptr)) {
            xml_element_numbers(line, y);
            break;
        }
    }
    const int n = static_cast<int>(y.size());
    if (n == 0) {
        errormod::error_set(err, error_reading_file(name));
        return;
    }
    // A scan needs its 2θ range and two points to have a step.
    if (n < 2 || !(last > first)) {
        errormod::error_set(err, "No 2Theta scan range in the first scan of the file\n" +
                                     std::string(textutil::trim_both(name)));
        return;
    }
    const float step = (last - first) / static_cast<float>(n - 1);
    build_equidistant_points(r, first, step, y);
}

}  // namespace patternio
