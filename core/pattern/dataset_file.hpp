// A list of patterns in a sequential unformatted file (little-endian
// records: 32-bit integers and reals, logicals as -1/0, the file name as a
// 256-byte blank-padded field, point indices from 1).
#pragma once

#include "core/pattern/dataset.hpp"
#include "core/util/errormod.hpp"
#include "core/util/text_source.hpp"

namespace datasetmod {

void dataset_write(const DATASET_TYPE& p, int unit);
void dataset_read(DATASET_TYPE& p, int unit, errormod::ERROR_TYPE& err);
void write_datasets(int unit);
void read_datasets(int unit, errormod::ERROR_TYPE& err);
// The same records from a text in memory (the bytes of such a file).
void dataset_read(DATASET_TYPE& p, fileutil::TEXT_SOURCE& source, errormod::ERROR_TYPE& err);
void read_datasets(fileutil::TEXT_SOURCE& source, errormod::ERROR_TYPE& err);
// The "Pattern information" box written to a text unit.
void print_pattern_info(const DATASET_TYPE& p, int unit, bool closing_line);

}  // namespace datasetmod
