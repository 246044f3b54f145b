/*
 * Plays the front end's part for the tests: the callbacks append short event strings to one shared
 * log, and the dialogs answer with values a test has put there beforehand. install() empties the
 * log and then registers the table with the core. A test next calls into the core and compares
 * joined(log().events) with the expected sequence.
 */
#include "recorder.hpp"

#include <cstring>

namespace recorder {

Log& log() {
    static Log l;
    return l;
}

namespace {

void box(const char* title, const char* text, int32_t kind, int32_t* answer) {
    log().events.push_back(std::string("box ") + title + " " + std::to_string(kind));
    log().box_texts.push_back(text);
    *answer = log().box_answer;
}
void status(const char* text) {
    log().events.push_back("status");
    log().status.push_back(text);
}
// Drops the curves but keeps the events, so curves holds what was drawn since the last reset while
// the order of calls stays complete.
void reset() {
    log().events.push_back("reset");
    log().curves.clear();
}
void curve(const float* x, const float* y, int32_t n, int32_t kind, int32_t, float w, const char* name) {
    log().events.push_back("curve " + std::to_string(kind));
    log().curves.push_back({kind, std::vector<float>(x, x + n), std::vector<float>(y, y + n), name, w});
}
void ticks(const float*, const int32_t*, const int32_t*, const int32_t*, int32_t n, int32_t, float) {
    log().events.push_back("ticks " + std::to_string(n));
}
void rescale() { log().events.push_back("rescale"); }
void flag(int32_t f) { log().events.push_back("flag " + std::to_string(f)); }
void peaks() { log().events.push_back("peaks"); }
void actions(int32_t a, int32_t on) { log().events.push_back("actions " + std::to_string(a) + " " + std::to_string(on)); }
void wave(int32_t* rad, int32_t* n, float* w, float* r) {
    log().events.push_back("wave");
    *rad = log().radiation;
    *n = log().nwave;
    w[0] = log().waves[0];
    w[1] = log().waves[1];
    r[0] = log().ratios[0];
    r[1] = log().ratios[1];
}
// Fetches titles and cells back from the core by 1-based indices, titles first: 3 rows of 2
// columns give 2 + 6 = 8 texts.
void choose(const char* title, const char*, int32_t rows, int32_t cols, int32_t, int32_t* row) {
    log().events.push_back(std::string("choose ") + title);
    char buf[81];
    for (int j = 1; j <= cols; ++j) {
        chooser_column_title(j, buf);
        log().chooser_seen.push_back(buf);
    }
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) {
            chooser_cell_text(i, j, buf);
            log().chooser_seen.push_back(buf);
        }
    *row = log().chooser_answer;
}
// strncpy adds no terminator when the capacity is 5 or less, so the lengths are handed back
// separately.
void appinfo(char* name, int32_t ncap, int32_t* nl, char* version, int32_t vcap, int32_t* vl) {
    std::strncpy(name, "velmo", static_cast<std::size_t>(ncap));
    std::strncpy(version, "3.2.1", static_cast<std::size_t>(vcap));
    *nl = 5;
    *vl = 5;
}

}  // namespace

void install() {
    // A fresh Log also restores the default dialog answers, so this must come before a test sets
    // its own.
    log() = Log{};
    const VelmoCallbacks table{box, status, reset, curve, ticks, rescale, flag, peaks, actions, wave, choose, appinfo};
    velmo_set_callbacks(&table);
}

std::string joined(const std::vector<std::string>& events) {
    std::string s;
    for (const auto& e : events) s += (s.empty() ? "" : ", ") + e;
    return s;
}

}  // namespace recorder
