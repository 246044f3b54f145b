/*
 * Parses the element-property text into a local table and installs it in the module's globals only
 * after the last block was read. Each block of nine lines passes through fill_block_line, which
 * stores the values as read, and then finish_entry, which derives charge, dispersion values and
 * electron coefficients from them. Entries are numbered from 1 in file order with a placeholder at
 * 0, and the index by atomic number holds the first entry met for each Z. Table, count, index and
 * tag are replaced together, so they describe the same file.
 */
#include "core/crystal/atomprops.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <vector>

#include "core/crystal/anomalous.hpp"
#include "core/crystal/element_data.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/scattering.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace elements {

namespace {

// Characters past this length are cut off before parsing, so they take no part in the count of
// numbers.
constexpr std::size_t kMaxLine = 200;
constexpr int kInitialEntries = 220;
constexpr int kGrowBy = 10;


// Line source that counts every line it hands out.
class LineReader {
public:
    explicit LineReader(std::ifstream& in) : in_(in) {}

    // False at the end of the file or on a read error (see failed()).
    bool next(std::string& line) {
        // A line put back is handed out again and counted again, so number() stays the position in
        // the file.
        if (held_) {
            line = *held_;
            held_.reset();
            ++number_;
            return true;
        }
        if (!std::getline(in_, line)) return false;
        if (line.size() > kMaxLine) line.resize(kMaxLine);
        last_ = line;
        ++number_;
        return true;
    }
    // Goes back by one line only. It needs a next() before it that read from the stream, since
    // last_ holds just that line.
    void step_back() {
        held_ = last_;
        --number_;
    }
    // next() returns false for both a plain end of file and a read error; this tells them apart.
    bool failed() const { return in_.bad(); }
    int number() const { return number_; }

private:
    std::ifstream& in_;
    std::string last_;
    std::optional<std::string> held_;
    int number_ = 0;
};

// Blanks the non-printable characters, takes off the first word and returns
// the rest, left-adjusted.
std::string take_first_word(std::string line, std::string& word) {
    textutil::blank_nonprintable(line);
    std::size_t p = line.find_first_not_of(' ');
    if (p == std::string::npos) {
        word.clear();
        return {};
    }
    const std::size_t e = line.find(' ', p);
    word = line.substr(p, e == std::string::npos ? std::string::npos : e - p);
    // A line of one word has an empty rest. For a number line this then fails the count check, for
    // the name line it gives an empty name.
    if (e == std::string::npos) return {};
    const std::size_t r = line.find_first_not_of(' ', e);
    return r == std::string::npos ? std::string{} : line.substr(r);
}

// All blank-separated numbers of the text; nullopt when a word is no number.
std::optional<std::vector<float>> numbers_of(const std::string& text) {
    std::vector<float> out;
    std::size_t p = 0;
    while ((p = text.find_first_not_of(' ', p)) != std::string::npos) {
        std::size_t e = text.find(' ', p);
        if (e == std::string::npos) e = text.size();
        const char* b = text.data() + p;
        const char* end = text.data() + e;
        // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over.
        if (b < end && *b == '+') ++b;
        float v = 0.0f;
        auto [ptr, ec] = std::from_chars(b, end, v);
        // The pointer test refuses words that are only partly a number: "1.5x" converts to 1.5 but
        // stops before the end.
        if (ec != std::errc() || ptr != end) return std::nullopt;
        out.push_back(v);
        p = e;
    }
    return out;
}

// Expects an entry whose nine lines are stored. The symbol is split first, so the two calculations
// below receive an entry with its charge set.
void finish_entry(ELEMENT_TYPE& e) {
    split_element_symbol(e.symbol, e.charge);
    // The error stays local: an element the dispersion table cannot serve at this wavelength gets
    // zeros and does not stop the reading of the file.
    errormod::ERROR_TYPE ignored;
    anomalous::dispersion_coefficients(e, kCuKalpha1<float>, e.f_prime, e.f_double_prime, e.mu_rho,
                                       ignored);
    if (ignored.error) e.f_prime = e.f_double_prime = e.mu_rho = 0.0f;
    int status = 0;
    scattering::scattering_coefficients(e, 0, e.electron_coeffs, 2, status);
}

// A form factor f = sum a exp(-b s^2) + c of four Gaussians takes two block
// lines: a1 b1 a2 b2 a3 b3, then a4 b4 c.
void first_gaussians(std::array<float, 4>& a, std::array<float, 4>& b, const std::vector<float>& n) {
    // Needs six values, which fill_block_line has checked. For i = 2 it takes n[4] and n[5]; index
    // 3 is left to last_gaussian.
    for (int i = 0; i < 3; ++i) {
        a[i] = n[2 * i];
        b[i] = n[2 * i + 1];
    }
}

void last_gaussian(std::array<float, 4>& a, std::array<float, 4>& b, float& c, const std::vector<float>& n) {
    a[3] = n[0];
    b[3] = n[1];
    c = n[2];
}

// Fills block line `k` (0..8) into the entry; false on a wrong count.
bool fill_block_line(ELEMENT_TYPE& e, int k, const std::string& line) {
    std::string word;
    const std::string rest = take_first_word(line, word);
    // The name is free text that may hold blanks, so this line returns before the number check.
    if (k == 8) {
        e.element_name = std::string(textutil::trim_right(rest).substr(0, kElementNameLength));
        return true;
    }
    static constexpr std::size_t kCounts[] = {4, 6, 3, 3, 3, 6, 3, 1};
    const auto v = numbers_of(rest);
    if (!v || v->size() != kCounts[k]) return false;
    const auto& n = *v;
    switch (k) {
        case 0:
            // Only the first letter is changed: "fe" becomes "Fe", while "FE" stays "FE".
            if (!word.empty()) word[0] = textutil::to_upper_ascii(word[0]);
            e.symbol = word.substr(0, kSymbolLength);
            e.atomic_number = static_cast<int>(n[0]);
            e.atomic_weight = n[1];
            e.radius = n[2];
            e.contact_radius = n[3];
            break;
        case 1: first_gaussians(e.xray_a, e.xray_b, n); break;
        case 2:
            last_gaussian(e.xray_a, e.xray_b, e.xray_c, n);
            // The X-ray set is complete only now that the fourth Gaussian is in. It becomes the
            // active set, in agreement with the kXray that the reader gives to the entries.
            e.active_a = e.xray_a;
            e.active_b = e.xray_b;
            e.active_c = e.xray_c;
            break;
        case 3: e.pair_line4 = {n[0], n[1]}; break;
        case 4: e.pair_line5 = {n[0], n[1]}; break;
        case 5: first_gaussians(e.electron_a, e.electron_b, n); break;
        case 6: last_gaussian(e.electron_a, e.electron_b, e.electron_c, n); break;
        case 7: e.neutron_b = n[0]; break;
    }
    return true;
}

}  // namespace

