// Save files of the structure model: structure records, saved models and
// whole crystal phases, written and read back; truncated and unwritable
// files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/crystal/cell_content.hpp"
#include "core/crystal/sequential_records.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/structure/phase_persistence.hpp"
#include "core/structure/saved_models.hpp"
#include "core/structure/structure_records.hpp"
#include "core/util/fileutil.hpp"
#include "structure_test_support.hpp"
#include "tests/core/temp_folder.hpp"

using namespace crystal_phase;
using structure_test::atom_of;

namespace {

// Collects the payload length of each record until the reader gives none, so a damaged tail would
// show up as a shorter list. The four-byte lengths stored before and after each payload are not
// counted.
std::vector<std::size_t> record_sizes(const std::string& bytes) {
    std::istringstream in(bytes);
    std::vector<std::size_t> sizes;
    while (auto rec = seqrec::read_record(in)) sizes.push_back(rec->size());
    return sizes;
}

// Calcite with everything a phase carries: bonds, model atoms, reflections,
// saved models, a style, custom refinement codes and an anisotropic atom.
CRYSTAL_PHASE_T rich_phase() {
    CRYSTAL_PHASE_T p = structure_test::phase_of(structure_test::fixtures()[4]);
    // Six different terms, one of them negative, so that a swapped, dropped or sign-stripped term
    // shows after reading back.
    p.atoms[2].beta = {0.01f, 0.02f, 0.003f, 0.001f, 0.0f, -0.0005f};
    p.atoms[1].doc_flag = true;
    // Atoms in bonds are numbered from 1, so these join the second and third atom and the first
    // and third. The third number is the length and the last one the bond kind.
    phase_set_bonds(p, {{2, 3, 1.28f, 0.3f, 1}, {1, 3, 2.36f, 0.3f, 2}});
    ElementList content;
    atomlist::atoms_cell_content(p.atoms, content);
    phase_set_content(p, content);
    phase_set_formula_text(p, "Ca C O3");
    p.cell.refine_code = {1, 1, 1, 0, 0, 0};  // differs from the hexagonal codes
    // Two model atoms against three phase atoms: if the reader mixed up the two lists, the counts
    // checked later would not fit.
    p.model_atoms = {p.atoms[0], p.atoms[2]};
    p.has_model = true;
    p.reflections.resize(3);
    for (int i = 0; i < 3; ++i) {
        p.reflections[std::size_t(i)].h = i + 1;
        p.reflections[std::size_t(i)].mult = 6;
        // First angles of 20, 21 and 22, so each reflection can be told from its neighbours after
        // the round trip.
        p.reflections[std::size_t(i)].two_theta[0] = 20.0f + float(i);
    }
    // The two models differ in everything that has a size: three atoms, two values and two bonds
    // here, then one atom, one value and no bonds. A reader that assumed equal sizes would lose
    // its place.
    model_util::models_append_one(p.saved_models, p.atoms, std::vector<float>{5.0f, 1.0f}, &p.bonds);
    model_util::models_append_one(p.saved_models, {p.atoms[0]}, std::vector<float>{2.5f});
    p.style = {2, 6, 1, 0, 1, 1, 4, 9, 0};
    return p;
}

// Writes the phases to memory and returns the bytes. The check inside does not stop the test, so
// after a failed write the caller still gets whatever reached the stream.
std::string saved(const PhaseArray& phases) {
    std::ostringstream out;
    errormod::ERROR_TYPE err;
    EXPECT_TRUE(write_crystal_phases(phases, out, &err));
    return out.str();
}

}  // namespace

