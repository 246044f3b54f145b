// The PDF-2 card-image reader on a file of the fuzz input.
#include <cstddef>
#include <cstdint>

#include <QString>

#include "app/dbbuild/buildlog.hpp"
#include "app/dbbuild/pdf2reader.hpp"
#include "fuzz_input_file.hpp"

Q_LOGGING_CATEGORY(lcBuild, "velmo.dbbuild", QtInfoMsg)

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules("velmo.dbbuild.warning=false");  // one line per bad record otherwise
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzinput::write("pdf2.dat", data, size);
    Pdf2Reader reader;
    int cards = 0;
    QObject::connect(&reader, &Pdf2Reader::cardReady, [&cards](const Pdf2Card&) { ++cards; });
    reader.readFile(QString::fromStdString(path));
    return 0;
}
