#include "core/directives/directive_driver.hpp"

#include <fstream>

#include "core/directives/pdfcalc.hpp"
#include "core/directives/powder_pattern.hpp"
#include "core/directives/structure_directives.hpp"
#include "core/util/textutil.hpp"

namespace directive_driver {

namespace {

std::string first_word_of(std::string_view line) {
    const std::string_view t = textutil::trim_both(line);
    return std::string(t.substr(0, t.find(' ')));
}

// "<file>, line <n> ('<word>'): <message>"
void locate(errormod::ERROR_TYPE& error, const std::string& file, int line, std::string_view word) {
    std::string where = file;
    if (line > 0) where += ", line " + std::to_string(line);
    if (!word.empty()) where += " ('" + std::string(word) + "')";
    errormod::error_set(error, where + ": " + error.message);
}

// Locates an error of directive k (1-based) of a command; k = 0 names the command line.
void locate_directive(errormod::ERROR_TYPE& error, const std::string& file, const commandsmod::COMMAND_TYPE& cmd,
                      int k) {
    if (k >= 1 && k <= cmd.ndirectives) {
        const int line = commandsmod::command_source_line(cmd, k);
        locate(error, file, line, first_word_of(commandsmod::command_directive(cmd, k)));
    } else {
        locate(error, file, cmd.source_line, "%" + commandsmod::command_word(cmd));
    }
}

bool handled(int code) {
    return code == commandsmod::kCodeStructure || code == commandsmod::kCodePdf ||
           code == commandsmod::kCodeCalculateXpd || code == commandsmod::kCodeEnd;
}

// Everything that can be refused before a command runs.
bool check(const commandsmod::CommandList& commands, const std::string& file, errormod::ERROR_TYPE& error) {
    bool have_phase = false;
    for (const commandsmod::COMMAND_TYPE& cmd : commands) {
        int k = 0;
        bool ok = true;
        if (!handled(cmd.code)) {
            errormod::error_set(error, "The command %" + commandsmod::command_word(cmd) +
                                           " is not handled by the directive driver");
            ok = false;
        } else if (cmd.code == commandsmod::kCodeStructure) {
            ok = structure_directives::check_structure_directives(cmd, error, &k);
            have_phase = true;
        } else if (cmd.code == commandsmod::kCodePdf) {
            pdfcalc::PdfRequest request;
            ok = pdfcalc::read_pdf_request(cmd, "phase", request, error, &k);
            if (ok && !have_phase) {
                errormod::error_set(error, "The pdf command needs a phase: put a %structure command before it");
                ok = false;
            }
        } else if (cmd.code == commandsmod::kCodeCalculateXpd) {
            powder_pattern::PatternRequest request;
            ok = powder_pattern::read_pattern_request(cmd, request, error, &k);
            if (ok && !have_phase) {
                errormod::error_set(error, "The pattern command needs a phase: put a %structure command before it");
                ok = false;
            }
        }
        if (!ok) {
            locate_directive(error, file, cmd, k);
            return false;
        }
    }
    return true;
}

}  // namespace

int run_commands(const commandsmod::CommandList& commands, const std::string& file, crystal_phase::PhaseArray& phases,
                 errormod::ERROR_TYPE& error, const RunSettings& settings) {
    errormod::error_clear(error);
    if (!check(commands, file, error)) return 1;
    for (const commandsmod::COMMAND_TYPE& cmd : commands) {
        int k = 0;
        if (cmd.code == commandsmod::kCodeEnd) break;
        if (cmd.code == commandsmod::kCodeStructure) {
            crystal_phase::CRYSTAL_PHASE_T phase;
            structure_directives::process_structure_directives(phase, cmd, settings.radiation, settings.two_theta_min,
                                                               settings.two_theta_max, settings.wavelengths,
                                                               settings.sf_option, error, &k);
            if (!error.error) phases.push_back(std::move(phase));
        } else if (cmd.code == commandsmod::kCodePdf) {
            pdfcalc::pdf_directive(cmd, phases.back(), error, &k);
        } else if (cmd.code == commandsmod::kCodeCalculateXpd) {
            powder_pattern::powder_pattern_directive(cmd, phases, error, &k);
        }
        if (error.error) {
            locate_directive(error, file, cmd, k);
            return 1;
        }
    }
    return 0;
}

int run_command_file(const std::string& file, crystal_phase::PhaseArray& phases, errormod::ERROR_TYPE& error,
                     const RunSettings& settings) {
    commandsmod::CommandList commands;
    int line = 0;
    commandsmod::read_command_file(file, commands, error, &line);
    if (error.error) {
        locate(error, file, line, {});
        return 1;
    }
    return run_commands(commands, file, phases, error, settings);
}

}  // namespace directive_driver
