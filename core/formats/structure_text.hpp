// Helpers shared by the readers and writers of the structure formats other
// than CIF: loading a file into a text source, lines cut to a reader's
// width, fixed-column numbers, and the safe commit of a written file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/util/errormod.hpp"
#include "core/util/text_source.hpp"

namespace structure_text {

// Loads a whole file as a text source named by the file; on failure `err`
// holds "Cannot open: <name>\nMessage: <reason>" and false is returned.
bool load_structure_text(const std::string& file_name, fileutil::TEXT_SOURCE& source,
                         errormod::ERROR_TYPE& err);

// The next line of the source, characters after `width` cut off (0: no
// cut).  False at the end of the text.
bool next_line(fileutil::TEXT_SOURCE& source, std::string& line, std::size_t width = 0);
// The width the free-format readers (XYZ, FRA, z-matrix, MOPAC, PDB, the
// head of a MOL2 file) read a line to.
inline constexpr std::size_t kLineWidth = 500;

// Columns first..last (1-based, inclusive) of a line, blank-padded when the
// line is shorter.
std::string columns(std::string_view line, int first, int last);
std::string trimmed(std::string_view text);
bool blank(std::string_view text);
// What a reader says of a line it cannot read: "Error on reading line 17".
std::string line_error(long long n);
std::vector<std::string> words_of(std::string_view line);
// The numbers of a text as GETNUM reads them (stops at the first word that
// is no number).
std::vector<float> numbers_of(std::string_view text, std::vector<int>* ints = nullptr);

// Fixed-column numbers: the value right-aligned in w columns with d
// decimals, asterisks when it does not fit.
std::string fmt_f(double value, int w, int d);
std::string fmt_i(long long value, int w);
// The fewest characters with d decimals ("F0.d").
std::string fmt_f0(double value, int d);

// Writes `text` as the file `file_name`.  A regular (or new) file is written
// to a temporary file beside it and renamed over it, so a failed write leaves
// the old file (or none) and never a part; other targets (a device, a pipe)
// are written directly.  Returns 0, or 1 with "Cannot open: <name>\n
// Message: <reason>" or "Cannot write: <name>\nMessage: <reason>" in err.
int commit_text_file(const std::string& file_name, const std::string& text, errormod::ERROR_TYPE& err);

// The local form of a folder text: Windows separators become "/".
std::string linux_path(std::string path);
// The user's home folder (HOME), "." when it is not set.
std::string home_folder();

}  // namespace structure_text
