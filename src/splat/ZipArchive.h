#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mrd {

struct ZipEntry {
    std::string name; ///< the bytes as stored
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeaderOffset = 0;
};

/// Reads a ZIP archive in memory: stored and deflated entries, without ZIP64 or encryption.
/// Errors start with "ZIP: ". Once it is open, several threads may use it at once.
class ZipArchive {
public:
    /// The bytes are borrowed, and must outlive the archive's use.
    bool open(std::span<const uint8_t> bytes, std::string* error);

    /// In the directory's order.
    const std::vector<ZipEntry>& entries() const { return entries_; }

    /// The first entry of exactly that name, else the first of that name in a folder, else null.
    const ZipEntry* find(std::string_view name) const;

    /// Verifies the CRC-32. An entry that claims more than its data can hold, or more than
    /// `maxBytes`, is refused before anything is allocated; otherwise `out` grows with what is
    /// inflated, and inflating stops soon after the claimed size.
    bool extract(const ZipEntry& entry, std::vector<uint8_t>& out, std::string* error,
                 uint64_t maxBytes = UINT64_MAX) const;

private:
    std::span<const uint8_t> bytes_;
    std::vector<ZipEntry> entries_;
};

} // namespace mrd
