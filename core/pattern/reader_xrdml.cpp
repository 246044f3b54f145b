// XRDML: the first scan of a PANalytical XML file.
//
// The file is first read line by line, relying on the layout the
// instruments write: one element per line, the whole intensity list on the
// line of its <intensities> or <counts> element, and start and end positions
// on the two lines after <positions axis="2Theta">.  When that fails on a
// file that is well-formed XML laid out otherwise (a list wrapped over
// several lines, the whole document on one line), the same elements are read
// with an XML parser.
//
// Positions and counts must be finite numbers: a start of "nan" or a count
// "abc" refuses the file instead of being read as 0 or skipped.
#include "core/pattern/anode_lines.hpp"
#include "core/pattern/pattern_io.hpp"
#include "core/pattern/xrdml.hpp"
#include "core/util/charclass.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

#include <expat.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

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
bool element_text(std::string_view line, std::string_view& text) {
    line = textutil::trim_right(line);
    const auto gt = line.find('>');
    if (gt == std::string_view::npos || gt + 1 >= line.size()) return false;
    const auto end = line.find("</", gt + 1);
    if (end == std::string_view::npos) return false;
    text = line.substr(gt + 1, end - gt - 1);
    return true;
}

std::vector<std::string> attribute_values(std::string_view line, std::string_view element) {
    std::size_t b = 0, e = 0;
    std::vector<std::string> items;
    if (!xml_find_element(line, element, &b, &e)) return items;
    int count = 0;
    getnum::quoted_strings_alloc(line.substr(b, e - b), items, count, '"');
    items.resize(static_cast<std::size_t>(std::max(count, 0)));
    return items;
}

// The name="value" pairs of an element's opening tag.
std::vector<std::pair<std::string, std::string>> attribute_pairs(std::string_view tag) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t eq = tag.find('='); eq != std::string_view::npos; eq = tag.find('=', eq + 1)) {
        std::size_t k = eq;
        while (k > 0 && tag[k - 1] == ' ') --k;
        std::size_t b = k;
        while (b > 0 && tag[b - 1] != ' ' && tag[b - 1] != '<') --b;
        const std::size_t q = tag.find_first_of("\"'", eq + 1);
        if (q == std::string_view::npos) break;
        const std::size_t e = tag.find(tag[q], q + 1);
        if (e == std::string_view::npos) break;
        out.emplace_back(std::string(tag.substr(b, k - b)), std::string(tag.substr(q + 1, e - q - 1)));
        eq = e;
    }
    return out;
}

// The factor to Å of the unit of an XRDML wavelength, 0 for none known.
float wavelength_unit_factor(std::string_view unit) {
    const std::string u = textutil::upper_case(textutil::trim_both(unit));
    if (u.empty() || u == "ANGSTROM" || u == "ANGSTROMS" || u == "A" || u == "\xC3\x85") return 1.0f;
    if (u == "NM") return 10.0f;
    if (u == "PM") return 0.01f;
    return 0.0f;
}

using charclass::is_space;

// Every word of `text` as a finite number; false with the first word that
// is none in `bad`.
bool finite_numbers(std::string_view text, std::vector<float>& values, std::string& bad) {
    values.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size()) break;
        std::size_t j = i;
        while (j < text.size() && !is_space(text[j])) ++j;
        const std::string_view word = text.substr(i, j - i);
        const char* b = word.data();
        if (!word.empty() && word.front() == '+') ++b;
        float v = 0.0f;
        const auto [end, ec] = std::from_chars(b, word.data() + word.size(), v);
        if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v)) {
            bad = std::string(word.substr(0, 40));
            return false;
        }
        values.push_back(v);
        i = j;
    }
    return true;
}

// One finite number; false when the text is not exactly one.
bool finite_number(std::string_view text, float& value, std::string& bad) {
    std::vector<float> v;
    if (!finite_numbers(text, v, bad)) return false;
    if (v.size() != 1) {
        bad = std::string(textutil::trim_both(text).substr(0, 40));
        return false;
    }
    value = v.front();
    return true;
}

