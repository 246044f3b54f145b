#include "bridge/cif_card.hpp"

#include <memory>

namespace bridge {

int cif_card(const char* path, bool inorganic_only, cifcard::CifCrystalInfo& record, std::string& refusal,
             std::string* notice) {
    // The core writes its record only when it made a card.
    auto rec = std::make_unique<cifcard::CifCrystalInfo>();
    const int status = cifcard::cif_to_card(path, inorganic_only ? 1 : 0, rec.get());
    if (notice) notice->clear();
    if (status == 0) {
        record = *rec;
        if (notice) *notice = cifcard::last_card_notice();
    } else {
        refusal = cifcard::last_card_refusal();
    }
    return status;
}

}  // namespace bridge
