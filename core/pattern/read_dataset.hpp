// From a pattern file to a DATASET_TYPE.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "core/pattern/dataset.hpp"
#include "core/util/text_source.hpp"

namespace datasetmod {

// The radiation the user is asked for, under the numbers of the front
// end's wavelength dialog.
enum class AskedRadiation : int { Xray = 1, Synchrotron = 2, Neutron = 3 };

// Asks the user for the radiation of a file that states none.  In: the
// default wavelengths and ratios (two each); out: the count (1 or 2), the
// wavelengths and ratios, and the radiation.
using WavelengthQuestion = std::function<void(AskedRadiation& radiation, int& nwave, float* waves, float* ratios)>;

// Fills p from the file; the format comes from the extension unless a code
// is given.  On failure the reader's message is reported once, error is 1
// and p is left as it was.  Without a question a file that states no
// radiation gets one wavelength, the default (Cu Kα1).
void read_dataset_file(DATASET_TYPE& p, std::string_view name, const WavelengthQuestion* ask, int& error,
                       std::optional<int> code = std::nullopt, std::optional<bool> synchrotron = std::nullopt);
// The same for a text in memory: the source's name stands for the file name
// (its extension gives the format unless a code is given).
void read_dataset_file(DATASET_TYPE& p, fileutil::TEXT_SOURCE& source, const WavelengthQuestion* ask, int& error,
                       std::optional<int> code = std::nullopt, std::optional<bool> synchrotron = std::nullopt);

}  // namespace datasetmod
