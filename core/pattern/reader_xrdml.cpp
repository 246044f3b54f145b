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
// "abc" refuses the file instead of being read as 0 or skipped.  The 2Theta
// range is the start and end positions, or the first and last of positions
// listed one by one (<listPositions>) when they are equally spaced to their
// written digits.  A file that declares an XML entity is refused, whichever
// way it is read.
#include "core/pattern/anode_lines.hpp"
#include "core/crystal/written_values.hpp"
#include "core/pattern/pattern_readers.hpp"
#include "core/pattern/reader_blocks.hpp"
#include "core/pattern/result_checks.hpp"
#include "core/pattern/stated_wavelengths.hpp"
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

bool xml_find_element(std::string_view line, std::string_view element, std::size_t* attr_begin, std::size_t* attr_end) {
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
            bad = textutil::quote_cut(word);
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
        bad = textutil::quote_cut(textutil::trim_both(text));
        return false;
    }
    value = v.front();
    return true;
}

// What either way of reading finds in the file.
struct XrdmlScan {
    bool has_wavelength = false;
    float wavelength = 0.0f;
    std::string bad_wavelength;      // a stated first wavelength that is none
    bool wavelength_listed = false;  // a usedWavelength element, with or without kAlpha1
    std::string wavelength_unit;     // the unit attribute of kAlpha1 ("" when it has none)
    std::string wavelength_again;    // a second kAlpha1 under usedWavelength, when it differs
    int wavelength_line = 0;         // the line of kAlpha1 (or of its value that is none)
    float kalpha2 = 0.0f;            // kAlpha2 under usedWavelength (0: none read)
    std::string kalpha2_unit;        // its unit attribute
    std::string bad_kalpha2;         // a stated kAlpha2 that is no wavelength
    std::string no_kalpha2;          // one of 0 or empty, as said: no K-alpha2 given
    int kalpha2_line = 0;
    std::string anode;  // the first anodeMaterial, when it names an anode of the table
    // Notes a kAlpha1 or kAlpha2 value read under usedWavelength on line
    // `line`, with the unit its element gives.
    void note(bool alpha1, std::string_view text, std::string_view unit, int line) {
        const std::string_view written = textutil::trim_both(text);
        if (!alpha1) {
            if (kalpha2 != 0.0f || !bad_kalpha2.empty() || !no_kalpha2.empty()) return;
            kalpha2_line = line;
            const StatedSecond second = stated_second(written);
            if (second.kind == StatedSecond::Kind::Wavelength) {
                kalpha2 = second.value;
                kalpha2_unit = std::string(unit);
            } else if (second.kind == StatedSecond::Kind::NoneGiven) {
                // A K-alpha1 monochromator's file: no second wavelength.
                no_kalpha2 = written.empty() ? "an empty kAlpha2 under usedWavelength"
                                             : "the kAlpha2 " + second.written + " under usedWavelength";
            } else {
                bad_kalpha2 = second.written;
            }
            return;
        }
        float v = 0.0f;
        std::string bad;
        const bool number = finite_number(text, v, bad) && v > 0.0f;
        if (has_wavelength || !bad_wavelength.empty()) {
            if (!(number && has_wavelength && v == wavelength) && wavelength_again.empty())
                wavelength_again = textutil::quote_cut(written);
        } else if (number) {
            has_wavelength = true;
            wavelength = v;
            wavelength_unit = std::string(unit);
            wavelength_line = line;
        } else if (!written.empty()) {
            bad_wavelength = textutil::quote_cut(written);
            wavelength_line = line;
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
    // 2Theta positions listed one by one (<listPositions>), the first list.
    bool has_list = false;
    std::string list_text;
    std::size_t list_at = 0;
    void note_list(std::string_view text, std::size_t at) {
        if (has_list) return;
        has_list = true;
        list_text = std::string(text);
        list_at = at;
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

// ---------------------------------------------------------------- entities

// The first of `stops` at or after `i` that stands outside a quoted
// literal; npos when the text ends first.
std::size_t outside_quotes(std::string_view t, std::size_t i, std::string_view stops) {
    for (; i < t.size(); ++i) {
        if (t[i] == '"' || t[i] == '\'') {
            i = t.find(t[i], i + 1);
            if (i == std::string_view::npos) return i;
        } else if (stops.find(t[i]) != std::string_view::npos) {
            return i;
        }
    }
    return std::string_view::npos;
}

// An entity declaration of the document type, before the first element:
// where its "<!ENTITY" stands (npos: none) and the entity's name.
struct EntityDeclaration {
    std::size_t at = std::string_view::npos;
    std::string name;
};

// The first entity declaration of the text; comments, processing
// instructions and the other declarations are passed over.  An XRDML file
// declares none, and an XML parser expands a chain of entities one stack
// frame per link: either way of reading refuses such a file.
EntityDeclaration entity_declaration(std::string_view t) {
    bool subset = false;  // inside the document type's internal subset
    for (std::size_t i = 0;;) {
        i = t.find_first_of(subset ? "<]" : "<", i);
        if (i == std::string_view::npos) return {};
        const std::string_view at = t.substr(i);
        std::size_t next = std::string_view::npos;  // where the markup ends
        if (at.front() == ']') {
            subset = false;
            next = outside_quotes(t, i + 1, ">");
        } else if (at.starts_with("<!--")) {
            next = t.find("-->", i + 4);
            if (next != std::string_view::npos) next += 2;
        } else if (at.starts_with("<?")) {
            next = t.find("?>", i + 2);
            if (next != std::string_view::npos) next += 1;
        } else if (subset && at.starts_with("<!ENTITY")) {
            std::size_t b = at.find_first_not_of(" \t\r\n%", 8);
            b = b == std::string_view::npos ? at.size() : b;
            const std::size_t e = std::min(at.find_first_of(" \t\r\n\"'>", b), at.size());
            return {i, std::string(at.substr(b, e - b))};
        } else if (subset && at.starts_with("<!")) {
            next = outside_quotes(t, i + 2, ">");
        } else if (!subset && at.starts_with("<!DOCTYPE")) {
            next = outside_quotes(t, i + 9, "[>");
            subset = next != std::string_view::npos && t[next] == '[';
        } else {
            return {};  // the first element: no declaration follows it
        }
        if (next == std::string_view::npos) return {};
        i = next + 1;
    }
}

// The refusal of an entity declared on `line`, named by it.
std::string entity_refusal(int line, std::string_view name) {
    return textutil::line_text(line) + " declares the XML entity '" + textutil::printable(textutil::quote_cut(name)) +
           "': an XRDML file declares none, and the file is not read";
}

// ---------------------------------------------------------------- XML form

struct XmlState {
    XrdmlScan scan;
    std::vector<std::string> path;  // element names without prefix
    bool in_points = false, points_done = false;
    bool in_2theta = false;
    bool wavelength_pending = false;  // inside usedWavelength with an attribute
    int wavelength_depth = 0;
    std::string unit;  // the unit attribute of the kAlpha element open
    std::string text;  // character data of the open element
    bool collecting = false;
    std::size_t text_at = 0;  // where that data begins in the file
    int text_line = 0;        // the line of the kAlpha element open
    XML_Parser parser = nullptr;
    std::string refusal;  // why the parse was stopped, when it was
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
            st.text_line = static_cast<int>(XML_GetCurrentLineNumber(st.parser));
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
    } else if (st.in_2theta && (n == "startPosition" || n == "endPosition" || n == "listPositions")) {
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
            st.scan.note(n == "kAlpha1", st.text, st.unit, st.text_line);
        } else if (n == "startPosition" || n == "endPosition") {
            st.scan.note_position(n == "startPosition", st.text, st.text_at);
        } else if (n == "listPositions") {
            st.scan.note_list(st.text, st.text_at);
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
// frame per link, so that a file of many links would end the program.  The
// file is refused at its first declaration before either way of reading
// (entity_declaration); this stops the parse at one that the scan missed.
void XMLCALL xml_entity(void* data, const XML_Char* name, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                        const XML_Char*, const XML_Char*) {
    auto& st = *static_cast<XmlState*>(data);
    st.refusal = entity_refusal(static_cast<int>(XML_GetCurrentLineNumber(st.parser)), name);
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
        if (charclass::is_word_blank(c)) c = ' ';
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
                        if (gt == std::string::npos) break;
                        // An empty element (<kAlpha2 unit="Angstrom"/>) has
                        // no text, as <kAlpha2></kAlpha2> has none.
                        const bool empty = within[gt - 1] == '/';
                        const std::size_t close = empty ? gt : within.find("</", gt);
                        if (close == std::string::npos) break;
                        from = empty ? gt + 1 : close + 2;
                        if (which != '1' && which != '2') continue;
                        std::string unit;
                        for (const auto& [key, value] :
                             attribute_pairs(within.substr(open, gt - open - (empty ? 1 : 0))))
                            if (key == "unit") unit = value;
                        scan.note(which == '1', empty ? std::string_view() : within.substr(gt + 1, close - gt - 1),
                                  unit, line_number_at(source, here));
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
                // Only start and end elements, or a list of positions: the
                // positions of another axis on these lines would give a
                // wrong range.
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
                // (A list may follow a start and an end: a third line is
                // read, and given back when it is none of them.)
                for (int k = 0; k < 3 && next(l) && !xml_find_element(l, "/positions", nullptr, nullptr); ++k) {
                    if (position(true) || position(false)) continue;
                    std::string text;
                    std::size_t at = 0;
                    if (xml_find_element(l, "listPositions", nullptr, nullptr) && lineElementText(l, text, at))
                        scan.note_list(text, at);
                    else if (k == 2)
                        source.seek(here);
                }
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
         !undamaged(source, scan.last_text, scan.last_at, "the end position of the first scan", file, err)) ||
        (scan.has_list &&
         !undamaged(source, scan.list_text, scan.list_at, "the 2Theta listPositions of the first scan", file, err)))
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

// The first and last 2Theta position of a scan of `n` counts that lists
// its positions one by one, when they are as many as the counts and
// equally spaced to their written digits: each lies on the line from the
// first to the last within half a unit of its own last digit and as much
// as the rounding of the line's ends moves the line there.  False with the
// reason in `err`: the reader reads a scan of one step.
bool listed_range(const XrdmlScan& scan, const std::string& file, int n, float& first, float& last,
                  errormod::ERROR_TYPE& err) {
    std::vector<float> values;
    std::string bad;
    const std::string what = "The 2Theta listPositions of the first scan";
    if (!finite_numbers(scan.list_text, values, bad)) {
        errormod::error_set(err, what + " hold '" + bad + "', which is not a number\n" + file);
        return false;
    }
    if (values.size() != static_cast<std::size_t>(n)) {
        errormod::error_set(err, what + " give " + std::to_string(values.size()) + " positions for its " +
                                     std::to_string(n) + " counts\nFile: " + file);
        return false;
    }
    if (values.size() < 2) return true;
    // The reader reads scans of rising 2theta: a list that descends or
    // stands still gives no range of one.
    if (!(values.back() > values.front())) {
        errormod::error_set(
            err, what +
                     (values.back() == values.front()
                          ? " all stand at " + numfmt::short_real(values.front()) + ": the scan has no 2theta range"
                          : " descend from " + numfmt::short_real(values.front()) + " to " +
                                numfmt::short_real(values.back()) + "; the reader reads scans of rising 2theta") +
                     "\nFile: " + file);
        return false;
    }
    // Each word as written: its value and the half unit of its last digit.
    std::vector<std::pair<double, double>> words;
    for (std::size_t i = 0; i < scan.list_text.size();) {
        while (i < scan.list_text.size() && is_space(scan.list_text[i])) ++i;
        std::size_t j = i;
        while (j < scan.list_text.size() && !is_space(scan.list_text[j])) ++j;
        if (j == i) break;
        const std::string_view word = std::string_view(scan.list_text).substr(i, j - i);
        double v = 0.0;
        std::from_chars(word.data() + (word.front() == '+' ? 1 : 0), word.data() + word.size(), v);
        words.emplace_back(v, written_values::written_precision(word).half_digit);
        i = j;
    }
    const double p0 = words.front().first, pn = words.back().first;
    const double steps = static_cast<double>(words.size() - 1), step = (pn - p0) / steps;
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
        const double t = static_cast<double>(i) / steps;
        const double ends = (1.0 - t) * words.front().second + t * words.back().second;
        const double on = p0 + step * static_cast<double>(i), off = std::fabs(words[i].first - on);
        if (off <= words[i].second + ends + 1e-9 * std::max(1.0, std::fabs(on))) continue;
        errormod::error_set(err, what + " are not equally spaced: position " + std::to_string(i + 1) + ", " +
                                     numfmt::short_real(values[i]) + ", lies " + numfmt::short_real(float(off)) +
                                     " from the " + numfmt::short_real(float(on)) + " of one step from " +
                                     numfmt::short_real(values.front()) + " to " + numfmt::short_real(values.back()) +
                                     ", more than its written digits allow; the reader reads scans of one step"
                                     "\nFile: " +
                                     file);
        return false;
    }
    first = values.front();
    last = values.back();
    return true;
}

// The 2Theta range of a scan of `n` counts, from its start and end
// positions, or from the positions it lists; false with the reason in
// `err`.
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
    if (!scan.has_first && scan.has_list && !listed_range(scan, file, n, first, last, err)) return false;
    // A list beside a start and an end: read from the pair where the list
    // agrees with it to the digits both write; else which range was
    // measured is not known.
    if (scan.has_first && scan.has_list) {
        float listFirst = 0.0f, listLast = 0.0f;
        if (!listed_range(scan, file, n, listFirst, listLast, err)) return false;
        const auto words = textutil::trim_both(scan.list_text, charclass::kWordBlanks);
        const std::string_view front = words.substr(0, words.find_first_of(charclass::kWordBlanks));
        const std::string_view back = words.substr(words.find_last_of(charclass::kWordBlanks) + 1);
        const auto agree = [](float a, std::string_view aw, float b, std::string_view bw) {
            return std::fabs(double(a) - double(b)) <= written_values::written_precision(aw).half_digit +
                                                           written_values::written_precision(bw).half_digit +
                                                           1e-6 * std::max(1.0, std::fabs(double(a)));
        };
        if (!agree(first, scan.first_text, listFirst, front) || !agree(last, scan.last_text, listLast, back)) {
            errormod::error_set(err, "The 2Theta listPositions of the first scan run from " +
                                         numfmt::short_real(listFirst) + " to " + numfmt::short_real(listLast) +
                                         ", its startPosition and endPosition from " + numfmt::short_real(first) +
                                         " to " + numfmt::short_real(last) +
                                         ": which range was measured is not known\nFile: " + file);
            return false;
        }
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
    const std::string at1 = textutil::line_text(scan.wavelength_line) + ": the kAlpha1 ";
    if (!scan.has_wavelength && !scan.bad_wavelength.empty()) {
        errormod::error_set(
            err, at1 + "'" + scan.bad_wavelength + "' under usedWavelength is not a wavelength\nFile: " + file);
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
            errormod::error_set(err, textutil::line_text(scan.wavelength_line) + ": the unit '" +
                                         textutil::printable(textutil::quote_cut(scan.wavelength_unit)) +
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
            if (f != 1.0f)
                out += " " + textutil::printable(textutil::quote_cut(unit, 20)) + " (" + numfmt::short_real(v) + " A)";
            return out;
        };
        if (!(alpha1 >= kMinWavelength && alpha1 <= kMaxWavelength)) {
            errormod::error_set(err, at1 + angstrom(alpha1, factor, scan.wavelength_unit) +
                                         " under usedWavelength is outside " + numfmt::short_real(kMinWavelength) +
                                         " to " + numfmt::short_real(kMaxWavelength) + " A\nFile: " + file);
            return false;
        }
        const bool stated = scan.kalpha2 > 0.0f && factor2 > 0.0f;
        // The reader uses kAlpha1 alone: a kAlpha2 that is no K-alpha2 of it
        // refuses the file only when kAlpha1 is itself no K-alpha1 of an
        // anode (a digit lost, the two lines swapped).
        const KnownLine line1 = known_kalpha1(alpha1);
        // A kAlpha2 that is no wavelength at all (0, "nan", 1e400), or in a
        // unit that is none, is checked as kAlpha1 is.
        std::string none;
        if (!scan.bad_kalpha2.empty())
            none = "'" + scan.bad_kalpha2 + "' under usedWavelength is not a wavelength";
        else if (scan.kalpha2 > 0.0f && factor2 == 0.0f)
            none = numfmt::short_real(scan.kalpha2) + " under usedWavelength is in '" +
                   textutil::printable(textutil::quote_cut(scan.kalpha2_unit)) + "', no unit of length";
        if (!none.empty()) {
            const std::string said = textutil::line_text(scan.kalpha2_line) + ": the kAlpha2 " + none +
                                     ", beside its kAlpha1 " + angstrom(alpha1, factor, scan.wavelength_unit);
            if (!line1.anode) {
                errormod::error_set(err, said + "; the wavelength is damaged\nFile: " + file);
                return false;
            }
            add_warning(err, said + "; kAlpha2 is not read: " + numfmt::short_real(alpha1) + " A, " +
                                 known_line_name(line1) + ", is used (" + file + ")");
        }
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
        if (!scan.no_kalpha2.empty()) {
            r.notes.push_back(no_kalpha2_note(scan.kalpha2_line, scan.no_kalpha2, "kAlpha1 ", alpha1, file));
            r.states_no_kalpha2 = true;
        }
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
        std::size_t pos = std::min(counts_at, t.size());
        for (std::size_t k = 0; pos < t.size() && t[pos] != '<'; ++k) {
            while (pos < t.size() && charclass::is_markup_space(t[pos])) ++pos;
            if (pos == t.size() || t[pos] == '<') break;
            if (k == i) return line_number_at(source, pos);
            while (pos < t.size() && !charclass::is_markup_space(t[pos]) && t[pos] != '<') ++pos;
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

void read_xrdml_pattern(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r,
                        errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    r.nwave = 0;
    const std::string file(textutil::trim_both(name));
    if (const EntityDeclaration declared = entity_declaration(source.text()); declared.at != std::string_view::npos) {
        errormod::error_set(err,
                            entity_refusal(line_number_at(source, declared.at), declared.name) + "\nFile: " + file);
        return;
    }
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
    } else if (second.message != err.message &&
               ((xml.has_counts && !lines.has_counts) || (xml.has_list && !lines.has_list))) {
        err = second;  // the parser found the counts or positions the lines hid: its reason holds
    }
}

}  // namespace patternio
