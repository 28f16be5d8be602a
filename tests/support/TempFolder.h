#pragma once

#include <string>
#include <string_view>

namespace mrd::test {

/// A new folder, removed with everything in it. Its name has a blank and non-ASCII characters, so
/// every test that touches files also tests their paths.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

    /// Writes a file and the folders that lead to it, and returns its path.
    std::string write(std::string_view name, std::string_view content) const;

    /// A file's content; empty when it can't be read.
    std::string read(std::string_view name) const;

private:
    std::string path_;
};

} // namespace mrd::test
