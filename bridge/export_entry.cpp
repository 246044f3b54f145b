// Pattern export entry.
#include "bridge/bridge.hpp"
#include "bridge/text.hpp"
#include "core/pattern/export.hpp"
#include "core/pattern/pattern_pdcif.hpp"

extern "C" void export_pattern(int32_t kind, const char* name, int32_t name_length, int32_t* status) {
    if (status) *status = 0;
    bridge::guarded(status, [&] {
        std::string file = bridge::text_in(name, name_length);
        if (file.size() > datasetmod::kFileNameLength) file.resize(datasetmod::kFileNameLength);
        file = bridge::trimmed(file);
        errormod::ERROR_TYPE err;
        int st = 0;
        switch (kind) {
        case VELMO_EXPORT_PDCIF:
            if (!datasetmod::current_dataset()) {
                errormod::error_set(err, "There is no pattern to export");
            } else {
                patternio::export_pattern_pdcif(file, *datasetmod::current_dataset(), err);
            }
            break;
        case VELMO_EXPORT_XY: patternio::write_pattern_columns(file, st, "XY", err); break;
        case VELMO_EXPORT_BKXY: patternio::write_pattern_columns(file, st, "BKXY", err); break;
        default: return;
        }
        if (err.error) {
            errormod::error_report(err);
            if (status) *status = 1;
        }
    });
}
