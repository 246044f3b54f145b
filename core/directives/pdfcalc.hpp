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
//     rmax 12                 <- search radius, A (10)
//     qmax 25                 <- termination, 1/A; 0 or less: none (25)
//     radiation neutron       <- x-ray / xray / neutron / electron (x-ray)
//
// The pair table holds (bins + 1) x (sites + 1)^2 counters; a request that
// would need more than pdf_memory_limit() bytes is refused before anything
// is allocated.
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
/// block is empty.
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
/// What a "pdf" command asks for: output file, rmax, qmax, radiation.
struct PdfRequest {
    std::string output;
    float rmax = 10.0f;
    float qmax = 25.0f;
    int radiation = 0;
};
/// Reads the command's lines; false with "Error reading directive <line>"
/// (failed_line: its 1-based number) when one cannot be read.
bool read_pdf_request(const commandsmod::COMMAND_TYPE& command, std::string_view phase_name, PdfRequest& request,
                      errormod::ERROR_TYPE& error, int* failed_line = nullptr);
/// The "pdf" command.  `failed_line` receives the 1-based directive line
/// of an error (0 when it is not tied to a line).
void pdf_directive(const commandsmod::COMMAND_TYPE& command, const crystal_phase::CRYSTAL_PHASE_T& phase,
                   errormod::ERROR_TYPE& error, int* failed_line = nullptr);

}  // namespace pdfcalc
