#pragma once
// A folder of its own for the files a test writes: made new under the
// system's temporary folder (never one that was there already) and removed
// with everything in it when the object goes, so that no run leaves files
// in the build tree or beside another run's.  The one helper of the core's
// tests for temporary files; the Qt tests use QTemporaryDir, which works the
// same way.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace testfiles {

class TempFolder {
public:
    explicit TempFolder(const std::string& tag = "test") {
        static int made = 0;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        const std::string stem = "velmo_" + tag + "_" + std::to_string(::getpid()) + "_";
        for (;;) {
            path_ = base / (stem + std::to_string(made++));
            std::error_code ec;
            if (std::filesystem::create_directory(path_, ec)) break;
            if (ec) throw std::filesystem::filesystem_error("no temporary folder for the test", path_, ec);
        }
    }
    ~TempFolder() {
        std::error_code ec;
        if (!kept_) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` inside the folder.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    // Writes `text` as the file `name` inside the folder; returns its path.
    std::string file(const std::string& name, const std::string& text) const {
        const std::filesystem::path p = path_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    // Leaves the folder in place when the object goes: a failed test's files,
    // kept for inspection.
    void keep() { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

}  // namespace testfiles
