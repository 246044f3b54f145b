#pragma once
// A real structure as a crystal phase, read the way a database build reads
// it (card mode, quiet, Cu Kα1), for the tests that need one.
#include <gtest/gtest.h>

#include <string>

#include "core/formats/structure_phase.hpp"

namespace testphase {

// Fails the calling test (fatally: wrap in ASSERT_NO_FATAL_FAILURE) when the
// file cannot be read.
inline void read_card_phase(const std::string& path, crystal_phase::CRYSTAL_PHASE_T& phase) {
    structure_files::StructureReadRequest request;
    request.card_mode = true;
    request.quiet = true;
    structure_files::StructureReadResult result;
    errormod::ERROR_TYPE error;
    ASSERT_EQ(structure_phase::read_structure_phase(path, request, 1.54056f, 0, phase, nullptr, result, error), 0)
        << path << ": " << error.message;
}

}  // namespace testphase
