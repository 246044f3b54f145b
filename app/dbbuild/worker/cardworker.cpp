// velmo-cardworker: computes the cards of a CIF build for the build that
// started it (see app/dbbuild/cardworkers.hpp), one file at a time as the
// build sends them, until its standard input ends.
//
//   velmo-cardworker [--data FOLDER] [--inorganic] [--threads N] [--parent PID] [--quiet]
//
// FOLDER is the program data folder; without it the worker looks beside
// itself as the program does (velmodir/, ../share/velmo/files/).  N is the
// threads a card may use (default 1): the build's share of the cores for
// each of its workers.  PID is the build that started the worker: the
// worker ends with it (without it, with the process that started it).
// With --quiet the reader warnings go back in the answers only, not to
// standard error as well.
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "app/dbbuild/worker/cardworker_protocol.hpp"
#include "bridge/cif_card.hpp"
#include "bridge/velmo_core.h"
#include "core/util/listing_warning.hpp"
#include "core/util/work_threads.hpp"

namespace {

bool read_exactly(std::FILE* in, void* buffer, std::size_t n) { return std::fread(buffer, 1, n, in) == n; }

std::string data_folder_beside(const char* argv0) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0, ec);
    const std::filesystem::path dir = exe.parent_path();
    for (const auto& candidate : {dir / "velmodir", dir / ".." / "share" / "velmo" / "files"})
        if (std::filesystem::is_directory(candidate, ec)) return candidate.string() + "/";
    return {};
}

// The lists of a card (reflections, their groups, the sorted copies) are
// allocated and freed card after card, several megabytes for a large cell.
// Left to the allocator's defaults, the memory goes back to the system after
// a card and each later card touches fresh pages again: every page a fault,
// and every fault, on a machine that separates the kernel's page tables,
// costs the card its address translations as well.  A worker keeps what it
// freed for the next card (it is one of a few processes that live for one
// build); the build asks for large pages for its heap (GLIBC_TUNABLES, set by
// the build that starts the worker), fewer faults again.
void keep_freed_memory() {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace

int main(int argc, char** argv) {
    // The worker's work is the build's: once the build has ended (killed,
    // say) a card still being computed is of no use to anyone.
    pid_t parent = ::getppid();
    std::string folder;
    bool inorganic = false;
    bool quiet = false;
    unsigned threads = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            folder = argv[++i];
        else if (std::strcmp(argv[i], "--inorganic") == 0)
            inorganic = true;
        else if (std::strcmp(argv[i], "--quiet") == 0)
            quiet = true;
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else if (std::strcmp(argv[i], "--parent") == 0 && i + 1 < argc)
            parent = static_cast<pid_t>(std::atol(argv[++i]));
    }
    // The signal is armed first, then the parent looked at: a build that
    // ended before it was armed has left the worker to another parent.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) return 6;
    // The answers go through a private copy of standard output; anything
    // else the core might print lands on standard error.
    const int answers = ::dup(STDOUT_FILENO);
    if (answers < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 2;
    std::FILE* out = ::fdopen(answers, "wb");
    if (!out) return 2;
    // An answer leaves in one write (a card record is some 21 KB): where the
    // kernel's page tables are kept apart, each system call costs the card's
    // code its address translations.
    static char answer_buffer[1 << 18];
    std::setvbuf(out, answer_buffer, _IOFBF, sizeof answer_buffer);
    keep_freed_memory();

    // The build's workers share the cores: each keeps to its share.
    workthreads::limit_width(threads);
    if (folder.empty()) folder = data_folder_beside(argv[0]);
    std::int32_t error = 0;
    init_chemical_tables(folder.data(), static_cast<std::int32_t>(folder.size()), &error);
    if (error != 0) {
        const std::string why =
            "velmo-cardworker: cannot load the chemical tables from \"" + std::string(folder.c_str()) + "\"\n";
        std::fputs(why.c_str(), stderr);
        return 3;
    }
    const std::uint32_t record_bytes = sizeof(cifcard::CifCrystalInfo);
    std::fwrite(cardworker::kHello, 1, sizeof cardworker::kHello, out);
    std::fwrite(&record_bytes, sizeof record_bytes, 1, out);
    std::fflush(out);

    auto record = std::make_unique<cifcard::CifCrystalInfo>();
    std::string path;
    cardworker::RequestHeader request{};
    while (read_exactly(stdin, &request, sizeof request)) {
        if (request.path_bytes > cardworker::kMaxPathBytes) return 4;
        path.assign(request.path_bytes, '\0');
        if (request.path_bytes && !read_exactly(stdin, path.data(), path.size())) return 4;
        *record = cifcard::CifCrystalInfo{};
        std::string refusal, notice;
        std::vector<std::string> raised;
        std::int32_t status = -1;
        {
            const fileutil::WarningCollector collector(
                raised, quiet ? fileutil::WarningCollector::Keep : fileutil::WarningCollector::PassOn);
            // A fatal stop of the core costs this file, as in the build itself.
            try {
                status = bridge::cif_card(path.c_str(), inorganic, *record, refusal, &notice);
            } catch (const std::bad_alloc&) {
                *record = cifcard::CifCrystalInfo{};
                refusal = cardworker::kOutOfMemory;
                notice.clear();
                status = -1;
            } catch (...) {
                *record = cifcard::CifCrystalInfo{};
                refusal.clear();
                notice.clear();
                status = -1;
            }
        }
        // With a card, the text is the notice about the file.
        if (status == 0) refusal = notice;
        if (refusal.size() > cardworker::kMaxReasonBytes) refusal.resize(cardworker::kMaxReasonBytes);
        std::string warnings;
        for (const std::string& w : raised) warnings += w + '\n';
        // Past the limit, whole lines are left out rather than one cut.
        if (warnings.size() > cardworker::kMaxWarningBytes)
            warnings.resize(warnings.rfind('\n', cardworker::kMaxWarningBytes - 1) + 1);
        const cardworker::ResultHeader answer{request.index, status, static_cast<std::uint32_t>(refusal.size()),
                                              static_cast<std::uint32_t>(warnings.size())};
        std::fwrite(&answer, sizeof answer, 1, out);
        if (!refusal.empty()) std::fwrite(refusal.data(), 1, refusal.size(), out);
        if (!warnings.empty()) std::fwrite(warnings.data(), 1, warnings.size(), out);
        if (status == 0) std::fwrite(record.get(), 1, record_bytes, out);
        if (std::fflush(out) != 0) return 5;
    }
    return 0;
}