// Pins the record sizes as well as the values, because files already saved depend on this layout.
TEST(StructureRecords, RecordLayoutAndRoundTrip) {
    structure_test::load_tables();
    std::ostringstream empty;
    // Even with no atoms and a null bond list two counts are written, one for atoms and one for
    // bonds. The data records are left out when their count is zero.
    atomlist::write_structure_binary(empty, {}, nullptr);
    EXPECT_EQ(record_sizes(empty.str()), (std::vector<std::size_t>{4, 4}));

    const atom_basic::AtomList atoms = {atom_of("C1", "C", 0.1f, 0.2f, 0.3f), atom_of("C2", "C", 0.4f, 0.5f, 0.6f),
                                        atom_of("O1", "O", 0.7f, 0.8f, 0.9f)};
    const connect_mod::BondList bonds = {{1, 2, 1.5f, 0.3f, 1}, {2, 3, 1.2f, 0.3f, 2}};
    std::ostringstream out;
    atomlist::write_structure_binary(out, atoms, &bonds);
    // Count, atoms, count, bonds: three atoms of 168 bytes make 504, and two bonds of 20 bytes
    // make 40. A change in either size breaks the reading of older files.
    EXPECT_EQ(record_sizes(out.str()), (std::vector<std::size_t>{4, 504, 4, 40}));

    std::istringstream in(out.str());
    atom_basic::AtomList back;
    connect_mod::BondList back_bonds;
    errormod::ERROR_TYPE err;
    atomlist::read_structure_binary(in, back, &back_bonds, err);
    // Stops the test here, since the lines below index into lists that a failed read would not
    // have filled.
    ASSERT_FALSE(err.error);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[2].label, "O1");
    EXPECT_FLOAT_EQ(back[1].y, 0.5f);
    ASSERT_EQ(back_bonds.size(), 2u);
    EXPECT_EQ(back_bonds[1].kind, 2);
    EXPECT_FLOAT_EQ(back_bonds[0].length, 1.5f);
}

// The reader must fill its output lists only once the whole structure has been read. Each damaged
// input is therefore read into lists that already hold something, which must still be there
// afterwards.
TEST(StructureRecords, ShortFilesFailAndKeepTheLists) {
    structure_test::load_tables();
    const atom_basic::AtomList atoms = {atom_of("C1", "C", 0.1f, 0.2f, 0.3f)};
    const connect_mod::BondList bonds = {{1, 1, 0.0f, 0.3f, 1}};
    std::ostringstream out;
    atomlist::write_structure_binary(out, atoms, &bonds);
    const std::string full = out.str();
    // After record 1, after record 2, inside the bond record, and a count
    // that claims more atoms than any record can hold.
    std::string huge = full;
    // At 168 bytes an atom, this count would ask for about 180 GB, and its byte size does not fit
    // in 32 bits. The reader has to reject it against the record that really follows.
    const std::int32_t big = 1 << 30;
    // Offset 4 skips the leading length of the first record, so only the count itself changes and
    // the record around it stays well formed.
    std::memcpy(huge.data() + 4, &big, 4);
    // The count record takes 4 + 4 + 4 = 12 bytes and the record of one atom 168 + 8 = 176.
    // Dropping the last three bytes leaves the bond data whole but cuts its closing length, which
    // must be enough to fail.
    for (const std::string& bytes : {full.substr(0, 12), full.substr(0, 12 + 176), full.substr(0, full.size() - 3),
                                     huge}) {
        std::istringstream in(bytes);
        // The label K and the length 9.0 below do not occur in the file, so a partly replaced list
        // cannot pass for the kept one.
        atom_basic::AtomList kept = {atom_of("K", "K", 0, 0, 0)};
        connect_mod::BondList kept_bonds = {{1, 1, 9.0f, 0.3f, 1}};
        errormod::ERROR_TYPE err;
        atomlist::read_structure_binary(in, kept, &kept_bonds, err);
        EXPECT_TRUE(err.error) << bytes.size();
        EXPECT_EQ(err.message, "Error on reading structure");
        EXPECT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].label, "K");
        EXPECT_FLOAT_EQ(kept_bonds[0].length, 9.0f);
    }
}

