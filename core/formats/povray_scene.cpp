// POV-Ray scenes of a structure, and the outside renderer started on them.
#include <algorithm>
#include <cmath>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/formats/povray_scene.hpp"
#include "core/formats/structure_text.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/util/textutil.hpp"

// Builds the text of a POV-Ray scene from atoms, bonds and cell, and runs a configured renderer on
// a scene file. povray_scene_text brings the atoms, with the cell corners appended behind them,
// into one centred Cartesian frame, takes camera distance and scale from it, then writes colours,
// spheres, half-bonds and cell edges into one union. The renderer settings sit in a single static
// object shared by the setter, the getter and run_povray_renderer, so they must be set before a
// run. The runner is given just a file name: the scene has to be on disk by then.
extern char** environ;

namespace povray_scene {

using atom_basic::AtomList;
using connect_mod::BondList;
using elements::ElementList;
using structure_text::fmt_f0;
using structure_text::trimmed;
using unit_cell::CELL_TYPE;

namespace {

std::string f0(float v, int d) { return fmt_f0(v, d); }

std::string triple(float a, float b, float c, int d) { return f0(a, d) + "," + f0(b, d) + "," + f0(c, d); }

// The radius is the name Wire, so the scene header must declare it before the first cylinder.
std::string cylinder(const unit_cell::Vec3& a, const unit_cell::Vec3& b, const std::string& texture) {
    return "cylinder{ <" + triple(a[0], a[1], a[2], 5) + ">,\n" + std::string(10, ' ') + "<" + triple(b[0], b[1], b[2], 5) +
           ">, Wire\n" + std::string(textutil::trim_right(texture)) + " }\n";
}

// A function-local static is built on first use, so the setter can be called at any point of
// program start. povray_renderer hands out a reference to this same object and therefore shows
// later changes.
PovrayRenderer& renderer_store() {
    static PovrayRenderer r;
    return r;
}

}  // namespace

std::array<float, 3> default_species_colour(int z) {
    switch (z) {
        case 1: return {1.0f, 1.0f, 1.0f};
        case 6: return {0.5f, 0.5f, 0.5f};
        case 7: return {0.2f, 0.2f, 1.0f};
        case 8: return {1.0f, 0.1f, 0.1f};
        case 9: case 17: return {0.1f, 0.9f, 0.1f};
        case 15: return {1.0f, 0.5f, 0.0f};
        case 16: return {1.0f, 0.9f, 0.2f};
        default: return {0.7f, 0.5f, 0.9f};
    }
}

std::string povray_scene_text(const AtomList& atoms, const BondList& bonds, const CELL_TYPE& cell,
                              const ElementList& species, const PovraySceneOptions& options) {
    // The count is taken before the corners are appended: points[0] to points[n-1] match atoms
    // index by index, and corner c (1 to 8) is points[n + c - 1].
    const std::size_t n = atoms.size();
    AtomList points = atoms;
    if (options.draw_cell) {
        static constexpr float kCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                                 {1, 1, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
        for (const auto& c : kCorners) {
            atom_basic::ATOM_TYPE corner;
            atom_basic::atom_set_position(corner, {c[0], c[1], c[2]});
            points.push_back(corner);
        }
    }
    atomlist::atoms_apply_matrix(points, cell.orth);
    // The rotation acts on Cartesian coordinates, so it has to follow the orthogonalisation.
    // Corners start out fractional like the atoms and pass through the same two matrices.
    atomlist::atoms_apply_matrix(points, options.rotation);
    float scale = 0.5f, r = 0.0f;
    if (!points.empty()) {
        unit_cell::Vec3 c{};
        for (const auto& p : points) c = {c[0] + p.x, c[1] + p.y, c[2] + p.z};
        for (float& v : c) v /= static_cast<float>(points.size());
        // r is the largest distance from the centroid and sets the camera distance: r = 5 puts the
        // camera at z = 9.00.
        for (const auto& p : points) r = std::max(r, std::hypot(p.x - c[0], p.y - c[1], p.z - c[2]));
        atomlist::atoms_translate(points, {-c[0], -c[1], -c[2]});
        float lo[2] = {points[0].x, points[0].y}, hi[2] = {points[0].x, points[0].y};
        for (const auto& p : points) {
            lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
            lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
        }
        const float e = std::max(hi[0] - lo[0], hi[1] - lo[1]);
        // The larger of the x and y extents is brought to half a unit: e = 10 gives 0.05. Points
        // that coincide in projection keep 0.5, which avoids a division by zero.
        if (e > 0.001f) scale = 0.5f / e;
    }
    const std::string camera = triple(0.0f, 0.0f, 1.8f * r, 2);
    auto symbol = [&](std::size_t k) { return std::string(textutil::trim_right(species[k].symbol)); };
    // The species of an atom, or none (its number 0 or beyond the list).
    auto species_of = [&](const atom_basic::ATOM_TYPE& a) -> int {
        const int k = atom_basic::atom_z(a);
        return k >= 1 && k <= static_cast<int>(species.size()) ? k : 0;
    };
    std::string out = "#include \"colors.inc\"\n";
    for (std::size_t k = 0; k < species.size(); ++k) {
        const auto c = k < options.species_colours.size() ? options.species_colours[k]
                                                          : default_species_colour(species[k].atomic_number);
        out += "#declare color_" + symbol(k) + " = rgb < " + triple(c[0], c[1], c[2], 2) + " >;\n";
    }
    if (options.draw_cell)
        out += "#declare color_cell = rgb < " +
               triple(options.cell_colour[0], options.cell_colour[1], options.cell_colour[2], 2) + " >;\n";
    out += "#declare Wire =" + f0(0.1f, 3) + "; // Wire thickness\n";
    out += "#declare Surface = finish { ambient < 0.5 0.5 0.5 1 1 > phong 1 phong_size 10 }\n";
    out += "background { color White }\ncamera { orthographic\n         location < " + camera + " >\n";
    out += "         look_at  < 0 0 0 >\n         up y\n         right -4/3*x\n       }\n";
    out += "light_source { <" + camera + "> color White }\n#declare molecule = union {\n";
    // k counts species from 1, as species_of returns them, while symbol counts from 0.
    auto texture = [&](int k) {
        return "       texture { pigment { color color_" + symbol(static_cast<std::size_t>(k - 1)) + " } finish { Surface } }";
    };
    auto at = [&](std::size_t i) { return atom_basic::atom_position(points[i]); };
    for (std::size_t i = 0; i < n; ++i) {
        const int k = species_of(atoms[i]);
        // Without a species there is no declared color_ name to refer to, so the atom is left out,
        // and so are its bonds below.
        if (k == 0) continue;
        out += "// Atom " + std::string(textutil::trim_right(atoms[i].label)) + "\n";
        out += "sphere{<" + triple(points[i].x, points[i].y, points[i].z, 5) + ">," +
               f0(0.5f * species[static_cast<std::size_t>(k - 1)].radius, 3) + "\n";
        out += texture(k) + " }\n";
    }
    for (const auto& b : bonds) {
        // Bond ends are 1-based atom numbers. One above n would pick a cell corner or run past the
        // end of points.
        if (b.atom1 < 1 || b.atom2 < 1 || b.atom1 > static_cast<int>(n) || b.atom2 > static_cast<int>(n)) continue;
        const std::size_t i = static_cast<std::size_t>(b.atom1 - 1), j = static_cast<std::size_t>(b.atom2 - 1);
        const int ki = species_of(atoms[i]), kj = species_of(atoms[j]);
        if (ki == 0 || kj == 0) continue;
        const auto p = at(i), q = at(j);
        // Each half runs from its atom to the midpoint in that atom's colour: ends at z = 0 and z
        // = 2 meet at z = 1.
        const unit_cell::Vec3 m{(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2};
        out += "// Bond " + std::string(textutil::trim_right(atoms[i].label)) + "-" +
               std::string(textutil::trim_right(atoms[j].label)) + "\n";
        out += cylinder(p, m, texture(ki)) + cylinder(q, m, texture(kj));
    }
    if (options.draw_cell) {
        out += "// Cell \n";
        // Pairs of 1-based corner numbers in the order of kCorners, so the two tables must change
        // together. The pair 7, 4 joins (1,0,1) and (0,0,1), which differ in one coordinate as the
        // ends of an edge do.
        static constexpr int kEdges[12][2] = {{1, 2}, {1, 3}, {1, 4}, {5, 6}, {5, 7}, {5, 8},
                                              {7, 4}, {7, 2}, {4, 6}, {3, 6}, {3, 8}, {8, 2}};
        for (const auto& e : kEdges)
            out += cylinder(at(n + static_cast<std::size_t>(e[0] - 1)), at(n + static_cast<std::size_t>(e[1] - 1)),
                            "       texture { pigment { color color_cell } finish { Surface } }");
    }
    out += std::string(26, ' ') + "}\nobject { molecule\n         translate <0.0, 0.0, 0.0>\n";
    out += "         rotate    <0.0, 0.0, 0.0>\n         scale     < " + triple(scale, scale, scale, 5) + " >\n       }\n";
    return out;
}

void set_povray_renderer(PovrayRenderer renderer) { renderer_store() = std::move(renderer); }
const PovrayRenderer& povray_renderer() { return renderer_store(); }

int run_povray_renderer(const std::string& scene_file, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    const PovrayRenderer& r = renderer_store();
    if (r.program.empty()) {
        errormod::error_set_warning(err, "The POV-Ray renderer is not set. The scene was written to " + trimmed(scene_file));
        return 1;
    }
    // An argument list, no shell: the file name is one argument whatever it holds.
    std::vector<std::string> args{r.program};
    args.insert(args.end(), r.arguments.begin(), r.arguments.end());
    args.push_back(r.input_prefix + trimmed(scene_file));
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not grow or change after this loop. The
    // closing null pointer is how posix_spawnp finds the end of the list.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, r.program.c_str(), nullptr, nullptr, argv.data(), environ);
    int status = 0;
    // The wait is reached just when the spawn succeeded, since || stops at the first true test.
    // Status 127 counts as not started because posix_spawnp may report a failed exec that way; a
    // child ended by a signal is reported here too.
    if (started != 0 || ::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) == 127) {
        errormod::error_set(err, "The POV-Ray renderer could not be run: " + r.program);
        return 1;
    }
    if (WEXITSTATUS(status) != 0) {
        errormod::error_set(err, "The POV-Ray renderer failed on " + trimmed(scene_file) + " (exit status " +
                                     std::to_string(WEXITSTATUS(status)) + ")");
        return 1;
    }
    return 0;
}

}  // namespace povray_scene