// What either way of reading finds in the file.
struct XrdmlScan {
    bool has_wavelength = false;
    float wavelength = 0.0f;
    std::string bad_wavelength;  // a stated first wavelength that is none
    bool wavelength_listed = false;  // a usedWavelength element, with or without kAlpha1
    std::string wavelength_unit;     // the unit attribute of kAlpha1 ("" when it has none)
    std::string wavelength_again;    // a second kAlpha1 under usedWavelength, when it differs
    float kalpha2 = 0.0f;            // kAlpha2 under usedWavelength (0: none read)
    std::string kalpha2_unit;        // its unit attribute
    std::string anode;               // the first anodeMaterial, when it names an anode of the table
    // Notes a kAlpha1 or kAlpha2 value read under usedWavelength, with the
    // unit its element gives.
    void note(bool alpha1, std::string_view text, std::string_view unit) {
        float v = 0.0f;
        std::string bad;
        const bool number = finite_number(text, v, bad) && v > 0.0f;
        if (!alpha1) {
            if (number && kalpha2 == 0.0f) {
                kalpha2 = v;
                kalpha2_unit = std::string(unit);
            }
        } else if (has_wavelength || !bad_wavelength.empty()) {
            if (!(number && has_wavelength && v == wavelength) && wavelength_again.empty())
                wavelength_again = std::string(textutil::trim_both(text).substr(0, 40));
        } else if (number) {
            has_wavelength = true;
            wavelength = v;
            wavelength_unit = std::string(unit);
        } else if (!textutil::trim_both(text).empty()) {
            bad_wavelength = std::string(textutil::trim_both(text).substr(0, 40));
        }
    }
    bool has_first = false, has_last = false;
    std::string first_text, last_text;
    // Notes the text of the first startPosition (`start`) or endPosition
    // of the 2Theta positions, and where it begins in the file.
    void note_position(bool start, std::string_view text, std::size_t at) {
        bool& has = start ? has_first : has_last;
        if (has) return;
        has = true;
        (start ? first_text : last_text) = std::string(text);
        (start ? first_at : last_at) = at;
    }
    bool has_counts = false;
    std::string counts_text;
    // The line form: an intensity list that its element's line does not
    // close, and where its text begins in the file.
    bool counts_open = false;
    std::size_t counts_open_at = 0;
    // Where each text begins in the file (a byte offset).
    std::size_t first_at = 0, last_at = 0, counts_at = 0;
};

// ---------------------------------------------------------------- XML form

struct XmlState {
    XrdmlScan scan;
    std::vector<std::string> path;  // element names without prefix
    bool in_points = false, points_done = false;
    bool in_2theta = false;
    bool wavelength_pending = false;  // inside usedWavelength with an attribute
    int wavelength_depth = 0;
    std::string unit;                 // the unit attribute of the kAlpha element open
    std::string text;                 // character data of the open element
    bool collecting = false;
    std::size_t text_at = 0;          // where that data begins in the file
    XML_Parser parser = nullptr;
    std::string refusal;              // why the parse was stopped, when it was
};

std::string local_name(const XML_Char* name) {
    std::string n(name);
    const auto colon = n.rfind(':');
    return colon == std::string::npos ? n : n.substr(colon + 1);
}

void XMLCALL xml_start(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto& st = *static_cast<XmlState*>(data);
    const std::string n = local_name(name);
    st.path.push_back(n);
    st.text.clear();
    st.collecting = false;
    if (st.points_done) return;
    if (!st.in_points) {
        if (n == "dataPoints") {
            st.in_points = true;
        } else if (n == "usedWavelength" && !st.scan.wavelength_listed && attrs && attrs[0]) {
            st.wavelength_pending = true;
            st.wavelength_depth = int(st.path.size());
            st.scan.wavelength_listed = true;
        } else if (n == "anodeMaterial" && st.scan.anode.empty()) {
            st.collecting = true;
        } else if (st.wavelength_pending && (n == "kAlpha1" || n == "kAlpha2") &&
                   int(st.path.size()) == st.wavelength_depth + 1) {
            st.collecting = true;  // the first wavelength, by its name
            st.unit.clear();
            for (int i = 0; attrs && attrs[i]; i += 2)
                if (std::string_view(attrs[i]) == "unit") st.unit = attrs[i + 1];
        }
        return;
    }
    if (n == "positions") {
        st.in_2theta = false;
        for (int i = 0; attrs && attrs[i]; i += 2)
            if (std::string(attrs[i + 1]).find("2Theta") != std::string::npos) st.in_2theta = true;
    } else if (st.in_2theta && (n == "startPosition" || n == "endPosition")) {
        st.collecting = true;
    } else if (n == "intensities" || n == "counts") {
        st.collecting = true;
    }
}