// Compares whole printed lines, so column widths, decimals and blank lines are all part of what is
// fixed here.
TEST(StructureRecords, AtomTableLayouts) {
    structure_test::load_tables();
    atom_basic::AtomList atoms = {atom_of("Cu1234", "Cu", 0.5f, 0.25f, -0.125f, 0.75f)};
    atoms[0].b_iso = 1.5f;
    atoms[0].height = 123.4f;
    atoms[0].doc_factor = 0.5f;
    std::ostringstream plain;
    atomlist::print_atom_table(atoms, plain);
    // The label column holds five characters, so Cu1234 is printed as Cu123. Coordinates have four
    // decimals, B and the occupancy three, and a blank line opens and closes the table.
    EXPECT_EQ(plain.str(),
              "\n                     X           Y           Z           B       Site\n"
              "    1)  Cu123      0.5000      0.2500     -0.1250       1.500     0.750\n\n");
    std::ostringstream heights;
    atomlist::print_atom_table(atoms, heights, true, std::string_view("Peaks"));
    std::istringstream lines(heights.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "");
    std::getline(lines, line);
    // The title is centred in 80 columns: 75 blanks remain around its five letters, 37 before and
    // 38 after, the odd one going to the right.
    EXPECT_EQ(line, std::string(37, ' ') + "Peaks" + std::string(38, ' '));
    // The first of these two reads passes over the column header, which is not compared; the
    // second fetches the atom row.
    std::getline(lines, line);
    std::getline(lines, line);
    // Heights are printed with a mantissa below one, so 123.4 becomes 0.123E+03.
    EXPECT_EQ(line, "    1)  Cu123   0.123E+03      0.5000      0.2500     -0.1250       1.500     0.750");
    std::ostringstream fractions;
    // The last argument adds the correction factor, here 0.5, as one more column after the
    // occupancy of 0.75.
    atomlist::print_atom_table(atoms, fractions, false, std::nullopt, true);
    EXPECT_NE(fractions.str().find("     0.750     0.500\n"), std::string::npos);
}

TEST(StructureRecords, SymmetryOperatorTable) {
    structure_test::load_tables();
    atom_basic::AtomList atoms = {atom_of("O1", "O", 0.25f, 0.5f, 0.125f, 0.5f)};
    atoms[0].b_iso = 1.0f;
    atoms[0].doc_factor = 0.5f;
    // Operators are numbered from 1, so this one is found at index 1 of the group's operator texts
    // further down.
    atoms[0].symop.op_number = 2;
    const auto group = structure_test::group_of("P -1");
    const testfiles::TempFolder folder("structure_test");
    const auto& dir = folder.path();
    // This printer writes to a file unit instead of a stream, so each table goes through a real
    // file and is read back line by line.
    auto table = [&](int kind, const spginfom::SPACEG_TYPE* g) {
        const auto path = dir / "symop_table.lis";
        fileutil::FILE_HANDLE fh;
        fileutil::file_open(fh, path.string(), "w");
        atomlist::print_atom_table_symop(atoms, fileutil::file_unit(fh), nullptr, std::nullopt, kind, g);
        // Must come before the file is opened for reading, or output still held in a buffer could
        // be missing from the lines.
        fileutil::file_close(fh);
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    };
    const auto with_b = table(1, &group);
    // A blank line, the header and one row for the single atom.
    ASSERT_EQ(with_b.size(), 3u);
    EXPECT_EQ(with_b[0], "");
    EXPECT_NE(with_b[1].find("Symm.Op."), std::string::npos);
    EXPECT_NE(with_b[1].find("B"), std::string::npos);
    EXPECT_NE(with_b[2].find("0.25000"), std::string::npos);
    EXPECT_NE(with_b[2].find("0.250"), std::string::npos);  // occupancy x site fraction
    std::string op2 = group.operator_texts[1];
    // Compares the operator text without its trailing blanks and over ten characters at most, so a
    // longer text cut by the column still matches.
    op2 = op2.substr(0, std::min<std::size_t>(op2.find_last_not_of(' ') + 1, 10));
    EXPECT_NE(with_b[2].find(op2), std::string::npos) << with_b[2];
    const auto with_u = table(2, nullptr);
    EXPECT_NE(with_u[1].find("U"), std::string::npos);
    // U = B / (8 pi^2), and 1 / 78.96 = 0.0127, which prints as 0.013.
    EXPECT_NE(with_u[2].find("0.013"), std::string::npos);  // B = 1 as U
    // Without a group there are no operator texts to look up, and the row shows the identity
    // although the atom carries operator 2.
    EXPECT_NE(with_u[2].find("x, y, z"), std::string::npos);
}

