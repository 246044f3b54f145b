// A thin driver of command files: reads the file, checks every command,
// and only then runs them in order.
//
//     %structure  -> the phase is built (structure_directives.hpp)
//     %pdf        -> G(r) of the latest phase (pdfcalc.hpp)
//     %calculate_xpd -> the calculated pattern of every phase built (powder_pattern.hpp)
//
// Messages name the file, the line and its first word:
//     "job.inp, line 4 ('cell'): Error reading directive cell 5 5 5"
// Values that read but make no sense (a cell edge of 0, 2theta outside
// 0..180, a negative weight, rmax beyond 100 A, ...) are refused in the same
// form, as is an output file that is no regular file (job_files.hpp).
// Nothing runs half: a file with an error found by the checks runs
// nothing; every structure command builds its phase before any pdf or
// pattern command writes, so a structure that fails writes no file either;
// files are written whole or not at all; the phases are handed back only
// when the whole file ran.
#pragma once

#include <span>
#include <string>

#include "core/directives/commands.hpp"
#include "core/pattern/dataset.hpp"
#include "core/structure/crystal_phase.hpp"
#include "core/util/errormod.hpp"

namespace directive_driver {

struct RunSettings {
    int radiation = 0;
    std::vector<float> wavelengths{datasetmod::kDefaultWavelength<float>};
    float two_theta_min = 0.0f;   // reflections of a built phase when max > min
    float two_theta_max = 0.0f;
    bool sf_option = false;
};

/// Runs a command file; the phases built are appended to `phases` when
/// every command succeeded.
/// Returns 0, or 1 with the located message in `error`.
int run_command_file(const std::string& file, crystal_phase::PhaseArray& phases, errormod::ERROR_TYPE& error,
                     const RunSettings& settings = {});
/// The same on a command list read from `file` (used for the messages).
int run_commands(const commandsmod::CommandList& commands, const std::string& file,
                 crystal_phase::PhaseArray& phases, errormod::ERROR_TYPE& error, const RunSettings& settings = {});

}  // namespace directive_driver
