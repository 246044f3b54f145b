// Every field of a space-group record as text (reals to the last bit), and a
// digest of it: the content of the loaded space-group table can be compared
// record by record with a recorded one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/crystal/spginfo.hpp"

namespace crystal_test {

// Builds the text that text_digest hashes. Names, order and number format are all part of it, so a
// change to any of them changes the digests and makes recorded ones useless for comparison.
inline std::string record_text(const spginfom::SPACEG_TYPE& g) {
    std::string s;
    auto text = [&](const char* name, const std::string& v) { s += std::string(name) + " '" + v + "'\n"; };
    auto integer = [&](const char* name, long v) { s += std::string(name) + ' ' + std::to_string(v) + '\n'; };
    auto real = [&](float v) {
        char buf[32];
        // Widening float to double is exact and %a writes hexadecimal digits without rounding, so
        // two reals that differ in the last bit give different text. Zero and minus zero differ
        // too.
        std::snprintf(buf, sizeof buf, " %a", double(v));
        s += buf;
    };
    // Writes a list of vectors on one line without marking where one vector ends.
    auto vectors = [&](const char* name, const auto& list) {
        s += name;
        for (const auto& v : list)
            for (float x : v) real(x);
        s += '\n';
    };
    integer("number", g.number);
    text("hall", g.hall_symbol);
    text("hm", g.hm_symbol);
    text("old1", g.old_symbols[0]);
    text("old2", g.old_symbols[1]);
    text("schoenflies", g.schoenflies);
    text("patterson", g.patterson_symbol);
    text("setting", g.setting_code);
    integer("n_operators", g.n_operators);
    integer("n_symops", g.n_symops);
    integer("n_independent", g.n_independent);
    // Runs over the whole container, not just to n_operators, so the contents of slots beyond the
    // count would enter the text too. operator_texts must be at least as long as operators.
    for (std::size_t k = 0; k < g.operators.size(); ++k) {
        s += "op";
        for (int r : g.operators[k].rotation) s += ' ' + std::to_string(r);
        for (float t : g.operators[k].translation) real(t);
        s += " '" + g.operator_texts[k] + "'\n";
    }
    integer("n_centring", g.n_centring);
    vectors("centring", g.centring_vectors);
    integer("lattice", g.lattice_letter);
    integer("laue", g.laue_code);
    integer("point_group", g.point_group_code);
    integer("centrosymmetry", g.centrosymmetry);
    integer("crystal_system", g.crystal_system);
    integer("n_origin_shifts", g.n_origin_shifts);
    vectors("origin_shifts", g.origin_shifts);
    integer("n_alternate_origins", g.n_alternate_origins);
    vectors("alternate_origins", g.alternate_origins);
    s += "polar " + std::to_string(g.polar[0]) + std::to_string(g.polar[1]) + std::to_string(g.polar[2]) + '\n';
    // The single vector is wrapped in an array of one because vectors() expects a list of vectors.
    vectors("asu_upper", std::array<spginfom::Vec3, 1>{g.asu_upper});
    s += "asu_inclusive";
    for (int v : g.asu_upper_inclusive) s += ' ' + std::to_string(v);
    s += '\n';
    text("asu", g.asu_text);
    vectors("cheshire_upper", std::array<spginfom::Vec3, 1>{g.cheshire_upper});
    text("cheshire", g.cheshire_text);
    integer("defined", g.defined);
    integer("csd_count", g.csd_count);
    s += "csd_percentage";
    real(g.csd_percentage);
    s += '\n';
    integer("csd_rank", g.csd_rank);
    integer("is_standard", g.is_standard);
    integer("standard_index", g.standard_index);
    text("from_standard", g.basis_from_standard);
    text("to_standard", g.basis_to_standard);
    integer("table_position", g.table_position);
    return s;
}

// 64-bit FNV-1a.
inline std::uint64_t text_digest(const std::string& s) {
    // The bytes are taken as unsigned char, since a negative char would be sign-extended and alter
    // the upper bits of h. The product wraps modulo 2^64, which is well defined for unsigned
    // types.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// One line per record ("position number 'symbol' digest"), then one for
// the lists of settings by number.
inline std::string table_digest_lines() {
    // Reads the global table as it stands, so the library has to be loaded before the call.
    std::string out;
    char buf[128];
    for (std::size_t k = 0; k < spginfom::spacegroup_table.size(); ++k) {
        const spginfom::SPACEG_TYPE& g = spginfom::spacegroup_table[k];
        // Positions are written from 1. The cast matches the digest to %llx, whatever type
        // uint64_t is on the platform.
        std::snprintf(buf, sizeof buf, "%zu %d '%s' %016llx\n", k + 1, g.number, g.hm_symbol.c_str(),
                      static_cast<unsigned long long>(text_digest(record_text(g))));
        out += buf;
    }
    // The ';' closes each list, so a position that moves to the next number changes the digest: "1
    // 2 ;3 ;" is not "1 ;2 3 ;". An empty list still leaves its ';'.
    std::string index;
    for (const auto& list : spginfom::settings_by_number) {
        for (int pos : list) index += std::to_string(pos) + ' ';
        index += ';';
    }
    std::snprintf(buf, sizeof buf, "settings_by_number %016llx\n",
                  static_cast<unsigned long long>(text_digest(index)));
    out += buf;
    return out;
}

}  // namespace crystal_test
