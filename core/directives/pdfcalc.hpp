// Pair distribution function of a crystal model.
//
// Pairs of atoms of a periodic block of unit cells are counted by distance
// (bins of `deltar`), weighted by the product of the two sites' scattering
// factors over the mean factor squared, and normalised to
//
//     G(r) = (1 / (N r deltar)) sum f_a f_b / <f>^2  -  4 pi r rho0,
//
// the sum running over the ordered pairs of distinct atoms whose distance
// falls into the bin of r, N the number of block atoms and rho0 their number
// density.  With qmax > 0 the curve is convolved with the termination
// function sin(qmax r) / (pi r).  The curve is sampled at r = k deltar,
// k from 1.
//
// The "pdf" command of the directive language writes the curve of a phase
// as "r G(r)" lines, six decimals:
//
//     %pdf si_pdf.xy          <- output file (default: <phase name>_pdf.xy)
//     rmax 12                 <- search radius, A (10; at most 100)
//     qmax 25                 <- termination, 1/A; 0 or less: none (25)
//     radiation neutron       <- x-ray / xray / neutron / electron (x-ray)
//
// Limits, each refused before anything is counted:
//   - rmax above kMaxRmax (100 A), or not a finite number above 0;
//   - a pair table of (bins + 1) x (sites + 1)^2 counters of more than
//     pdf_memory_limit() bytes (512 MB);
//   - more than kMaxPairVisits (4e9) atom pairs to measure, estimated as
//     block atoms x atoms per block cell x cells within rmax of a cell.
//
// Trace records go to the core's listing output (fileutil::kListingUnit):
// " FACTOR=" and the termination factor deltar / pi, once per terminated
// curve, and " =====A =" with u and B for every atom thermally displaced.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/directives/commands.hpp"
#include "core/structure/crystal_phase.hpp"
#include "core/util/errormod.hpp"

namespace pdfcalc {

inline constexpr int kSincLength = 4097;          // termination kernel, wrap-around order
inline constexpr std::size_t kDefaultMemoryLimit = std::size_t{512} << 20;
inline constexpr float kMaxRmax = 100.0f;         // A
inline constexpr double kMaxPairVisits = 4.0e9;   // atom pairs measured by one calculation
/// ERROR_TYPE::code of a calculation refused for its size (memory or pairs).
inline constexpr int kSizeRefused = 2;

struct PDF_TYPE {
    float rmin = 0.001f;
    float rmax = 50.0f;
    float rfmax = 0.01f;
    float rfmin = 0.01f;
    float deltar = 0.001f;
    float deltar_half = 0.0005f;
    float rmin_start = 0.01f;
    int nscat = 0;
    int bin = 1;
    float xq = 0.0f;
    float qmax = 50.0f;
    int nlayer = 0;
    int nbnd = 0;
    bool pdf_gauss = false;
    float pdf_qalp = 0.0f;
    int ndat = 1;
    float scale = 1.0f;
    float dnorm = 1.0f;
    bool direct_mode = false;
    std::array<int, 3> ncell{3, 3, 3};
    std::vector<float> pair_weight;      // nscat x nscat, (i, j) at i + j*nscat (0-based sites)
    std::vector<char> site_select_i;     // per site
    std::vector<char> site_select_j;
    std::vector<float> pdf_curve;        // element k-1 holds G(k deltar); nfft elements
    std::vector<float> sinc;             // kSincLength elements
    // Working tables of one calculation.
    std::vector<float> pdf_corr;         // weighted histogram, element l for bin l (0..ndat)
    std::vector<int> pair_count;         // [bin][site i][site j], layer 0 only
    std::vector<int> cell_wrap;          // [axis][offset + nbnd]
};

/// Bytes the tables of a calculation need for ndat bins and nscat sites.
std::size_t pdf_table_bytes(int ndat, int nscat);
/// The limit above which a calculation is refused (bytes), and its setter.
std::size_t pdf_memory_limit();
void set_pdf_memory_limit(std::size_t bytes);

/// Sizes the grids, the wrap table, the pair weights and the termination
/// kernel.  `atoms` is the block of build_supercell_atoms whose first nscat
/// atoms are the sites (source_atom = site, symop.lattice_shift = cell).
/// Fails with a message when the request exceeds the memory limit or the
/// pair limit (error code kSizeRefused), or the block is empty.
void pdf_setup(PDF_TYPE& pdf, const unit_cell::CELL_TYPE& cell, const elements::ElementList& species,
               const atom_basic::AtomList& atoms, int radiation, errormod::ERROR_TYPE& error);
/// Counting, histogram, normalisation and termination.
void pdf_evaluate(PDF_TYPE& pdf, atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell);
/// r and G(r) from rfmin to rfmax (nearest grid points).
void pdf_result_curve(const PDF_TYPE& pdf, std::vector<float>& r, std::vector<float>& g);

/// Random displacement of every atom by its B: u = sqrt(B / 8 pi^2) per axis.
void atoms_thermal_displace(atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell);
/// The whole calculation for a phase with the record's parameters; the
/// phase is not changed.  rfmax := rmax, rfmin := rmin first.
void pdf_compute(PDF_TYPE& pdf, const crystal_phase::CRYSTAL_PHASE_T& phase, int radiation,
                 errormod::ERROR_TYPE& error);
/// The fixed-parameter calculation on a bare list of sites: a block of
/// 3 x 3 x 3 cells, rmax 10, qmax 25, X-ray factors, no thermal
/// displacement.  The species are the elements of `species_source` (the
/// sites themselves as a rule); a site whose element is not among them does
/// not scatter.  r and G(r) from 0.01 to 10 A (9991 points).
void pdf_run(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group,
             const atom_basic::AtomList& species_source, std::vector<float>& r, std::vector<float>& g,
             errormod::ERROR_TYPE& error);

/// What a "pdf" command asks for: output file, rmax, qmax, radiation.
struct PdfRequest {
    std::string output;
    float rmax = 10.0f;
    float qmax = 25.0f;
    int radiation = 0;
    int output_line = 0;   // the line naming the output file, 0: named after the phase
    int rmax_line = 0;     // the (last) rmax line, 0: the default
    int qmax_line = 0;     // the (last) qmax line, 0: the default
};
/// Reads the command's lines; false with "Error reading directive <line>"
/// (failed_line: its 1-based number) when one cannot be read, and the same
/// followed by the reason when a value is not finite or rmax lies outside
/// (0, kMaxRmax].
bool read_pdf_request(const commandsmod::COMMAND_TYPE& command, std::string_view phase_name, PdfRequest& request,
                      errormod::ERROR_TYPE& error, int* failed_line = nullptr);
/// The "pdf" command.  `failed_line` receives the 1-based directive line
/// of an error (0 when it is not tied to a line).
void pdf_directive(const commandsmod::COMMAND_TYPE& command, const crystal_phase::CRYSTAL_PHASE_T& phase,
                   errormod::ERROR_TYPE& error, int* failed_line = nullptr);

}  // namespace pdfcalc
