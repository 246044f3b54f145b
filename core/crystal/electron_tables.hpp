// Rows of the built-in electron scattering-factor tables (generated data in
// electron_tables_data.cpp). Values are single-precision images of the
// published coefficients, in the order of the program's coefficient block.
#pragma once

namespace scattering::tables {

struct Row12 { int z; float v[12]; };          // a1 b1 a2 b2 a3 b3 c1 d1 c2 d2 c3 d3
struct Row10 { int z; float v[10]; };          // a1..a5 b1..b5
struct Row8 { int z; int charge; float v[8]; };  // a1 b1 .. a4 b4

extern const Row12 kTable12[];
extern const int kTable12_count;
extern const Row10 kTable10[];
extern const int kTable10_count;
extern const Row8 kTable8[];
extern const int kTable8_count;

}  // namespace scattering::tables