// Models and their values are both numbered from 1 here, and 0 as a model number means that none
// was chosen.
TEST(SavedModels, BestWorstAndTheirTies) {
    using model_util::ModelArray;
    auto models_with = [](std::vector<std::array<float, 2>> values) {
        ModelArray m;
        for (const auto& v : values) model_util::models_append_one(m, {}, std::vector<float>{v[0], v[1]});
        return m;
    };
    atom_basic::AtomList atoms;
    std::vector<float> out(2);
    const ModelArray three = models_with({{5.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 1.0f}});
    EXPECT_EQ(model_util::models_best(three, 1, atoms, out), 2);  // first of the equal smallest
    // The number of the last best model is remembered between calls, so it has to be asked for
    // before the next search replaces it.
    EXPECT_EQ(model_util::models_last_best(), 2);
    EXPECT_EQ(model_util::models_best(three, 1, atoms, out, nullptr, 2), 3);  // only model 3 has value 2 > 0
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    const ModelArray none = models_with({{5.0f, 0.0f}, {2.0f, -1.0f}});
    // No model has a second value above 0, so the condition leaves nothing to choose from and the
    // answer falls back to model 1, although model 2 has the smaller first value.
    EXPECT_EQ(model_util::models_best(none, 1, atoms, out, nullptr, 2), 1);
    // A comparison with NaN is false, so a search that simply started from model 1 would never
    // leave it. The NaN has to be passed over for model 2 to win.
    const ModelArray nan_first = models_with({{NAN, 0.0f}, {3.0f, 0.0f}});
    EXPECT_EQ(model_util::models_best(nan_first, 1, atoms, out), 2);

    ModelArray worst = models_with({{5.0f, 0.0f}, {2.0f, 0.0f}, {5.0f, 0.0f}});
    // A value of 6 is worse than the worst one held, 5, so nothing is replaced and the result is
    // 0.
    EXPECT_EQ(model_util::models_replace_worst(worst, {}, std::vector<float>{6.0f}, 1), 0);
    EXPECT_FLOAT_EQ(worst[0].values[0], 5.0f);
    // Models 1 and 3 tie for the largest value, 5, and the first of them gives way. The new atoms
    // go in together with the new value.
    EXPECT_EQ(model_util::models_replace_worst(worst, {atom_of("N", "N", 0, 0, 0)}, std::vector<float>{3.0f}, 1), 1);
    EXPECT_FLOAT_EQ(worst[0].values[0], 3.0f);
    EXPECT_EQ(worst[0].atoms.size(), 1u);
    EXPECT_EQ(model_util::models_last_worst(), 1);
    EXPECT_FLOAT_EQ(model_util::models_mean_value(models_with({{1.0f, 0}, {2.0f, 0}}), 1), 1.5f);
    // An empty array has no mean; the result is NaN instead of a number that could be taken for a
    // real value.
    EXPECT_TRUE(std::isnan(model_util::models_mean_value({}, 1)));
    EXPECT_EQ(model_util::models_find_value(three, 3, 1, 2), 2);
    EXPECT_EQ(model_util::models_find_value(three, 1, 1, 2), 0);
}

