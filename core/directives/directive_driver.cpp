#include "core/directives/directive_driver.hpp"

#include <fstream>

#include "core/directives/job_files.hpp"
#include "core/directives/pdfcalc.hpp"
#include "core/directives/powder_pattern.hpp"
#include "core/directives/structure_directives.hpp"
#include "core/util/textedit.hpp"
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
    if (line > 0) where += ", " + textutil::line_ref(line);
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

// An output file named in the job that is no regular file is refused
// before anything runs (the writer refuses it again when it writes).
bool output_allowed(const std::string& path, const std::string& what, int line, errormod::ERROR_TYPE& error, int& k) {
    const std::string reason = job_files::output_refusal(path);
    if (reason.empty()) return true;
    errormod::error_set(error, "Cannot write the " + what + " file " + path + ": " + reason);
    k = line;
    return false;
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
            if (ok && request.output_line > 0)
                ok = output_allowed(request.output, "pair distribution function", request.output_line, error, k);
        } else if (cmd.code == commandsmod::kCodeCalculateXpd) {
            powder_pattern::PatternRequest request;
            ok = powder_pattern::read_pattern_request(cmd, request, error, &k);
            if (ok && !have_phase) {
                errormod::error_set(error, "The pattern command needs a phase: put a %structure command before it");
                ok = false;
            }
            if (ok && cmd.ndirectives > 0) ok = output_allowed(request.output, "calculated pattern", 1, error, k);
        }
        if (!ok) {
            locate_directive(error, file, cmd, k);
            return false;
        }
    }
    return true;
}

}  // namespace

// Two passes: every structure command builds its phase in memory first,
// so that a directive refused while a phase is built (most can only be
// judged on the phase) stops the job before any file is written; then the
// pdf and pattern commands run on the phases built before them.
int run_commands(const commandsmod::CommandList& commands, const std::string& file, crystal_phase::PhaseArray& phases,
                 errormod::ERROR_TYPE& error, const RunSettings& settings) {
    errormod::error_clear(error);
    if (!check(commands, file, error)) return 1;
    crystal_phase::PhaseArray built;
    std::vector<std::size_t> phases_before;  // per command: the phases built by the commands before it
    for (const commandsmod::COMMAND_TYPE& cmd : commands) {
        phases_before.push_back(built.size());
        if (cmd.code == commandsmod::kCodeEnd) break;
        if (cmd.code != commandsmod::kCodeStructure) continue;
        int k = 0;
        crystal_phase::CRYSTAL_PHASE_T phase;
        structure_directives::process_structure_directives(phase, cmd, settings.radiation, settings.two_theta_min,
                                                           settings.two_theta_max, settings.wavelengths,
                                                           settings.sf_option, error, &k);
        if (error.error) {
            locate_directive(error, file, cmd, k);
            return 1;
        }
        built.push_back(std::move(phase));
    }
    for (std::size_t c = 0; c < phases_before.size(); ++c) {
        const commandsmod::COMMAND_TYPE& cmd = commands[c];
        const std::size_t n = phases_before[c];  // at least 1: the checks demand a structure first
        int k = 0;
        if (cmd.code == commandsmod::kCodePdf) {
            pdfcalc::pdf_directive(cmd, built[n - 1], error, &k);
        } else if (cmd.code == commandsmod::kCodeCalculateXpd) {
            if (n == built.size()) {
                powder_pattern::powder_pattern_directive(cmd, built, error, &k);
            } else {
                const crystal_phase::PhaseArray earlier(built.begin(), built.begin() + static_cast<std::ptrdiff_t>(n));
                powder_pattern::powder_pattern_directive(cmd, earlier, error, &k);
            }
        }
        if (error.error) {
            locate_directive(error, file, cmd, k);
            return 1;
        }
    }
    for (crystal_phase::CRYSTAL_PHASE_T& phase : built) phases.push_back(std::move(phase));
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
