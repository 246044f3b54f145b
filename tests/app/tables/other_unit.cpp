// A second unit that includes the tables, to see that both units share one.
#include "app/tables/colortables.hpp"

const ElementColor* elementTableSeenByOtherUnit() { return elementColors; }