void XMLCALL xml_end(void* data, const XML_Char* name) {
    auto& st = *static_cast<XmlState*>(data);
    const std::string n = local_name(name);
    if (st.collecting) {
        if (n == "anodeMaterial" && !st.in_points) {
            st.scan.anode = anode_symbol(st.text);
        } else if (st.wavelength_pending && !st.in_points) {
            st.scan.note(n == "kAlpha1", st.text, st.unit);
        } else if (n == "startPosition" || n == "endPosition") {
            st.scan.note_position(n == "startPosition", st.text, st.text_at);
        } else if ((n == "intensities" || n == "counts") && !st.scan.has_counts) {
            st.scan.has_counts = true;
            st.scan.counts_text = st.text;
            st.scan.counts_at = st.text_at;
            st.points_done = true;
        }
        st.collecting = false;
    }
    if (n == "usedWavelength") st.wavelength_pending = false;
    if (n == "positions") st.in_2theta = false;
    if (n == "dataPoints" && st.in_points) {
        st.in_points = false;
        st.points_done = true;
    }
    st.text.clear();
    if (!st.path.empty()) st.path.pop_back();
}

void XMLCALL xml_text(void* data, const XML_Char* s, int len) {
    auto& st = *static_cast<XmlState*>(data);
    if (!st.collecting) return;
    if (st.text.empty())
        st.text_at = static_cast<std::size_t>(std::max<XML_Index>(0, XML_GetCurrentByteIndex(st.parser)));
    st.text.append(s, std::size_t(len));
}

// An entity declaration stops the parse: an XRDML file declares none, and
// the parser expands a chain of entities that name one another one stack
// frame per link, so that a file of many links would end the program.
void XMLCALL xml_entity(void* data, const XML_Char* name, int, const XML_Char*, int, const XML_Char*,
                        const XML_Char*, const XML_Char*, const XML_Char*) {
    auto& st = *static_cast<XmlState*>(data);
    st.refusal = "Line " + std::to_string(XML_GetCurrentLineNumber(st.parser)) + " declares the XML entity '" +
                 textutil::printable(std::string_view(name).substr(0, 40)) +
                 "': an XRDML file declares none, and the file is not read";
    XML_StopParser(st.parser, XML_FALSE);
}

// The file parsed as XML; false when it is not well-formed or declares an
// entity (then `refusal` says where).
bool read_xrdml_as_xml(std::string_view text, XrdmlScan& scan, std::string& refusal) {
    XmlState st;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) return false;
    st.parser = parser;
    XML_SetUserData(parser, &st);
    XML_SetElementHandler(parser, xml_start, xml_end);
    XML_SetCharacterDataHandler(parser, xml_text);
    XML_SetEntityDeclHandler(parser, xml_entity);
    bool ok = true;
    constexpr std::size_t kSlice = 1 << 16;
    for (std::size_t at = 0; ok;) {
        const std::size_t got = std::min(kSlice, text.size() - at);
        const bool last = got < kSlice;
        ok = XML_Parse(parser, text.data() + at, int(got), last ? 1 : 0) == XML_STATUS_OK;
        at += got;
        if (last) break;
    }
    XML_ParserFree(parser);
    if (ok) scan = st.scan;
    refusal = st.refusal;
    return ok;
}

// ---------------------------------------------------------------- line form

// Tabs and carriage returns become blanks; other bytes are kept, so that a
// stray one among the numbers (getnum::is_stray_byte) is seen as the
// damage it is rather than as a blank.
void blank_tabs_and_returns(std::string& line) {
    for (char& c : line)
        if (c == '\t' || c == '\r') c = ' ';
}

