/*
 * Remembers the one stream whose console line is still unended, so that other output can end it
 * first. The state is a single process-wide record, read and changed under its mutex.
 */
#include "core/util/progress_line.hpp"

#include <mutex>

namespace fileutil {

namespace {

struct OpenLine {
    std::mutex lock;
    std::FILE* stream = nullptr;
};

OpenLine& open_line() {
    static OpenLine line;
    return line;
}

}  // namespace

void progress_line_open(std::FILE* stream) {
    OpenLine& line = open_line();
    const std::lock_guard<std::mutex> guard(line.lock);
    line.stream = stream;
}

void progress_line_close() {
    OpenLine& line = open_line();
    const std::lock_guard<std::mutex> guard(line.lock);
    line.stream = nullptr;
}

void progress_line_forget(std::FILE* stream) {
    OpenLine& line = open_line();
    const std::lock_guard<std::mutex> guard(line.lock);
    // An open line on another stream stays registered.
    if (line.stream == stream) line.stream = nullptr;
}

void progress_line_break() {
    OpenLine& line = open_line();
    const std::lock_guard<std::mutex> guard(line.lock);
    if (!line.stream) return;
    std::fputc('\n', line.stream);
    std::fflush(line.stream);
    // Cleared so that a second break adds no empty line.
    line.stream = nullptr;
}

}  // namespace fileutil
