// The card computation of the database builder, through the bridge.
#pragma once

#include <string>

#include "core/cards/cifcard.hpp"

namespace bridge {

/// Computes the card of one CIF file (path NUL-terminated, local 8-bit).
/// Returns the core's status: 0 card made (record written), -1 file not
/// readable, 1 refused by the inorganic-only filter, 2 no reflections or
/// another refusal; on failure `refusal` receives the reason in words and the
/// record is left as it was.  With a card, `notice` (when given) receives
/// what the user should know of the file beside it (several structures,
/// the first taken), or an empty text.
int cif_card(const char* path, bool inorganic_only, cifcard::CifCrystalInfo& record, std::string& refusal,
             std::string* notice = nullptr);

}  // namespace bridge
