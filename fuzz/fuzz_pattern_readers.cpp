// Every pattern format through the core's text entry.  The first byte of the
// input picks a row of the format table: a row with extensions is chosen by
// the first of them in the name (and so by the extension's choice), one
// without (counts, two-line counts, no format) by its code.  The rest is the
// text, read from memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/pattern/pattern_io.hpp"
#include "core/pattern/read_dataset.hpp"
#include "core/util/text_source.hpp"
#include "core/util/textedit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const auto formats = patternio::pattern_formats();
    const patternio::PatternFormatInfo& format = formats[data[0] % formats.size()];
    const std::string_view extension = format.extensions[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    fileutil::TEXT_SOURCE source = fileutil::TEXT_SOURCE::borrow(
        text, extension.empty() ? std::string("input") : "input." + textutil::lower_case(extension));
    datasetmod::DATASET_TYPE p;
    int error = 0;
    if (extension.empty())
        datasetmod::read_dataset_file(p, source, nullptr, error, format.code);
    else
        datasetmod::read_dataset_file(p, source, nullptr, error);
    return 0;
}
