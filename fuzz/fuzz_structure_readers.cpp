// The readers of the structure formats other than CIF on a text in memory,
// and the read dispatcher's completion after them.  The first byte picks the
// reader (the order of kReaders); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/crystal/chemtables.hpp"
#include "core/formats/structure_files.hpp"
#include "core/formats/structure_formats.hpp"
#include "core/fragments/install.hpp"

namespace {

using namespace cif_frm;
using namespace structure_files;
using namespace structure_formats;

void read_with(int reader, bool keep, TEXT_SOURCE& src) {
    AtomList atoms;
    BondList bonds;
    CELL_TYPE cell;
    SPACEG_TYPE group;
    ERROR_TYPE err;
    bool b = false, o = false;
    std::string symbol;
    switch (reader) {
        case 0: read_coord_list(src, cell, atoms, err); break;
        case 1: read_fra_simple(src, atoms, b, o, err); break;
        case 2: read_fra_file(src, cell, keep, atoms, b, o, err); break;
        case 3: read_zmt(src, cell, atoms, err); break;
        case 4: read_zmt_file(src, cell, atoms, err); break;
        case 5: read_mopac_file(src, cell, atoms, err); break;
        case 6: read_mol2_file(src, atoms, bonds, group, cell, err); break;
        case 7: read_pdb(src, cell, keep, atoms, bonds, b, symbol, err); break;
        case 8: read_shelx_ins(src, atoms, cell, keep, group, err); break;
        case 9: read_crystal_output(src, atoms, cell, group, err); break;
        case 10: read_qe_output(src, atoms, cell, group, err); break;
        default: break;
    }
}

// Extensions of the dispatcher routes, for the readers above (a kept cell
// for every second input).
constexpr const char* kNames[] = {"f.xyz", "f.fra", "f.fra", "f.zmt", "f.mop", "f.mop", "f.mol2", "f.pdb", "f.res",
                                  "f.out", "f.out"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fragmentmod::install_connectivity_tables();
    errormod::ERROR_TYPE err;
    chemtables::load_chemical_tables(std::string(VELMO_DATA_DIR) + "/", err);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int reader = data[0] % 11;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    TEXT_SOURCE src = TEXT_SOURCE::borrow(text, "fuzz");
    read_with(reader, (data[0] & 0x80) != 0, src);
    if (size < 8192) {
        StructureReadRequest request;
        request.quiet = true;
        unit_cell::CELL_TYPE kept;
        if (data[0] & 0x80) request.keep_cell = &kept;
        StructureReadResult result;
        errormod::ERROR_TYPE err;
        read_structure_source(TEXT_SOURCE::borrow(text, kNames[reader]), request, result, err);
    }
    return 0;
}
