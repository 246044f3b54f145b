/*
 * Counts a unit's records by skipping to its end, then rewinds it; reaching the end is reported as
 * status 0.
 */
#include "core/pattern/reflection_files.hpp"
#include "core/util/units.hpp"

namespace reflfile {

void count_records(int unit, int& count, int& status) {
    count = 0;
    for (;;) {
        const int s = fileutil::unit_skip_record(unit);
        if (s != 0) {
            status = s == fileutil::kIostatEnd ? 0 : s;
            break;
        }
        ++count;
    }
    fileutil::unit_rewind(unit);
}

}  // namespace reflfile