TEST(SavedModels, SortRemoveAndPrint) {
    using model_util::ModelArray;
    ModelArray m;
    // Gives the pairs (1, 1), (3, 0) and (2, 1), so only the model with 3 has a second value of 0.
    // The sorts and removals below work on copies and leave this order alone.
    for (float v : {1.0f, 3.0f, 2.0f}) model_util::models_append_one(m, {}, std::vector<float>{v, v == 3.0f ? 0.0f : 1.0f});
    ModelArray desc = m;
    model_util::models_sort(desc, -1);
    EXPECT_EQ(desc[0].values[0], 3.0f);
    EXPECT_EQ(desc[1].values[0], 2.0f);
    EXPECT_EQ(desc[2].values[0], 1.0f);
    ModelArray asc = m;
    model_util::models_sort(asc, 1, 2);  // the model whose value 2 is 0 goes last
    EXPECT_EQ(asc[0].values[0], 1.0f);
    EXPECT_EQ(asc[1].values[0], 2.0f);
    EXPECT_EQ(asc[2].values[0], 3.0f);

    // Removing shrinks the array; removing the last model removes it.
    ModelArray r = m;
    // The models are 1, 3, 2 at this point; removing number 1 moves the others down, so what was
    // model 3 must be addressed as model 2 in the next removal.
    model_util::models_remove(r, 1);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].values[0], 3.0f);
    EXPECT_EQ(r[1].values[0], 2.0f);
    model_util::models_remove(r, 2);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].values[0], 3.0f);
    // A number beyond the end is ignored and the one remaining model stays.
    model_util::models_remove(r, 5);
    EXPECT_EQ(r.size(), 1u);

    ModelArray p;
    model_util::models_append_one(p, {}, std::vector<float>{7.9f, 1.23456f});
    std::ostringstream out;
    // Lists the values to print as integers, by number from 1. Here that is the first one, and 7.9
    // is cut to 7, not rounded to 8.
    const std::vector<int> integers = {1};
    model_util::models_print_values(p, out, 2, &integers);
    // Two blanks come first, then 13 columns for each value: 12 blanks and the 7, then 7 blanks
    // and the six characters of 1.2346.
    EXPECT_EQ(out.str(), "  " + std::string(12, ' ') + "7" + std::string(7, ' ') + "1.2346\n");
    std::ostringstream prefixed;
    // The prefix takes the place of the two leading blanks, and without an integer list the same
    // 7.9 is printed with four decimals.
    model_util::models_print_values(p, prefixed, 1, nullptr, std::string_view("run 3  "));
    EXPECT_EQ(prefixed.str(), "run 3  " + std::string(7, ' ') + "7.9000\n");
}

TEST(SavedModels, ArrayRecordsRoundTripAndTruncation) {
    structure_test::load_tables();
    model_util::ModelArray none;
    std::ostringstream empty;
    model_util::write_structure_array(empty, none);
    EXPECT_EQ(record_sizes(empty.str()), (std::vector<std::size_t>{4}));

    model_util::ModelArray two;
    model_util::models_append_one(two, {atom_of("O1", "O", 0.1f, 0, 0)}, std::vector<float>{1, 2, 3});
    // A model without atoms and with a single value follows a fuller one, so each model's own
    // counts have to be used in reading.
    model_util::models_append_one(two, {}, std::vector<float>{4});
    std::ostringstream out;
    model_util::write_structure_array(out, two);
    std::istringstream in(out.str());
    model_util::ModelArray back;
    errormod::ERROR_TYPE err;
    model_util::read_structure_array(in, back, err);
    ASSERT_FALSE(err.error);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].atoms[0].label, "O1");
    EXPECT_EQ(back[0].values[2], 3.0f);
    EXPECT_EQ(back[1].values[0], 4.0f);

    // The target still holds the two models of the successful read, and it must keep them when the
    // shortened bytes fail.
    std::istringstream cut(out.str().substr(0, out.str().size() - 10));
    model_util::read_structure_array(cut, back, err);
    EXPECT_EQ(err.message, "Error on reading structure");
    EXPECT_EQ(back.size(), 2u);
}

