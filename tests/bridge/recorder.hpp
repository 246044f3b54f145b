// A recording table of callbacks: the core is driven without a front end
// and every call it makes back is written down in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/velmo_core.h"

namespace recorder {

struct Curve {
    int kind;
    std::vector<float> x, y;
    std::string name;
    float wavelength;
};

struct Log {
    std::vector<std::string> events;   // e.g. "flag 1", "reset", "curve 0", "ticks 5", "rescale", "box ERROR 7"
    std::vector<Curve> curves;         // since the last reset
    std::vector<std::string> box_texts;
    std::vector<std::string> status;
    // Answers of the wavelength dialog.
    int radiation = VELMO_WAVEDIALOG_XRAY;
    int nwave = 1;
    float waves[2] = {1.54056f, 0.0f};
    float ratios[2] = {1.0f, 0.0f};
    int box_answer = 1;
    int chooser_answer = 1;
    std::vector<std::string> chooser_seen;
};

Log& log();
void install();  // registers the recording table and clears the log
std::string joined(const std::vector<std::string>& events);

}  // namespace recorder
