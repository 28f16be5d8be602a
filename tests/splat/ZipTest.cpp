/*
 * Checks that ZIP entries are found, extracted and refused as they should be, and that memory
 * stays in proportion to the data. Most tests make an archive in memory with writeZip, and some
 * then overwrite header fields at fixed offsets from a record's signature. The extracted helper
 * runs open, find and extract in that order and gives back either the content or the error, so one
 * string comparison covers a whole case. The memory tests call the archive directly, to look at
 * the vector's capacity or the process's peak.
 */
#include "splat/Bytes.h"
#include "splat/Fixtures.h"
#include "splat/ZipArchive.h"

#define ZLIB_CONST
#include <zlib.h>

#include "support/PeakMemory.h"

namespace mrd::test {
namespace {

using scenes::writeZip;
using scenes::ZipMethod;

// The entry's content, or the error.
std::string extracted(const std::string& bytes, const char* name) {
    ZipArchive archive;
    std::string error;
    if (!archive.open(asBytes(bytes), &error)) return error;
    const ZipEntry* entry = archive.find(name);
    if (!entry) return "absent";
    // Filled beforehand, so that an extraction that added to the vector instead of replacing its
    // content would show.
    std::vector<uint8_t> content = {1, 2, 3};
    return archive.extract(*entry, content, &error) ? std::string(asText(content)) : error;
}

TEST(Zip, ExtractsStoredAndDeflatedEntriesByNameOrLastComponent) {
    const std::string zeros(1 << 22, 0); // as compressible as anything gets
    for (const ZipMethod method : {ZipMethod::Stored, ZipMethod::Deflated}) {
        const std::string bytes = writeZip({{"a/x", "inner"},
                                            {"a/y", "first"},
                                            {"b/y", "second"},
                                            {"x", "top"},
                                            {"empty", ""},
                                            {"zeros", zeros}},
                                           method);
        // A full name wins over a last component, even where "a/x" comes earlier. Among equal last
        // components the first entry wins, and "a" is only a folder in other names, so it matches
        // nothing.
        EXPECT_EQ(extracted(bytes, "x"), "top");
        EXPECT_EQ(extracted(bytes, "y"), "first");
        EXPECT_EQ(extracted(bytes, "b/y"), "second");
        EXPECT_EQ(extracted(bytes, "empty"), "");
        EXPECT_EQ(extracted(bytes, "a"), "absent");
        // Compared outside EXPECT_EQ, so that a failure doesn't print 4 MiB of zeros.
        EXPECT_TRUE(extracted(bytes, "zeros") == zeros);
    }
}

TEST(Zip, FindsTheEndRecordBehindAComment) {
    const std::string empty = writeZip({});
    // An end record without a comment is 22 bytes, so one byte less can't be an archive. The
    // comment's length is a 16-bit field, which makes 65535 bytes the farthest that the record can
    // stand from the end.
    EXPECT_EQ(extracted(empty.substr(1), "a"), "ZIP: file too small");
    EXPECT_EQ(extracted(empty + std::string(65535, 'c'), "a"), "absent");
    EXPECT_EQ(extracted(empty + std::string(65536, 'c'), "a"), "ZIP: no end of central directory");
}

TEST(Zip, RefusesDamagedAndUnsupportedArchives) {
    constexpr char kLocal[] = "PK\3\4", kDirectory[] = "PK\1\2", kEnd[] = "PK\5\6";
    // Each case overwrites one field, counted from the start of its record. In the directory, 20
    // is the compressed size and 24 the uncompressed one, both little-endian, so a patch at 22
    // adds 65536 and one at 27 sets the top byte: 0x80 there claims at least 2 GiB. In the local
    // record, 31 is the first byte of data, after 30 bytes of header and a name of one. The
    // escapes "\14" and "\10" are octal, for 12 and 8. The content has 7 bytes, so claims of 6 and
    // of 8 must both fail.
    const struct {
        ZipMethod method;
        const char* record;
        size_t offset;
        std::string patch, error;
    } cases[] = {
        {ZipMethod::Stored, kEnd, 10, "\xFF\xFF", "ZIP64 is not supported"},
        {ZipMethod::Stored, kEnd, 10, "\2", "bad central directory entry"},
        {ZipMethod::Stored, kEnd, 12, "\xFF\xFF\xFF\xFF", "central directory out of range"},
        {ZipMethod::Stored, kDirectory, 8, "\1", "encrypted entry a"},
        {ZipMethod::Stored, kDirectory, 10, "\14", "unsupported compression method 12 for a"},
        {ZipMethod::Stored, kDirectory, 20, "\xFF\xFF\xFF\xFF", "ZIP64 is not supported"},
        {ZipMethod::Stored, kDirectory, 22, "\1", "data out of range for a"},
        {ZipMethod::Stored, kDirectory, 27, "\x7F", "stored size mismatch for a"},
        {ZipMethod::Stored, kDirectory, 27, "\x80", "entry too large: a"},
        {ZipMethod::Stored, kDirectory, 28, "\2", "entry name out of range"},
        {ZipMethod::Stored, kDirectory, 42, "\1", "bad local header for a"},
        {ZipMethod::Stored, kLocal, 31, "X", "CRC mismatch for a"},
        {ZipMethod::Deflated, kDirectory, 20, "\3", "inflate failed for a"},
        {ZipMethod::Deflated, kDirectory, 24, "\6", "inflate failed for a"},
        {ZipMethod::Deflated, kDirectory, 24, "\10", "inflate failed for a"},
    };
    for (const auto& [method, record, offset, patch, error] : cases) {
        std::string bytes = writeZip({{"a", "content"}}, method);
        // The patch replaces as many bytes as it has, so nothing after it moves and the other
        // offsets stay true.
        bytes.replace(bytes.find(record) + offset, patch.size(), patch);
        EXPECT_EQ(extracted(bytes, "a"), "ZIP: " + error);
    }
}

TEST(Zip, AllocatesNothingForASizeThatTheDataCannotHold) {
    const std::string bytes = writeZip({{"a", "content"}}, ZipMethod::Deflated);
    ZipArchive archive;
    ASSERT_TRUE(archive.open(asBytes(bytes), nullptr));
    // A copy, changed after opening, so it is extract itself that has to refuse the size. The
    // capacity shows that it did so before reserving anything.
    ZipEntry entry = archive.entries()[0];
    entry.uncompressedSize = 1u << 31;
    std::vector<uint8_t> content;
    EXPECT_FALSE(archive.extract(entry, content, nullptr));
    EXPECT_EQ(content.capacity(), 0u);
}

// The output follows the stream, whatever the directory claims.
TEST(Zip, InflatesNoMoreThanTheDataGivesOrTheDirectoryClaims) {
    std::string noise(200 << 10, 0);
    uint32_t state = 1;
    for (char& byte : noise) {
        // The multiplication wraps modulo 2^32. The top byte is taken because the low bits of such
        // a generator repeat after short periods, which deflate could compress.
        state = state * 1664525 + 1013904223;
        byte = char(state >> 24);
    }
    const std::string bytes = writeZip({{"a", noise}}, ZipMethod::Deflated);
    const size_t claim = bytes.find("PK\1\2") + 24;
    // The first claim is far above the 204800 bytes that the stream gives, and the buffer may grow
    // only to four times those. The second is far below, and output must stop early. The third is
    // true but one byte over the caller's limit, so nothing may be allocated.
    const struct {
        uint32_t claimed;
        uint64_t maxBytes;
        std::string error;
        size_t maxCapacity;
    } cases[] = {
        {100'000'000, UINT64_MAX, "inflate failed for a", 4 * noise.size()},
        {100, UINT64_MAX, "inflate failed for a", 64 << 10},
        {uint32_t(noise.size()), noise.size() - 1, "entry too large: a", 0},
    };
    for (const auto& [claimed, maxBytes, error, maxCapacity] : cases) {
        std::string lying = bytes;
        lying.replace(claim, sizeof claimed, reinterpret_cast<const char*>(&claimed),
                      sizeof claimed);
        ZipArchive archive;
        ASSERT_TRUE(archive.open(asBytes(lying), nullptr));
        std::vector<uint8_t> content;
        std::string problem;
        EXPECT_FALSE(archive.extract(archive.entries()[0], content, &problem, maxBytes));
        EXPECT_EQ(problem, "ZIP: " + error);
        EXPECT_LE(content.capacity(), maxCapacity) << claimed;
    }
}

// A large entry that inflates is held once, at its size, whatever the steps that its stream
// comes in.
TEST(Zip, HoldsAnInflatingEntryOnceAtItsSize) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under ThreadSanitizer, its shadow of each page counts as resident too";
#endif
    constexpr size_t kEntryBytes = 100 << 20, kChunkBytes = 1 << 20;
    // Deflated a chunk at a time, so that the entry is never held before it is extracted.
    const std::vector<uint8_t> zeros(kChunkBytes);
    std::vector<uint8_t> buffer(kChunkBytes);
    std::string deflated;
    uLong crc = crc32(0, nullptr, 0);
    z_stream stream{};
    // Negative window bits give a raw deflate stream, without the zlib header and checksum, which
    // is the form that a ZIP entry holds.
    ASSERT_EQ(
        deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
        Z_OK);
    for (size_t chunk = 0; chunk < kEntryBytes / kChunkBytes; ++chunk) {
        crc = crc32(crc, zeros.data(), uInt(kChunkBytes));
        // The input is const, which next_in accepts because ZLIB_CONST is defined before zlib.h is
        // included.
        stream.next_in = zeros.data();
        stream.avail_in = uInt(kChunkBytes);
        const int flush = chunk + 1 == kEntryBytes / kChunkBytes ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer can mean that more is waiting, so deflate is called again until it
        // leaves room.
        do {
            stream.next_out = buffer.data();
            stream.avail_out = uInt(kChunkBytes);
            deflate(&stream, flush);
            deflated.append(asText(std::span(buffer).first(kChunkBytes - stream.avail_out)));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);

    // Stored, then described as the deflated entry that it is.
    std::string bytes = writeZip({{"a", deflated}});
    const size_t directory = bytes.find("PK\1\2");
    // The type of the value sets the width of the field: two bytes for the method, four for the
    // CRC and the size. The compressed size needs no change, since storing the stream already
    // recorded its length.
    const auto describe = [&](size_t offset, auto value) {
        bytes.replace(directory + offset, sizeof value, reinterpret_cast<const char*>(&value),
                      sizeof value);
    };
    describe(10, uint16_t(ZipMethod::Deflated));
    describe(16, uint32_t(crc));
    describe(24, uint32_t(kEntryBytes));
    ZipArchive archive;
    ASSERT_TRUE(archive.open(asBytes(bytes), nullptr));

    std::vector<uint8_t> content;
    // The peak never falls, so it is read just before extracting, and the difference is what
    // extraction added to it.
    const uint64_t before = test::peakResidentBytes();
    ASSERT_TRUE(archive.extract(archive.entries()[0], content, nullptr));
    // The limit is 125 MiB for an entry of 100 MiB, which leaves no room for a second copy, such
    // as a vector makes when it grows by moving its content.
    EXPECT_LT(test::peakResidentBytes() - before, kEntryBytes + kEntryBytes / 4);
    EXPECT_EQ(content.size(), kEntryBytes);
}

} // namespace
} // namespace mrd::test
