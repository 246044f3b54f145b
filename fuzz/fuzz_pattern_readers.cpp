// Every pattern format through the core's file entry.  The first byte of the
// input picks the file extension (and so the reader); the rest is the file.
#include <cstddef>
#include <cstdint>

#include "core/pattern/read_dataset.hpp"
#include "fuzz_input_file.hpp"

namespace {

// The extensions the readers know, and one they do not.
const char* const kExtensions[] = {"xy",  "cif", "rtv", "gda", "pow", "dat", "txt", "xye", "uxd",
                                   "cpi", "xdd", "dbw", "xda", "udf", "xrdml", "raw"};
constexpr std::size_t kCount = sizeof(kExtensions) / sizeof(kExtensions[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string path =
        fuzzinput::write(std::string("input.") + kExtensions[data[0] % kCount], data + 1, size - 1);
    datasetmod::DATASET_TYPE p;
    int error = 0;
    datasetmod::read_dataset_file(p, path, nullptr, error);
    return 0;
}
