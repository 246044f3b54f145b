// Pattern export entry and the texts of the files the front end writes.
#include "bridge/bridge.hpp"
#include "bridge/text.hpp"
#include "core/pattern/export.hpp"
#include "core/pattern/pattern_pdcif.hpp"

#include <algorithm>
#include <cstring>

namespace bridge {

namespace {

std::string& kept_text() {
    static std::string text;
    return text;
}

}  // namespace

void keep_file_text(std::string text, const errormod::ERROR_TYPE& err, std::int64_t* size, std::int32_t* status) {
    kept_text().clear();
    if (err.error) {
        errormod::error_report(err);
        text.clear();
        if (status) *status = 1;
    }
    kept_text() = std::move(text);
    if (size) *size = static_cast<std::int64_t>(kept_text().size());
}

}  // namespace bridge

extern "C" {

void export_pattern(int32_t kind, const char* name, int32_t name_length, int64_t* size, int32_t* status) {
    if (status) *status = 0;
    if (size) *size = 0;
    bridge::guarded(status, [&] {
        // The name only names the pdCIF block: the file is the front end's
        // to write, to the name as it was given.
        const std::string file = bridge::text_in(name, name_length);
        errormod::ERROR_TYPE err;
        std::string text;
        switch (kind) {
        case VELMO_EXPORT_PDCIF:
            if (!datasetmod::current_dataset())
                errormod::error_set(err, "There is no pattern to export");
            else
                text = patternio::pattern_pdcif_text(file, *datasetmod::current_dataset(), err);
            break;
        case VELMO_EXPORT_XY: text = patternio::pattern_columns_text("XY", err); break;
        case VELMO_EXPORT_BKXY: text = patternio::pattern_columns_text("BKXY", err); break;
        default: break;
        }
        bridge::keep_file_text(std::move(text), err, size, status);
    });
}

void take_file_text(char* text, int64_t capacity) {
    bridge::guarded(nullptr, [&] {
        std::string& kept = bridge::kept_text();
        if (text && capacity > 0)
            std::memcpy(text, kept.data(), std::min(kept.size(), static_cast<std::size_t>(capacity)));
        std::string().swap(kept);
    });
}

}  // extern "C"
