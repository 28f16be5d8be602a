#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/LargeBlocks.h"

// Paths are UTF-8 strings. Nothing here throws for a path or a file's state.
namespace mrd {

/// The only way from a string to a path: on Windows, path's own constructor reads it as ANSI.
std::filesystem::path toPath(std::string_view utf8);
std::string pathText(const std::filesystem::path& path);

/// The size of a regular file; none for anything else.
std::optional<uint64_t> fileSize(const std::string& path);

/// The names in a folder, in no order; as many as could be read.
std::vector<std::string> listFolder(const std::string& path);

/// A regular file opened once for reading, and judged by what was opened: a name that is swapped
/// for a FIFO or a device between a look and the open can't stand for a file. Opening never waits
/// for a writer, so no file that takes a file's place can hold the reader. Each platform supplies
/// the calls.
class InputFile {
public:
    /// Not open when nothing can be read there, or it is anything but a regular file.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return handle_ != kClosed; }
    /// Its size when it was opened.
    uint64_t size() const { return size_; }

    /// Up to `count` bytes from `offset` on, fewer only at the end; none on an error.
    std::optional<size_t> read(uint64_t offset, void* into, size_t count);

private:
    static constexpr intptr_t kClosed = -1;

    intptr_t handle_ = kClosed;
    uint64_t size_ = 0;
};

/// Reads a whole regular file. False when it can't be read or holds more than `maxBytes`, which is
/// all that is ever read.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxBytes = UINT64_MAX);
bool readFile(const std::string& path, std::string& text, uint64_t maxBytes = UINT64_MAX);
bool readFile(const std::string& path, LargeArray<uint8_t>& bytes, uint64_t maxBytes = UINT64_MAX);

/// Reads the first `maxBytes` of a regular file, or all of a shorter one. False when it can't be
/// read.
bool readFileStart(const std::string& path, std::string& text, uint64_t maxBytes);

/// Creates or overwrites a file. True only once it is closed without an error.
bool writeFile(const std::string& path, std::span<const uint8_t> bytes);
bool writeFile(const std::string& path, std::string_view text);

inline constexpr char kTemporarySuffix[] = ".tmp";

/// Where replaceFile stopped.
struct ReplaceFailure {
    enum Step { Create, Write, Rename } step = Create;
    std::string temporary; ///< the path of the temporary file
    std::string reason;    ///< in the system's words; empty for Write
};

/// Writes `path` + ".tmp" and renames it over `path`, which thus holds the old text or the new
/// one whatever happens. A failure leaves no temporary file.
bool replaceFile(const std::string& path, std::string_view text, ReplaceFailure* failure = nullptr);

/// Removes a folder and its content without following links or junctions.
using TreeRemover = std::function<std::error_code(const std::string& path)>;

/// True when `name`, joined to a folder, names an ordinary entry of that folder on Windows and
/// Linux alike: it is not empty, has no separator, colon or control character, doesn't end in a
/// dot or blank (which Windows drops), and is no device such as "NUL" or "com1.txt".
bool isPlainFileName(std::string_view name);

/// True when `path`, joined to a folder, names something in that folder or below it: each of its
/// parts, between separators of either kind, is "." or a plain file name.
bool staysInFolder(std::string_view path);

} // namespace mrd

namespace quest {

/// Creates a folder and its missing parents. Errors surface when the folder is used.
void makeDirectories(const std::string& path);

/// False also when the path's status can't be read.
bool pathExists(const std::string& path);

} // namespace quest
