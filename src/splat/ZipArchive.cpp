#include "splat/ZipArchive.h"

#include <algorithm>
#include <optional>

#define ZLIB_CONST
#include <zlib.h>

#include "base/Text.h"
#include "splat/Bytes.h"

namespace mrd {
namespace {

#pragma pack(push, 1)

struct EndRecord {
    static constexpr uint32_t kSignature = 0x06054B50;

    uint32_t signature;
    uint16_t disk, directoryDisk, entriesOnDisk, entries;
    uint32_t directorySize, directoryOffset;
    uint16_t commentLength;
};

struct DirectoryHeader {
    static constexpr uint32_t kSignature = 0x02014B50;

    uint32_t signature;
    uint16_t madeBy, versionNeeded, flags, method, time, date;
    uint32_t crc32, compressedSize, uncompressedSize;
    uint16_t nameLength, extraLength, commentLength, disk, internalAttributes;
    uint32_t externalAttributes, localHeaderOffset;
};

// Its CRC and sizes are zero in an archive that was written as a stream: the directory's count.
struct LocalHeader {
    static constexpr uint32_t kSignature = 0x04034B50;

    uint32_t signature;
    uint16_t versionNeeded, flags, method, time, date;
    uint32_t crc32, compressedSize, uncompressedSize;
    uint16_t nameLength, extraLength;
};

#pragma pack(pop)

static_assert(sizeof(EndRecord) == 22 && sizeof(DirectoryHeader) == 46 &&
              sizeof(LocalHeader) == 30);

constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kEncryptedFlag = 1;
constexpr uint16_t kZip64Count = 0xFFFF;
constexpr uint32_t kZip64Size = 0xFFFFFFFF;
constexpr size_t kMaxCommentBytes = 0xFFFF;
constexpr uint64_t kMaxEntryBytes = uint64_t(1) << 31;

// Deflate's longest match is 258 bytes, and takes at least two bits.
constexpr uint64_t kMaxDeflateRatio = 1032;

// An entry whose claim is within this of its data, as a picture's is, since pictures come
// compressed, is inflated straight into its claim: a lie costs no more than the data. One that
// claims more is first inflated only to be counted, so that its bytes are held once, and only when
// the stream gives exactly what the directory claims.
constexpr uint64_t kTrustedRatio = 2;
constexpr uint64_t kTrustedBytes = 64 << 10;
constexpr size_t kCountingBytes = 64 << 10;

bool refuse(std::string* error, const std::string& message) {
    return fail(error, "ZIP: " + message);
}

template <class Record>
std::optional<Record> recordAt(std::span<const uint8_t> bytes, uint64_t offset) {
    if (offset + sizeof(Record) > bytes.size()) return std::nullopt;
    const auto record = loadLittle<Record>(&bytes[offset]);
    if (record.signature != Record::kSignature) return std::nullopt;
    return record;
}

std::optional<size_t> findEndRecord(std::span<const uint8_t> bytes) {
    const size_t last = bytes.size() - sizeof(EndRecord);
    for (size_t comment = 0; comment <= std::min(last, kMaxCommentBytes); ++comment) {
        if (recordAt<EndRecord>(bytes, last - comment)) return last - comment;
    }
    return std::nullopt;
}

// Advances `offset` to the next header.
bool readEntry(std::span<const uint8_t> bytes, uint64_t& offset, ZipEntry& entry,
               std::string* error) {
    const std::optional header = recordAt<DirectoryHeader>(bytes, offset);
    if (!header) return refuse(error, "bad central directory entry");
    offset += sizeof(DirectoryHeader);
    if (offset + header->nameLength > bytes.size()) return refuse(error, "entry name out of range");
    entry = {.name = std::string(asText(bytes.subspan(offset, header->nameLength))),
             .method = header->method,
             .crc32 = header->crc32,
             .compressedSize = header->compressedSize,
             .uncompressedSize = header->uncompressedSize,
             .localHeaderOffset = header->localHeaderOffset};
    if (header->flags & kEncryptedFlag) return refuse(error, "encrypted entry " + entry.name);
    if (entry.compressedSize == kZip64Size || entry.uncompressedSize == kZip64Size ||
        entry.localHeaderOffset == kZip64Size) {
        return refuse(error, "ZIP64 is not supported");
    }
    offset += header->nameLength + header->extraLength + header->commentLength;
    return true;
}

// Runs the stream to its end and gives what it produced, up to one byte past `claim`. The bytes
// go into `out` while it has room, which is then exactly the claim; without it they are only
// counted. Nothing when the stream is damaged or doesn't end.
std::optional<uint64_t> runInflate(std::span<const uint8_t> data, std::span<uint8_t> out,
                                   uint64_t claim, bool& started) {
    z_stream stream{.next_in = data.data(), .avail_in = uInt(data.size())};
    started = inflateInit2(&stream, -MAX_WBITS) == Z_OK;
    if (!started) return std::nullopt;
    std::vector<uint8_t> counting(
        out.empty() ? size_t(std::min<uint64_t>(claim + 1, kCountingBytes)) : 1);
    uint64_t produced = 0;
    int result = Z_OK;
    while (result == Z_OK && produced <= claim) {
        const bool intoOut = produced < out.size();
        stream.next_out = intoOut ? &out[produced] : counting.data();
        const uint64_t room = intoOut ? out.size() - produced
                                      : std::min<uint64_t>(counting.size(), claim + 1 - produced);
        stream.avail_out = uInt(room);
        result = inflate(&stream, Z_NO_FLUSH);
        produced += room - stream.avail_out;
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    return produced;
}

// A directory that claims more than the data holds costs at most the data, a stream that gives
// more than the directory claims is stopped one byte past the claim, and an entry that inflates
// is held once, at its size.
bool inflateEntry(const ZipEntry& entry, std::span<const uint8_t> data, std::vector<uint8_t>& out,
                  std::string* error) {
    const auto failed = [&] { return refuse(error, "inflate failed for " + entry.name); };
    if (entry.uncompressedSize > data.size() * kMaxDeflateRatio) return failed();
    out.clear();
    bool started = false;
    const uint64_t claim = entry.uncompressedSize;
    if (claim > std::max(kTrustedRatio * data.size(), kTrustedBytes) &&
        runInflate(data, {}, claim, started) != claim) {
        return started ? failed() : refuse(error, "inflateInit failed");
    }
    out.resize(claim);
    const std::optional<uint64_t> produced = runInflate(data, out, claim, started);
    if (!started) return refuse(error, "inflateInit failed");
    return produced == claim || failed();
}

bool unpack(const ZipEntry& entry, std::span<const uint8_t> data, std::vector<uint8_t>& out,
            std::string* error) {
    if (entry.method == kDeflated) return inflateEntry(entry, data, out, error);
    if (entry.method != kStored) {
        return refuse(error,
                      format("unsupported compression method %d for ", entry.method) + entry.name);
    }
    if (data.size() != entry.uncompressedSize) {
        return refuse(error, "stored size mismatch for " + entry.name);
    }
    out.assign(data.begin(), data.end());
    return true;
}

} // namespace

bool ZipArchive::open(std::span<const uint8_t> bytes, std::string* error) {
    bytes_ = bytes;
    entries_.clear();
    if (bytes.size() < sizeof(EndRecord)) return refuse(error, "file too small");
    const std::optional<size_t> endOffset = findEndRecord(bytes);
    if (!endOffset) return refuse(error, "no end of central directory");

    const auto end = loadLittle<EndRecord>(&bytes[*endOffset]);
    if (end.entries == kZip64Count || end.directoryOffset == kZip64Size) {
        return refuse(error, "ZIP64 is not supported");
    }
    uint64_t offset = end.directoryOffset;
    if (offset + end.directorySize > *endOffset) {
        return refuse(error, "central directory out of range");
    }
    while (entries_.size() < end.entries) {
        ZipEntry entry;
        if (!readEntry(bytes.first(*endOffset), offset, entry, error)) return false;
        entries_.push_back(std::move(entry));
    }
    return true;
}

const ZipEntry* ZipArchive::find(std::string_view name) const {
    const ZipEntry* inFolder = nullptr;
    for (const ZipEntry& entry : entries_) {
        const std::string_view path = entry.name;
        if (path == name) return &entry;
        if (!inFolder && path.substr(path.rfind('/') + 1) == name) inFolder = &entry;
    }
    return inFolder;
}

bool ZipArchive::extract(const ZipEntry& entry, std::vector<uint8_t>& out, std::string* error,
                         uint64_t maxBytes) const {
    const std::optional header = recordAt<LocalHeader>(bytes_, entry.localHeaderOffset);
    if (!header) return refuse(error, "bad local header for " + entry.name);
    const uint64_t start =
        entry.localHeaderOffset + sizeof(LocalHeader) + header->nameLength + header->extraLength;
    if (start + entry.compressedSize > bytes_.size()) {
        return refuse(error, "data out of range for " + entry.name);
    }
    if (entry.uncompressedSize > std::min(maxBytes, kMaxEntryBytes)) {
        return refuse(error, "entry too large: " + entry.name);
    }
    if (!unpack(entry, bytes_.subspan(start, entry.compressedSize), out, error)) return false;
    return crc32(0, out.data(), uInt(out.size())) == entry.crc32 ||
           refuse(error, "CRC mismatch for " + entry.name);
}

} // namespace mrd
