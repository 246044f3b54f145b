// Lookup rows of the oriented site-symmetry symbols (generated data in
// site_symbol_keys_data.cpp).
//
// A site key packs 8 u + 256 e + 8192 order + w: the displacement pattern u,
// the coordinate pattern e, the site order and the lattice value w.  A
// negative key marks a site whose symbol the second key decides (see
// SiteSymbolKey in sitesym.hpp).
#pragma once

namespace speclib::tables {

struct SymbolKeyRow {
    int key;
    const char* symbol;
};

extern const SymbolKeyRow kSiteKeys[];
extern const int kSiteKeys_count;

}  // namespace speclib::tables