void scan_xrdml_lines(fileutil::TEXT_SOURCE& source, XrdmlScan& scan) {
    bool inside = false;
    std::string line;
    std::size_t here = 0;  // where the line last read begins
    auto next = [&](std::string& l) {
        here = source.offset();
        if (!fileutil::read_text_line(source, &l, true, true)) return false;
        blank_tabs_and_returns(l);
        return true;
    };
    // The text between the first ">" and the next "</" of a line, as
    // xml_element_real reads it, and where it begins in the file.
    auto lineElementText = [&](std::string_view l, std::string& text, std::size_t& at) {
        std::string_view t;
        if (!element_text(l, t)) return false;
        text = std::string(t);
        at = here + record_column(source, here, l, static_cast<std::size_t>(t.data() - l.data())) - 1;
        return true;
    };
    while (next(line)) {
        if (textutil::trim_both(line).empty()) continue;
        if (!inside) {
            if (std::string_view t; scan.anode.empty() && xml_find_element(line, "anodeMaterial", nullptr, nullptr) &&
                                    element_text(line, t)) {
                scan.anode = anode_symbol(t);
            } else if (xml_find_element(line, "dataPoints", nullptr, nullptr)) {
                inside = true;
            } else if (!scan.wavelength_listed && xml_find_element(line, "usedWavelength", nullptr, nullptr) &&
                       !attribute_values(line, "usedWavelength").empty()) {
                // The first wavelength is the kAlpha1 element among the
                // element's lines, whatever stands before it.
                scan.wavelength_listed = true;
                for (std::string wl = line;;) {
                    // Only what stands before the element's end belongs to it.
                    const std::size_t closed = wl.find("</usedWavelength");
                    const std::string_view within = std::string_view(wl).substr(0, closed);
                    // Every kAlpha1 and kAlpha2 element of the line, in turn.
                    for (std::size_t from = 0;;) {
                        const std::size_t open = within.find("<kAlpha", from);
                        if (open == std::string::npos || open + 7 >= within.size()) break;
                        const char which = within[open + 7];
                        const std::size_t gt = within.find('>', open);
                        const std::size_t close = gt == std::string::npos ? gt : within.find("</", gt);
                        if (close == std::string::npos) break;
                        from = close + 2;
                        if (which != '1' && which != '2') continue;
                        std::string unit;
                        for (const auto& [key, value] : attribute_pairs(within.substr(open, gt - open)))
                            if (key == "unit") unit = value;
                        scan.note(which == '1', within.substr(gt + 1, close - gt - 1), unit);
                    }
                    if (closed != std::string::npos || !next(wl)) break;
                }
            }
            continue;
        }
        if (xml_find_element(line, "/dataPoints", nullptr, nullptr)) break;
        if (xml_find_element(line, "positions", nullptr, nullptr)) {
            for (const auto& axis : attribute_values(line, "positions")) {
                if (axis.find("2Theta") == std::string::npos) continue;
                // Only start and end elements: the positions of another
                // axis on these lines would give a wrong range.
                // Either may be missing: the other is still read where it stands.
                std::string l;
                const auto position = [&](bool start) {
                    std::string text;
                    std::size_t at = 0;
                    if ((start ? scan.has_first : scan.has_last) ||
                        !xml_find_element(l, start ? "startPosition" : "endPosition", nullptr, nullptr) ||
                        !lineElementText(l, text, at))
                        return false;
                    scan.note_position(start, text, at);
                    return true;
                };
                for (int k = 0; k < 2 && next(l) && !xml_find_element(l, "/positions", nullptr, nullptr); ++k)
                    if (!position(true)) position(false);
            }
            continue;
        }
        if (xml_find_element(line, "intensities", nullptr, nullptr) ||
            xml_find_element(line, "counts", nullptr, nullptr)) {
            scan.has_counts = lineElementText(line, scan.counts_text, scan.counts_at);
            if (const std::size_t gt = line.find('>'); !scan.has_counts && gt != std::string::npos) {
                scan.counts_open = true;
                scan.counts_open_at = here + record_column(source, here, line, gt + 1) - 1;
            }
            break;
        }
    }
}

