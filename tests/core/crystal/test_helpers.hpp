// Shared set-up of the crystal tests: the generated element-property file.
#pragma once

#include <string>

#include "core/crystal/atomprops.hpp"
#include "core/crystal/elements.hpp"

namespace crystal_test {

inline std::string data_file(const std::string& name) {
    return std::string(VELMO_SOURCE_DIR) + "/data/" + name;
}

// Loads data/AtomProperties.xen once per test (cheap enough: ~215 entries).
inline void load_element_table() {
    errormod::ERROR_TYPE err;
    elements::read_atom_properties(data_file("AtomProperties.xen"), err);
    if (err.error) throw std::runtime_error(err.message);
}

}  // namespace crystal_test