std::string atom_properties_file_name(std::string_view folder) {
    return std::string(textutil::trim_right(folder)) + kAtomPropertiesFile;
}

std::string atom_properties_tag() {
    std::string t = atom_properties_tag_text.substr(0, 5);
    t.resize(5, ' ');
    return t;
}

void read_atom_properties(std::string_view file_name_in, errormod::ERROR_TYPE& err) {
    const std::string file_name(textutil::trim_right(file_name_in));
    std::ifstream in(file_name);
    if (!in) {
        // errno is read at once, before the output below could change it.
        const std::string io = std::strerror(errno);
        std::cerr << "Cannot open: " << file_name << '\n' << "Message: " << io << '\n';
        errormod::error_set(err, "Message: " + io);
        return;
    }
    LineReader reader(in);
    auto fail = [&](int line_number) {
        const std::string msg =
            "Error on reading " + textutil::line_ref(line_number) + " in configuration file " + file_name;
        std::cerr << msg << '\n';
        errormod::error_set(err, msg);
    };

    std::string line, tag;
    // A failed next() does not count, so number() + 1 names the line that is missing.
    if (!reader.next(line)) return fail(reader.number() + 1);
    tag = line.substr(0, 5);
    if (!reader.next(line)) return fail(reader.number() + 1);
    // Reads on to the first line that is no comment. That line already belongs to the first block,
    // so it is put back for the main loop. An empty line ends the comments too and then fails as a
    // block line.
    do {
        if (!reader.next(line)) return fail(reader.number() + 1);  // no element block at all
    } while (!line.empty() && line[0] == '#');
    reader.step_back();

    ElementList table;
    element_list_set(table, kInitialEntries, std::nullopt, 0);
    std::array<int, kMaxAtomicNumber + 1> zi{};
    int counter = 0;
    while (true) {
        if (!reader.next(line)) {
            if (reader.failed()) return fail(reader.number() + 1);
            break;  // end of the file between blocks
        }
        // Growing may move the entries in memory, so it happens before the reference e is taken.
        if (counter + 1 >= static_cast<int>(table.size()))
            element_list_set(table, static_cast<int>(table.size()) - 1 + kGrowBy, true, 0);
        ++counter;
        ELEMENT_TYPE& e = table[counter];
        for (int k = 0; k < 9; ++k) {
            if (k > 0 && !reader.next(line)) return fail(reader.number() + 1);  // block cut short
            if (!fill_block_line(e, k, line)) return fail(reader.number());
        }
        e.table_index = counter;
        // The first entry of a Z wins: with Fe ahead of its ions, index 26 stays at Fe. A Z
        // outside the range keeps its entry but gets no index.
        if (e.atomic_number >= 0 && e.atomic_number <= kMaxAtomicNumber && zi[e.atomic_number] == 0)
            zi[e.atomic_number] = counter;
        finish_entry(e);
    }

    // Drops the spare entries, leaving the indices 0 to counter.
    table.resize(static_cast<std::size_t>(counter) + 1);
    for (auto& e : table) {
        e.number_in_cell = 0.0f;
        e.radiation = kXray;
        e.z_real = static_cast<float>(e.atomic_number);
        e.reserved = 0;
    }
    // Entry 0 is set after the loop above and keeps the defaults apart from its symbol. Clearing
    // zi[0] removes the index a block with Z = 0 may have left.
    ELEMENT_TYPE placeholder;
    placeholder.symbol = "Q";
    table[0] = placeholder;
    zi[0] = 0;

    element_table = std::move(table);
    element_count = counter;
    z_index = zi;
    atom_properties_tag_text = tag;
    errormod::error_clear(err);
}

}  // namespace elements