// A stray byte (getnum::is_stray_byte) in a text of numbers that begins
// at offset `at` of the file: refused as damage, with its line and column.
// False then.
bool undamaged(const fileutil::TEXT_SOURCE& source, std::string_view text, std::size_t at, std::string_view what,
               const std::string& file, errormod::ERROR_TYPE& err) {
    const std::size_t stray = getnum::first_stray_byte(text);
    if (stray == std::string_view::npos) return true;
    // The same byte in the file: the first such byte from the text's start.
    const std::string_view t = source.text();
    std::size_t pos = std::min(at, t.size());
    while (pos < t.size() && t[pos] != text[stray]) ++pos;
    if (pos == t.size()) pos = std::min(at, t.size());
    const std::size_t lineStart = pos == 0 ? 0 : t.rfind('\n', pos - 1) + 1;  // npos + 1 is 0
    errormod::error_set(err, damaged_byte_message(static_cast<unsigned char>(text[stray]), what,
                                                  line_number_at(source, pos), pos - lineStart + 1, file));
    return false;
}

// The counts of a scan into `y`, each a finite count of 0 or more, its
// start and end positions holding no stray byte; false with the reason in
// `err`.
bool counts_of_scan(const fileutil::TEXT_SOURCE& source, const XrdmlScan& scan, const std::string& file,
                    std::vector<float>& y, errormod::ERROR_TYPE& err) {
    std::string bad;
    if (!scan.has_counts || textutil::trim_both(scan.counts_text).empty()) {
        errormod::error_set(err, error_reading_file(file));
        return false;
    }
    if (!undamaged(source, scan.counts_text, scan.counts_at, "the counts of the first scan", file, err) ||
        (scan.has_first &&
         !undamaged(source, scan.first_text, scan.first_at, "the start position of the first scan", file, err)) ||
        (scan.has_last &&
         !undamaged(source, scan.last_text, scan.last_at, "the end position of the first scan", file, err)))
        return false;
    if (!finite_numbers(scan.counts_text, y, bad)) {
        errormod::error_set(err, "The count '" + bad + "' of the first scan is not a number\n" + file);
        return false;
    }
    // An XRDML file holds what the detector counted, and no detector counts
    // less than nothing: a negative value is damage, not data.
    for (std::size_t i = 0; i < y.size(); ++i)
        if (y[i] < 0.0f) {
            errormod::error_set(
                err, "The count " + numfmt::short_real(y[i]) + " of point " + std::to_string(i + 1) +
                         " of the first scan is negative; a detector counts nothing less than 0\nFile: " + file);
            return false;
        }
    return true;
}

// The 2Theta range of a scan of `n` counts, from its start and end
// positions; false with the reason in `err`.
bool range_of_scan(const XrdmlScan& scan, const std::string& file, int n, float& first, float& last,
                   errormod::ERROR_TYPE& err) {
    std::string bad;
    if (scan.has_first && !finite_number(scan.first_text, first, bad)) {
        errormod::error_set(err, "The start position '" + bad + "' of the first scan is not a number\n" + file);
        return false;
    }
    if (scan.has_last && !finite_number(scan.last_text, last, bad)) {
        errormod::error_set(err, "The end position '" + bad + "' of the first scan is not a number\n" + file);
        return false;
    }
    // A start without its end, or an end without its start, is a range
    // the file does not give: no 0 stands in for the missing one.
    if (scan.has_first != scan.has_last) {
        errormod::error_set(err,
                            std::string("The 2Theta positions of the first scan give no ") +
                                (scan.has_first ? "endPosition: the scan's end" : "startPosition: the scan's start") +
                                " is not known\nFile: " + file);
        return false;
    }
    // A scan needs its 2θ range and two points to have a step.
    if (n < 2 || !(last > first)) {
        errormod::error_set(err, "No 2Theta scan range in the first scan of the file\n" + file);
        return false;
    }
    return true;
}

