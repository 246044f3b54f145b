// A stand-in for velmo-cardworker in the build tests: it speaks the
// worker's protocol, refuses every file with the reason "fake card", and
// aborts (as a crash of the core would end the worker) on any file whose
// name contains "crash"; on one whose name contains "crash-once" only the
// first time it is given the file (it leaves a mark beside it).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/dbbuild/worker/cardworker_protocol.hpp"
#include "core/cards/cifcard.hpp"

int main() {
    const std::uint32_t record_bytes = sizeof(cifcard::CifCrystalInfo);
    std::fwrite(cardworker::kHello, 1, sizeof cardworker::kHello, stdout);
    std::fwrite(&record_bytes, sizeof record_bytes, 1, stdout);
    std::fflush(stdout);
    cardworker::RequestHeader request{};
    std::string path;
    while (std::fread(&request, sizeof request, 1, stdin) == 1) {
        path.assign(request.path_bytes, '\0');
        if (request.path_bytes && std::fread(path.data(), 1, path.size(), stdin) != path.size()) return 1;
        if (path.find("crash-once") != std::string::npos) {
            // Ends the first worker that is given the file, as a worker killed
            // from outside would end; the next one answers.
            const std::string mark = path + ".crashed";
            if (std::FILE* seen = std::fopen(mark.c_str(), "r")) {
                std::fclose(seen);
            } else {
                if (std::FILE* made = std::fopen(mark.c_str(), "w")) std::fclose(made);
                std::abort();
            }
        } else if (path.find("crash") != std::string::npos) {
            std::abort();
        }
        const std::string reason = "fake card";
        const cardworker::ResultHeader answer{request.index, 2, std::uint32_t(reason.size()), 0};
        std::fwrite(&answer, sizeof answer, 1, stdout);
        std::fwrite(reason.data(), 1, reason.size(), stdout);
        std::fflush(stdout);
    }
    return 0;
}
