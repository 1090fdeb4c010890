/*
 * Creates a uniquely named folder under the system temporary directory on construction and deletes
 * it, with everything in it, on destruction. Copying is disabled so that only one object removes
 * the folder.
 */
#pragma once
// A fresh temporary folder per test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace brantel::test {

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "brantel-shell-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        // If mkdtemp fails, path_ stays empty and the destructor removes nothing.
        path_ = made ? std::string(made) + "/" : std::string();
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Ends with "/".
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace brantel::test