// The first wavelength under usedWavelength into r, checked against its
// kAlpha2 and the anode the file names; false with the reason in `err`.
bool wavelength_of_scan(const XrdmlScan& scan, const std::string& file, PatternReadResult& r,
                        errormod::ERROR_TYPE& err) {
    // A stated wavelength that is no wavelength (0, "nan") is not replaced
    // by a default behind the user's back.
    if (!scan.has_wavelength && !scan.bad_wavelength.empty()) {
        errormod::error_set(err, "The wavelength '" + scan.bad_wavelength +
                                     "' stated under usedWavelength is not a wavelength\nFile: " + file);
        return false;
    }
    if (!scan.wavelength_again.empty()) {
        errormod::error_set(err, "usedWavelength gives kAlpha1 twice: " + numfmt::short_real(scan.wavelength) +
                                     " and " + scan.wavelength_again +
                                     "; which one was used is not known\nFile: " + file);
        return false;
    }
    r.nwave = 0;
    if (scan.has_wavelength) {
        const float factor = wavelength_unit_factor(scan.wavelength_unit);
        if (factor == 0.0f) {
            errormod::error_set(err, "The unit '" + textutil::printable(scan.wavelength_unit.substr(0, 40)) +
                                         "' of kAlpha1 under usedWavelength is no unit of length\nFile: " + file);
            return false;
        }
        const float alpha1 = scan.wavelength * factor;
        // Kα1 is the shorter line of the two, each in its own unit: a
        // kAlpha1 longer than the file's kAlpha2 is damaged, and so is a
        // kAlpha2 that is no Kα2 of its kAlpha1.
        const float factor2 = wavelength_unit_factor(scan.kalpha2_unit);
        const float alpha2 = scan.kalpha2 * factor2;
        const auto angstrom = [](float v, float f, std::string_view unit) {
            std::string out = numfmt::short_real(v / f);
            if (f != 1.0f) out += " " + textutil::printable(unit.substr(0, 20)) + " (" + numfmt::short_real(v) + " A)";
            return out;
        };
        const bool stated =
            scan.kalpha2 > 0.0f && factor2 > 0.0f && alpha1 >= kMinWavelength && alpha1 <= kMaxWavelength;
        // The reader uses kAlpha1 alone: a kAlpha2 that is no K-alpha2 of it
        // refuses the file only when kAlpha1 is itself no K-alpha1 of an
        // anode (a digit lost, the two lines swapped).
        const KnownLine line1 = known_kalpha1(alpha1);
        if (stated && alpha1 > alpha2 && !line1.anode) {
            errormod::error_set(err, "The kAlpha1 " + angstrom(alpha1, factor, scan.wavelength_unit) +
                                         " under usedWavelength is longer than its kAlpha2 " +
                                         angstrom(alpha2, factor2, scan.kalpha2_unit) +
                                         "; K-alpha1 is the shorter line: the wavelength is damaged\nFile: " + file);
            return false;
        }
        if (const std::string why = stated ? kalpha2_mismatch(alpha1, alpha2) : std::string(); !why.empty()) {
            const std::string pair = "The kAlpha2 " + angstrom(alpha2, factor2, scan.kalpha2_unit) +
                                     " under usedWavelength is no K-alpha2 of its kAlpha1 " +
                                     angstrom(alpha1, factor, scan.wavelength_unit) + ": it " + why;
            if (!line1.anode) {
                errormod::error_set(err, pair + "; the wavelength is damaged\nFile: " + file);
                return false;
            }
            add_warning(err, pair + "; kAlpha2 is not read: " + numfmt::short_real(alpha1) + " A, " +
                                 known_line_name(line1) + ", is used (" + file + ")");
        }
        if (!scan.anode.empty()) {
            const std::string used = numfmt::short_real(alpha1);
            if (const AnodeLines* a = other_anode(scan.anode, alpha1)) {
                add_warning(err, "The kAlpha1 " + used + " A under usedWavelength is no line of the anode " +
                                     std::string(a->element) + " that anodeMaterial names, whose K-alpha1 is " +
                                     numfmt::short_real(a->alpha1) + " A: " + used + " A is used (" + file + ")");
            } else if (const KnownLine other = other_line_of_anode(scan.anode, alpha1); other.anode) {
                add_warning(err, "The kAlpha1 " + used + " A under usedWavelength is " + known_line_name(other) +
                                     ", the anode that anodeMaterial names, whose K-alpha1 is " +
                                     numfmt::short_real(other.anode->alpha1) + " A: " + used + " A is used (" + file +
                                     ")");
            }
        }
        r.nwave = 1;
        r.wavelengths[0] = alpha1;
        r.ratios[0] = 1.0f;
    } else if (scan.wavelength_listed) {
        // kAlpha2 or a ratio is no first wavelength to use instead.
        add_warning(err, "usedWavelength gives no kAlpha1: the file's wavelength is not read (" + file + ")");
    }
    return true;
}

