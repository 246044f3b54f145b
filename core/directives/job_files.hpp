// The files a directive job writes (pair distribution functions, calculated
// patterns, bond-valence listings).
//
// A job writes only regular files: a path that names a device, a folder, a
// pipe, a socket or a symbolic link is refused with the reason, and nothing
// is opened there.  The text goes to a new file created beside the target
// (never an existing one) and is moved onto the target once complete, so an
// earlier file of that name stays as it was when the write fails.
#pragma once

#include <string>
#include <string_view>

namespace job_files {

/// Empty when the path may receive a job's output (it does not exist, or it
/// is a regular file); otherwise the reason, as "it is a device, not a
/// regular file".
std::string output_refusal(const std::string& path);

/// Writes the text whole to the path.  False with the reason when the path
/// is refused or the file cannot be written.
bool write_output_file(const std::string& path, std::string_view text, std::string& reason);

}  // namespace job_files
