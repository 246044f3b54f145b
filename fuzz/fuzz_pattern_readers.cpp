// Every pattern format through the core's text entry.  The first byte of the
// input picks the extension of the name (and so the reader); the rest is the
// text, read from memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/pattern/read_dataset.hpp"
#include "core/util/text_source.hpp"

namespace {

// The extensions the readers know, and one they do not.
const char* const kExtensions[] = {"xy",  "cif", "rtv", "gda", "pow", "dat", "txt", "xye", "uxd",
                                   "cpi", "xdd", "dbw", "xda", "udf", "xrdml", "raw"};
constexpr std::size_t kCount = sizeof(kExtensions) / sizeof(kExtensions[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    fileutil::TEXT_SOURCE source =
        fileutil::TEXT_SOURCE::borrow(text, std::string("input.") + kExtensions[data[0] % kCount]);
    datasetmod::DATASET_TYPE p;
    int error = 0;
    datasetmod::read_dataset_file(p, source, nullptr, error);
    return 0;
}
