// What the card workers of a CIF build and the build exchange over the
// workers' standard input and output (both ends are on one machine, so
// numbers travel in the machine's own byte order).
//
//   to the worker, per file:   u32 index, u32 n, n bytes of the path (the
//                              file name in the system's encoding)
//   from the worker, once:     "VCW2", u32 sizeof(CifCrystalInfo)
//   from the worker, per file: u32 index, i32 status, u32 n, u32 m, n bytes
//                              of the refusal text (UTF-8; for status 0 the
//                              notice about the file, if any), m bytes of
//                              the reader warnings the file raised (joined
//                              by line feeds; they also go to the worker's
//                              standard error unless it runs with --quiet),
//                              then, for status 0, the
//                              card record as it lies in memory
#pragma once

#include <cstdint>

namespace cardworker {

inline constexpr char kHello[4] = {'V', 'C', 'W', '2'};
inline constexpr std::uint32_t kMaxPathBytes = 1u << 16;
inline constexpr std::uint32_t kMaxReasonBytes = 1u << 16;
// A warning about atoms names all of them in one line: the largest
// structures a card is computed for list up to 200 000 atoms.
inline constexpr std::uint32_t kMaxWarningBytes = 1u << 26;

// The refusal of a file whose card took more memory than there was (in a
// worker and in the build's own process alike).
inline constexpr char kOutOfMemory[] = "the card computation ran out of memory";

struct RequestHeader {
    std::uint32_t index;
    std::uint32_t path_bytes;
};

struct ResultHeader {
    std::uint32_t index;
    std::int32_t status;
    std::uint32_t reason_bytes;
    std::uint32_t warning_bytes;
};

}  // namespace cardworker