// Saving what was read and comparing the bytes catches a change in any stored item. It cannot
// notice something that is never stored, which is why single fields are checked as well.
TEST(PhasePersistence, PhaseArrayRoundTripsByteForByte) {
    // The plain phase comes second, so it is only read correctly if the reader stops exactly at
    // the end of the full one.
    const PhaseArray phases = {rich_phase(), default_phase()};
    const std::string first = saved(phases);
    std::istringstream in(first);
    PhaseArray back;
    errormod::ERROR_TYPE err;
    read_crystal_phases(back, in, err);
    ASSERT_FALSE(err.error) << err.message;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(saved(back), first);

    const CRYSTAL_PHASE_T& p = back[0];
    EXPECT_EQ(p.name, "calcite");
    EXPECT_EQ(phase_cell_refine_codes(p), (unit_cell::Codes6{1, 1, 1, 0, 0, 0}));  // as saved
    EXPECT_TRUE(phase_cell_and_group_set(p));
    EXPECT_EQ(p.spacegroup.number, 167);
    EXPECT_EQ(p.atoms.size(), 3u);
    EXPECT_FLOAT_EQ(p.atoms[2].beta[5], -0.0005f);
    EXPECT_TRUE(p.atoms[1].doc_flag);
    EXPECT_EQ(p.bonds.size(), 2u);
    EXPECT_EQ(p.content.size(), 3u);
    EXPECT_EQ(phase_get_formula_text(p), "Ca C O3");
    EXPECT_TRUE(p.has_model);
    EXPECT_EQ(p.model_atoms.size(), 2u);
    EXPECT_EQ(p.reflections.size(), 3u);
    EXPECT_FLOAT_EQ(p.reflections[2].two_theta[0], 22.0f);
    ASSERT_EQ(p.saved_models.size(), 2u);
    EXPECT_EQ(p.saved_models[0].bonds.size(), 2u);
    EXPECT_FLOAT_EQ(p.saved_models[1].values[0], 2.5f);
    EXPECT_EQ(p.style, (std::array<int, 9>{2, 6, 1, 0, 1, 1, 4, 9, 0}));
    // A phase saved without a model has no model item and reads back without one.
    EXPECT_FALSE(back[1].has_model);
    EXPECT_TRUE(back[1].model_atoms.empty());
    EXPECT_FALSE(back[1].has_spacegroup);
}

// Works out where each part of a saved phase begins, cuts the file shortly after each beginning
// and expects the message belonging to that part.
TEST(PhasePersistence, TruncatedFileNamesThePartAndKeepsTheLoadedPhases) {
    const CRYSTAL_PHASE_T rich = rich_phase();
    const std::string file = saved({rich});
    // Where each item of the phase starts, from the writers of the items.
    std::vector<std::pair<std::size_t, std::string>> items;
    std::size_t at = 12;  // the count record
    // Notes the start of a part and moves on by its length, so the calls below must follow the
    // order in which the parts are written.
    auto item = [&](const std::string& message, const std::string& bytes) {
        items.push_back({at, message});
        at += bytes.size();
    };
    auto bytes_of = [](auto write) {
        std::ostringstream o;
        write(o);
        return o.str();
    };
    // Only the length of this text matters: it stands for a record of 300 bytes with its two
    // four-byte lengths.
    item("Error on reading crystal", std::string(308, ' '));
    item("Error on reading cell parameters", bytes_of([&](std::ostream& o) { unit_cell::write_cell(o, rich.cell); }));
    item("Error on reading space group",
         bytes_of([&](std::ostream& o) { spginfom::write_spacegroup(o, rich.spacegroup); }));
    item("Error on reading cell content",
         bytes_of([&](std::ostream& o) { elements::write_cell_content(o, rich.content, rich.formula); }));
    item("Error on reading structure",
         bytes_of([&](std::ostream& o) { atomlist::write_structure_binary(o, rich.atoms, &rich.bonds); }));
    // One four-byte value with its two lengths, placed just before the model atoms.
    item("Error on reading crystal", std::string(12, ' '));
    item("Error on reading structure",
         bytes_of([&](std::ostream& o) { atomlist::write_structure_binary(o, rich.model_atoms); }));
    item("Error on reading reflections",
         bytes_of([&](std::ostream& o) { write_reflection_records(o, rich.reflections); }));
    item("Error on reading structure",
         bytes_of([&](std::ostream& o) { model_util::write_structure_array(o, rich.saved_models); }));
    // The nine style integers take 36 bytes, and the two lengths bring the record to 44.
    item("Error on reading crystal style", std::string(44, ' '));
    // If the parts did not add up to the whole file, the starts noted above would be off and the
    // cuts would test the wrong parts.
    ASSERT_EQ(at, file.size());

    std::vector<std::pair<std::size_t, std::string>> cuts = {{2, "Error on reading crystal phases"}};
    // Six bytes reach past the leading length and two bytes into the data, so the cut falls inside
    // the first record of the part even when that record is a four-byte count.
    for (const auto& [start, message] : items) cuts.push_back({start + 6, message});
    cuts.push_back({file.size() - 1, "Error on reading crystal style"});
    for (const auto& [length, message] : cuts) {
        PhaseArray loaded = {default_phase()};
        phase_set_name(loaded[0], "loaded before");
        std::istringstream in(file.substr(0, length));
        errormod::ERROR_TYPE err;
        read_crystal_phases(loaded, in, err);
        EXPECT_TRUE(err.error) << length;
        EXPECT_EQ(err.message, message) << length;
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0].name, "loaded before");

        CRYSTAL_PHASE_T one = default_phase();
        phase_set_name(one, "kept");
        // Leaves out the 12 bytes of the count record, because the single-phase reader starts at
        // the phase itself. For the cut at 2 the unsigned subtraction would wrap around, so the
        // length is set to 0.
        std::istringstream single(file.substr(4 + 4 + 4, length > 12 ? length - 12 : 0));
        read_crystal_phase(one, single, err);
        EXPECT_TRUE(err.error);
        EXPECT_EQ(one.name, "kept");
    }
}

