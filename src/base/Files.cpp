/*
 * Reads, writes, lists and checks files named by UTF-8 strings, which toPath converts. Whole and
 * partial reads share readInto, which works through an InputFile; writes share writeAndClose, and
 * replaceFile adds a rename to it. The name checks work on the text alone and don't touch the
 * disk: staysInFolder splits a path and hands its parts to isPlainFileName.
 */
#include "base/Files.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "base/Text.h"

namespace mrd {
namespace {

// The size is the opened file's, so no larger file is read than was judged; one that shrank
// meanwhile fails, since what it held is no longer there to read.
template <class Buffer>
bool readInto(const std::string& path, Buffer& buffer, uint64_t maxBytes, bool whole) {
    InputFile file(path);
    if (!file.isOpen() || (whole && file.size() > maxBytes)) return false;
    const size_t size = size_t(std::min(file.size(), maxBytes));
    buffer.resize(size);
    const std::optional<size_t> read = file.read(0, buffer.data(), size);
    // A read of the start may come up short and is cut to what arrived. With maxBytes 100, a
    // 250-byte file fails a whole read at the size test, while a read of its start gives 100
    // bytes. The buffer is resized before the read, so after a failure its content means nothing.
    if (!read || (whole && *read != size)) return false;
    buffer.resize(*read);
    return true;
}

// What is still in the stream's buffer can fail to be written as late as the close.
bool writeAndClose(std::ofstream& file, std::string_view text) {
    file.write(text.data(), std::streamsize(text.size()));
    file.close();
    return bool(file);
}

// Windows opens the device whatever the case, the extension or the blanks before that.
bool isDeviceName(std::string_view name) {
    const std::string stem = toLower(quest::trim(name.substr(0, name.find('.'))));
    if (stem.starts_with("com") || stem.starts_with("lpt")) {
        // "COM1.txt" leaves the unit "1" and is a device; "com10" leaves "10" and isn't. The
        // superscript digits take two bytes each in UTF-8, so they are compared as strings.
        const std::string_view unit = std::string_view(stem).substr(3);
        return (unit.size() == 1 && unit[0] >= '0' && unit[0] <= '9') || unit == "¹" ||
               unit == "²" || unit == "³";
    }
    return stem == "con" || stem == "prn" || stem == "aux" || stem == "nul" || stem == "conin$" ||
           stem == "conout$";
}

} // namespace

std::filesystem::path toPath(std::string_view utf8) {
    // Where paths are wide, the conversion throws on malformed text.
    if constexpr (sizeof(std::filesystem::path::value_type) > 1) {
        const std::string valid = validUtf8(utf8);
        return std::u8string(valid.begin(), valid.end());
    }
    return utf8;
}

std::string pathText(const std::filesystem::path& path) {
    try {
        const std::u8string text = path.u8string();
        return {text.begin(), text.end()};
    } catch (const std::filesystem::filesystem_error&) {
        return {}; // a Windows name with half a surrogate pair
    }
}

std::optional<uint64_t> fileSize(const std::string& path) {
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(toPath(path), error);
    return error ? std::nullopt : std::optional(size);
}

std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    // The increment that takes an error code stands in for ++, which would throw; an error ends
    // the loop with the names gathered so far.
    for (std::filesystem::directory_iterator entry(toPath(path), error), end;
         !error && entry != end; entry.increment(error)) {
        if (std::string name = pathText(entry->path().filename()); !name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxBytes) {
    return readInto(path, bytes, maxBytes, true);
}

bool readFile(const std::string& path, std::string& text, uint64_t maxBytes) {
    return readInto(path, text, maxBytes, true);
}

bool readFile(const std::string& path, LargeArray<uint8_t>& bytes, uint64_t maxBytes) {
    return readInto(path, bytes, maxBytes, true);
}

bool readFileStart(const std::string& path, std::string& text, uint64_t maxBytes) {
    return readInto(path, text, maxBytes, false);
}

bool writeFile(const std::string& path, std::span<const uint8_t> bytes) {
    return writeFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

bool writeFile(const std::string& path, std::string_view text) {
    std::ofstream file(toPath(path), std::ios::binary);
    // A failed open needs no test of its own: the stream stays failed through the write and the
    // close, which gives false.
    return writeAndClose(file, text);
}

bool replaceFile(const std::string& path, std::string_view text, ReplaceFailure* failure) {
    // Calls for the same path share this name, so they must not overlap.
    const std::string temporary = path + kTemporarySuffix;
    const auto failAt = [&](ReplaceFailure::Step step, std::string reason) {
        if (failure) *failure = {step, temporary, std::move(reason)};
        std::error_code ignored;
        // When the temporary file couldn't be opened, whatever has that name isn't this call's to
        // remove.
        if (step != ReplaceFailure::Create) std::filesystem::remove(toPath(temporary), ignored);
        return false;
    };

    std::ofstream file(toPath(temporary), std::ios::binary);
    if (!file) return failAt(ReplaceFailure::Create, std::generic_category().message(errno));
    if (!writeAndClose(file, text)) return failAt(ReplaceFailure::Write, "");

    std::error_code error;
    std::filesystem::rename(toPath(temporary), toPath(path), error);
    return !error || failAt(ReplaceFailure::Rename, error.message());
}

bool isPlainFileName(std::string_view name) {
    const auto forbidden = [](char c) {
        // Where char is signed, the bytes of a non-ASCII letter are negative and would pass for
        // control characters without the cast.
        return static_cast<unsigned char>(c) < ' ' || c == '/' || c == '\\' || c == ':';
    };
    return !name.empty() && name.back() != '.' && name.back() != ' ' &&
           std::none_of(name.begin(), name.end(), forbidden) && !isDeviceName(name);
}

bool staysInFolder(std::string_view path) {
    for (;;) {
        // "./a\b" passes as ".", "a" and "b". "a/../b" fails at "..", which ends in a dot; "/a",
        // "a//b", "a/" and an empty path fail at an empty part.
        const std::string_view part = path.substr(0, path.find_first_of("/\\"));
        if (part != "." && !isPlainFileName(part)) return false;
        if (part.size() == path.size()) return true;
        path.remove_prefix(part.size() + 1);
    }
}

} // namespace mrd

namespace quest {

void makeDirectories(const std::string& path) {
    std::error_code ignored;
    std::filesystem::create_directories(mrd::toPath(path), ignored);
}

bool pathExists(const std::string& path) {
    std::error_code ignored;
    // Links are followed, so one that leads nowhere counts as missing.
    return std::filesystem::exists(mrd::toPath(path), ignored);
}

} // namespace quest
