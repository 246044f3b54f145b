#include "core/formats/structure_files.hpp"

#include <array>
#include <functional>

#include "core/util/textutil.hpp"

namespace cif_frm {

namespace {

struct FormatEntry {
    int code;
    const char* name;
    std::array<const char*, 4> extensions;  // upper case; unused slots empty
    bool readable;                          // a reader exists for the code
    int writer;                             // 0 none, 1 a file writer, 2 the exchange store only
};

// The one table of structure formats, by code.
constexpr FormatEntry kFormats[] = {
    {kStructureCIF, "CIF", {"CIF"}, true, 1},
    {kStructurePDB, "PDB", {"PDB", "ENT"}, true, 1},
    {kStructureSHELX, "SHELX", {"RES", "INS"}, true, 1},
    {kStructureFRA, "FRA", {"FRA", "FRAC"}, true, 1},
    {kStructureXYZ, "XYZ", {"XYZ"}, true, 1},
    {kStructureZMatrix, "z-matrix", {"ZMT", "FH", "FHZ"}, true, 1},
    {kStructureMDL, "MDL/SDF", {"MOL", "MDL", "SDF", "SD"}, true, 2},
    {kStructureMOL2, "MOL2", {"MOL2", "ML2"}, true, 2},
    {kStructureMOPAC, "MOPAC", {"MOP"}, true, 1},
    {kStructurePOVRay, "POV-Ray", {"POV"}, false, 1},
    {kStructureOutput, "program output", {"OUT", "LOG"}, true, 0},
    {12, "program output", {}, true, 0},
    {13, "program output", {}, true, 0},
    {kStructureGAMESS, "GAMESS", {"INP", "GAMIN"}, false, 1},
    {kStructureNWChem, "NWChem", {"NW"}, false, 1},
    {kStructureGaussian, "Gaussian", {"COM", "GAU"}, false, 2},
    {kStructureGaussianZMatrix, "Gaussian z-matrix", {"GZMAT"}, false, 2},
    {kStructureNWChemCrystal, "NWChem", {}, false, 1},
    {kStructureABINIT, "ABINIT", {"IN"}, false, 1},
    {kStructureCRYSTAL, "CRYSTAL", {"D12"}, false, 1},
    {21, "program output", {}, true, 0},
    {kStructureQEInput, "Quantum ESPRESSO", {}, false, 1},
    {23, "program output", {}, true, 0},
};

const FormatEntry* entry_of(int code) {
    for (const FormatEntry& e : kFormats)
        if (e.code == code) return &e;
    return nullptr;
}

}  // namespace

int structure_format_from_extension(std::string_view file_name) {
    std::string name = std::string(textutil::trim_right_padding(file_name));
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size()) return kStructureUnknown;
    std::string ext = name.substr(dot + 1);
    if (const std::size_t nul = ext.find('\0'); nul != std::string::npos) ext.resize(nul);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const FormatEntry& e : kFormats)
        for (const char* x : e.extensions)
            if (x && ext == x) return e.code;
    return kStructureUnknown;
}

std::string unknown_format_message(const std::string& file_name) {
    return "Unknown file format. File " + std::string(textutil::trim_right_padding(file_name));
}

namespace {

// The dispatcher of read_structure_file and read_structure_source: the
// format from the request or the name; `cif_blocks` reads the CIF blocks
// (resolved) only when the format is CIF.
int read_structure(const std::string& file_name, const StructureReadRequest& request,
                   StructureReadResult& result, errormod::ERROR_TYPE& err,
                   const std::function<std::vector<CIF_STRUCTURE_T>(const CifReadOptions&)>& cif_blocks) {
    errormod::error_clear(err);
    err.code = 0;
    result = StructureReadResult{};
    const int code = request.format != 0 ? request.format : structure_format_from_extension(file_name);
    const FormatEntry* entry = entry_of(code);
    if (!entry || !entry->readable) {
        errormod::error_set(err, unknown_format_message(file_name));
        errormod::error_report(err);
        return 1;
    }
    if (code != kStructureCIF) {
        errormod::error_set(err, std::string("Reading ") + entry->name +
                                     " files is not available in this build. File " + std::string(textutil::trim_right_padding(file_name)));
        errormod::error_report(err);
        return 1;
    }

    CifReadOptions options;
    options.strict = request.card_mode;
    options.dummy_atoms = request.card_mode;
    options.displacement_scheme = request.card_mode ? 2 : 1;
    std::vector<CIF_STRUCTURE_T> blocks = cif_blocks(options);
    bool any_good = false;
    for (const CIF_STRUCTURE_T& b : blocks) any_good = any_good || !b.status(options.strict).error;
    const int k = any_good ? cif_choose_block(blocks, options.strict, request.choose, request.chooser) : 0;
    if (k < 0) {
        result.cancelled = true;  // nothing replaced, nothing reported
        return 0;
    }
    err = blocks[static_cast<std::size_t>(k)].status(options.strict);
    if (err.error) {
        // A folder build reads thousands of files: its errors go to its log.
        if (!request.quiet) errormod::error_report(err);
        return 1;
    }
    result.structure = std::move(blocks[static_cast<std::size_t>(k)]);
    CifAtomOptions atom_options;
    atom_options.tensor_test = request.card_mode;
    atom_options.displacement_scheme = options.displacement_scheme;
    atom_options.keep_cell = request.keep_cell;
    cif_structure_atoms(result.structure, atom_options, result.atoms, result.cell);
    if (err.warning && !request.quiet) errormod::error_report(err);
    return 0;
}

}  // namespace

int read_structure_file(const std::string& file_name, const StructureReadRequest& request,
                        StructureReadResult& result, errormod::ERROR_TYPE& err) {
    return read_structure(file_name, request, result, err, [&](const CifReadOptions& options) {
        return read_cif_structure(std::string(textutil::trim_right_padding(file_name)), options);
    });
}

int read_structure_source(fileutil::TEXT_SOURCE source, const StructureReadRequest& request,
                          StructureReadResult& result, errormod::ERROR_TYPE& err) {
    const std::string name = source.name();
    return read_structure(name, request, result, err, [&](const CifReadOptions& options) {
        return read_cif_structure(std::move(source), options);
    });
}

namespace {
std::array<float, 6>& last_written_cell() {
    static std::array<float, 6> cell{};
    return cell;
}
}  // namespace

std::array<float, 6> exchange_last_cell() { return last_written_cell(); }

int write_structure_file(const std::string& file_name, const StructureWriteRequest& request,
                         errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    err.code = 0;
    const int code = request.format != 0 ? request.format : structure_format_from_extension(file_name);
    const FormatEntry* entry = entry_of(code);
    if (!entry || entry->writer == 0) {
        errormod::error_set(err, unknown_format_message(file_name));
    } else if (entry->writer == 2) {
        // These formats have no writer: only the cell is recorded for a host.
        if (request.cell) last_written_cell() = unit_cell::cell_get_parameters(*request.cell);
        return 0;
    } else {
        errormod::error_set(err, std::string("Writing ") + entry->name +
                                     " files is not available in this build. File " + std::string(textutil::trim_right_padding(file_name)));
    }
    errormod::error_report(err);
    return 1;
}

}  // namespace cif_frm
