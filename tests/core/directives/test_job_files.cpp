// The files a directive job writes: only regular files are written or
// replaced; a device, folder, pipe or link in the way is refused with the
// path and the reason and stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "core/directives/directive_driver.hpp"
#include "core/directives/job_files.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names in a folder, for "nothing left behind".
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(JobFiles, OnlyRegularFilesAreWritten) {
    testfiles::TempFolder dir;
    const std::string fifo = dir / "pipe.xy";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir / "folder.xy";
    fs::create_directory(folder);
    const std::string target = dir.file("target.txt", "kept\n");
    const std::string link = dir / "link.xy";
    fs::create_symlink(target, link);
    // A character device like the null device, where the system lets us make one.
    const std::string device = dir / "device.xy";
    const bool have_device = ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;

    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {fifo, "it is a pipe, not a regular file"},
        {folder, "it is a folder, not a regular file"},
        {link, "it is a symbolic link, not a regular file"},
        {device, "it is a device, not a regular file"},
    };
    const std::vector<std::string> before = entries(dir.path());
    for (const Case& c : cases) {
        if (c.path == device && !have_device) continue;
        const fs::file_status status = fs::symlink_status(c.path);
        EXPECT_EQ(job_files::output_refusal(c.path), c.reason);
        std::string reason;
        EXPECT_FALSE(job_files::write_output_file(c.path, "1 2\n", reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(fs::symlink_status(c.path).type(), status.type()) << c.path;
    }
    EXPECT_EQ(entries(dir.path()), before);  // no partial file left
    EXPECT_EQ(read_all(target), "kept\n");

    // A new file, and a regular file replaced whole with its permissions kept.
    std::string reason;
    const std::string fresh = dir / "new.xy";
    EXPECT_TRUE(job_files::write_output_file(fresh, "a\n", reason)) << reason;
    EXPECT_EQ(read_all(fresh), "a\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(job_files::write_output_file(target, "new\n", reason)) << reason;
    EXPECT_EQ(read_all(target), "new\n");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(job_files::write_output_file(dir / "no/such/folder/x.xy", "a\n", reason));
    EXPECT_EQ(reason, "No such file or directory");
}

TEST(JobFiles, AJobRefusesAnOutputThatIsNoRegularFile) {
    directive_test::load_tables();
    testfiles::TempFolder dir;
    const std::string si = dir.file("si.cif", directive_test::kSiliconCif);
    const std::string fifo = dir / "pipe.xy";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string pdf = dir / "si_pdf.xy";
    fs::create_directory(dir / "silicon_pdf.xy");
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        // Named in the job: refused before anything runs.
        {"%structure " + si + "\n%pdf " + pdf + "\n%calculate_xpd\n" + fifo + "\nrange 20 60\n",
         ", line 4 ('" + fifo + "'): Cannot write the calculated pattern file " + fifo +
             ": it is a pipe, not a regular file"},
        {"%structure " + si + "\n%pdf " + fifo + "\n",
         ", line 2 ('" + fifo + "'): Cannot write the pair distribution function file " + fifo +
             ": it is a pipe, not a regular file"},
        // Named after the phase: refused when it is written.
        {"%structure " + si + "\nname " + (dir / "silicon") + "\n%pdf\nrmax 3\n",
         ", line 3 ('%pdf'): Cannot write the pair distribution function file " + (dir / "silicon_pdf.xy") +
             ": it is a folder, not a regular file"},
        // The bond-valence listing of a model directive.
        {"%structure " + si + "\nBVCALC " + fifo + "\n",
         ", line 2 ('BVCALC'): Error in directive BVCALC " + fifo + ":\ncannot write " + fifo +
             ": it is a pipe, not a regular file"},
    };
    for (const Case& c : cases) {
        const std::string job = dir.file("job.inp", c.text);
        crystal_phase::PhaseArray phases;
        errormod::ERROR_TYPE err;
        EXPECT_EQ(directive_driver::run_command_file(job, phases, err), 1);
        EXPECT_EQ(err.message, job + c.message);
        EXPECT_FALSE(fs::exists(pdf));
        EXPECT_TRUE(fs::is_fifo(fifo));
        EXPECT_TRUE(fs::is_directory(dir / "silicon_pdf.xy"));
    }
}
