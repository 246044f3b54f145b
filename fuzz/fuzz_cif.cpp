// The CIF lexer, the block reader and the structure completion (space group,
// cell, elements) on a text in memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/cif/cif_lexer.hpp"
#include "core/crystal/chemtables.hpp"
#include "core/formats/cif_structure.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    errormod::ERROR_TYPE err;
    chemtables::load_chemical_tables(std::string(VELMO_DATA_DIR) + "/", err);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        cif_lex::CifLexer lexer(fileutil::TEXT_SOURCE::borrow(text, "fuzz.cif"));
        for (int i = 0; i < 1000000; ++i)
            if (lexer.next().kind == cif_lex::CifTokenKind::End) break;
    }
    for (bool strict : {false, true}) {
        cif_frm::CifReadOptions options;
        options.strict = strict;
        options.dummy_atoms = strict;
        std::vector<cif_frm::CIF_STRUCTURE_T> blocks =
            cif_frm::read_cif_blocks(fileutil::TEXT_SOURCE::borrow(text, "fuzz.cif"), options);
        for (auto& b : blocks) cif_frm::cif_resolve_structure(b, options);  // as the structure reader does
    }
    return 0;
}