// The pattern of a scan; false with the reason in `err`.
bool pattern_of_scan(const fileutil::TEXT_SOURCE& source, const XrdmlScan& scan, const std::string& file,
                   PatternReadResult& r, errormod::ERROR_TYPE& err) {
    std::vector<float> y;
    if (!counts_of_scan(source, scan, file, y, err)) return false;
    const int n = static_cast<int>(y.size());
    float first = 0, last = 0;
    if (!range_of_scan(scan, file, n, first, last, err) || !wavelength_of_scan(scan, file, r, err)) return false;
    const float step = (last - first) / static_cast<float>(n - 1);
    build_equidistant_points(r, first, step, y);
    // The line of a count: that of its word in the list.
    r.count_line = [&source, counts_at = scan.counts_at](std::size_t i) {
        const std::string_view t = source.text();
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        std::size_t pos = std::min(counts_at, t.size());
        for (std::size_t k = 0; pos < t.size() && t[pos] != '<'; ++k) {
            while (pos < t.size() && blank(t[pos])) ++pos;
            if (pos == t.size() || t[pos] == '<') break;
            if (k == i) return line_number_at(source, pos);
            while (pos < t.size() && !blank(t[pos]) && t[pos] != '<') ++pos;
        }
        return 0;
    };
    return true;
}

}  // namespace

void xml_element_real(std::string_view line, float& value) {
    std::string_view text;
    if (!element_text(line, text)) return;
    float v = 0;
    if (textutil::parse_real(textutil::trim_both(text), v) == 0) value = v;
}

void xml_element_numbers(std::string_view line, std::vector<float>& values) {
    values.clear();
    std::string_view text;
    if (!element_text(line, text)) return;
    int count = 0;
    getnum::getnum_alloc(text, &values, nullptr, count, 10000);
    values.resize(static_cast<std::size_t>(std::max(count, 0)));
}

void read_xrdml_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    r.nwave = 0;
    const std::string file(textutil::trim_both(name));
    XrdmlScan lines;
    scan_xrdml_lines(source, lines);
    if (pattern_of_scan(source, lines, file, r, err)) return;
    // A list over several lines: a byte there that no list of numbers
    // holds (a line of form feeds or NULs) is named, as inside a count.
    if (lines.counts_open) {
        const std::string_view t = source.text();
        const std::size_t from = std::min(lines.counts_open_at, t.size());
        const std::string_view list = t.substr(from, std::min(t.find("</", from), t.size()) - from);
        if (!undamaged(source, list, from, "the counts of the first scan", file, err)) return;
    }
    // Laid out otherwise than the instruments write it: the same elements
    // through an XML parser, when the file is well-formed.
    XrdmlScan xml;
    if (std::string refusal; !read_xrdml_as_xml(source.text(), xml, refusal)) {
        if (!refusal.empty()) errormod::error_set(err, refusal + "\nFile: " + file);
        return;
    }
    errormod::ERROR_TYPE second;
    PatternReadResult again = r;
    if (pattern_of_scan(source, xml, file, again, second)) {
        r = again;
        err = second;  // with what the scan read so says
    } else if (second.message != err.message && xml.has_counts && !lines.has_counts) {
        err = second;  // the parser found the counts the lines hid: its reason holds
    }
}

}  // namespace patternio
