// POV-Ray scenes: one sphere per atom, two half-cylinders per bond, the
// cell edges on request, framed for an orthographic camera; and the outside
// renderer, which the front end configures (no renderer by default).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/structure_formats.hpp"
#include "core/crystal/mat3.hpp"

namespace povray_scene {

struct PovraySceneOptions {
    std::vector<std::array<float, 3>> species_colours;  // per species; missing rows take default colours
    std::array<float, 3> cell_colour{0.0f, 0.0f, 0.0f};
    bool draw_cell = false;
    unit_cell::Mat3 rotation = unit_cell::identity3();  // applied to the Cartesian structure
};

// Colours by atomic number used when none are given (H white, C grey, N
// blue, O red, ...).
std::array<float, 3> default_species_colour(int z);
std::string povray_scene_text(const atom_basic::AtomList& atoms, const connect_mod::BondList& bonds, const unit_cell::CELL_TYPE& cell,
                              const elements::ElementList& species, const PovraySceneOptions& options);

// The renderer: a program run with its arguments and the scene file as the
// last argument, `input_prefix` before its name ("+I" for POV-Ray).
struct PovrayRenderer {
    std::string program;                 // empty: no renderer
    std::vector<std::string> arguments;  // e.g. "+W800", "+H600"
    std::string input_prefix = "+I";
};
void set_povray_renderer(PovrayRenderer renderer);
const PovrayRenderer& povray_renderer();
// Runs the renderer on a written scene and waits for it.  Returns 0; or 1
// with a warning when no renderer is set, or an error when it cannot be
// started or fails.
int run_povray_renderer(const std::string& scene_file, errormod::ERROR_TYPE& err);

}  // namespace povray_scene
