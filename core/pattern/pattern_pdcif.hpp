// Powder CIF for the observed pattern: the pdCIF pattern reader (format code
// 5, extensions CIF and RTV) and the pdCIF export (export kind 16, the text of its file).  The CIF
// reading and writing themselves are pdcif's (core/pattern/pdcif.hpp).
#pragma once

#include <string>
#include <string_view>

#include "core/pattern/dataset.hpp"
#include "core/pattern/read_result.hpp"
#include "core/util/errormod.hpp"
#include "core/util/text_source.hpp"

namespace patternio {

// Reads the first data block of the text that holds a pattern (the whole
// text, wherever the source stands).
void read_pdcif_pattern_source(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& result,
                               errormod::ERROR_TYPE& err);
// The same for a file.  The open unit is not used: the file is read again
// by its name.
void read_pdcif_pattern_unit(int unit, std::string_view name, PatternReadResult& result,
                             errormod::ERROR_TYPE& err);

// The text of a pdCIF file of the pattern for a file of that name (its
// block is named after the file); a failure is set on err.
std::string pattern_pdcif_text(const std::string& file, const datasetmod::DATASET_TYPE& pattern,
                               errormod::ERROR_TYPE& err);

}  // namespace patternio
