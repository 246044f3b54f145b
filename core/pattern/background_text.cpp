// Background settings from a short text: the type and the coefficient count.
#include <string>

#include "core/pattern/background.hpp"
#include "core/util/getnum.hpp"

namespace datasetmod {

void parse_background_spec(background_settings& s, std::string_view text, int& status) {
    status = 1;
    std::vector<float> reals(3);
    std::vector<int> ints(3);
    int count = 0;
    getnum::GETNUM(text, reals, &ints, count);
    if (getnum::getnum_failed || count != 2) return;
    s.type = ints[0];
    const int n = ints[1];
    if (n >= 1 && n <= kBackgroundCoefficients) {
        s.ncoef = n;
        s.automatic = false;
    } else {
        s.automatic = true;
    }
    status = 0;
}

}  // namespace datasetmod
