#include "app/shell/corebridge.hpp"

#include <QString>

PatternCore* bridgePatternCore() { return nullptr; }

bool initChemicalTables(const QString&) { return false; }