TEST(PhasePersistence, EveryShortOrDamagedFileIsAnError) {
    const std::string file = saved({rich_phase(), default_phase()});
    // Rejected means an error and an untouched list: still one phase, and without atoms, whereas
    // the first phase in the file has three.
    auto rejected = [](const std::string& bytes) {
        PhaseArray loaded = {default_phase()};
        std::istringstream in(bytes);
        errormod::ERROR_TYPE err;
        read_crystal_phases(loaded, in, err);
        return err.error && loaded.size() == 1 && loaded[0].atoms.empty();
    };
    // A step of 37 is one more than a multiple of four, so successive cuts fall at different
    // places within the four-byte words.
    for (std::size_t cut = 0; cut < file.size(); cut += 37) EXPECT_TRUE(rejected(file.substr(0, cut))) << cut;
    // A record length that no record can have, in each of the first records.
    std::size_t at = 4;  // past the count record's leading length
    for (int k = 0; k < 6; ++k) {
        std::uint32_t n = 0;
        // Reads the true length before it is damaged; adding it plus 8 then steps over the data,
        // the closing length and the next leading length.
        std::memcpy(&n, file.data() + at - 4, 4);
        std::string damaged = file;
        // Close to 4 GiB as an unsigned number and -16 as a signed one, so it must be refused
        // under either reading.
        const std::uint32_t bad = 0xfffffff0u;
        std::memcpy(damaged.data() + at - 4, &bad, 4);
        EXPECT_TRUE(rejected(damaged)) << k;
        at += n + 8;
    }
}

TEST(PhasePersistence, WriteFailureIsReported) {
    std::ofstream full("/dev/full", std::ios::binary);
    // The device, on which writes fail for lack of space, is a Linux feature; elsewhere the test
    // is skipped.
    if (!full) GTEST_SKIP() << "no /dev/full";
    errormod::ERROR_TYPE err;
    // A file stream buffers its output, so the failure may appear only on flushing, yet the writer
    // has to report it before it returns.
    EXPECT_FALSE(write_crystal_phases({rich_phase()}, full, &err));
    EXPECT_EQ(err.message, "Error on writing crystal");

    std::ostringstream closed;
    // With this bit set the stream refuses output from the first byte on.
    closed.setstate(std::ios::badbit);
    errormod::ERROR_TYPE err2;
    EXPECT_FALSE(write_crystal_phase(default_phase(), closed, &err2));
    EXPECT_TRUE(err2.error);
}
