/*
 * Decodes the textures that a fixture lists and compares them byte by byte with stored reference
 * planes. checkFixture opens the JSON and the bundle, checkTexture extracts, bounds and decodes
 * one picture, and compare looks for the first difference. Each step reports through an Outcome,
 * so a texture that fails doesn't keep the next from being checked. runWebpSelfTest joins the
 * results of the fixtures into one report for the log and the disk.
 */
#include "splat/SelfTest.h"

#include <algorithm>
#include <optional>

#include "base/Files.h"
#include "base/Job.h"
#include "base/Log.h"
#include "splat/Json.h"
#include "splat/Sog.h"
#include "splat/ZipArchive.h"

namespace mrd {
namespace {

constexpr size_t kMaxComparisonLine = 199;
constexpr size_t kMaxSizeLine = 159;

// A texture is decoded only as far as the plane that it is compared with can match it: with no
// more pixels than the plane holds, and holding at its peak, as the decoder says from the header,
// no more than three times the plane and a codec's rows and tables. A WebP, which a SOG's textures
// are, holds twice its plane at most: the picture handed back and a lossless one's own pixels.
constexpr uint64_t kMaxDecodePerPlaneByte = 3;
constexpr uint64_t kCodecAllowance = 1 << 20;

struct Outcome {
    bool passed = false;
    std::string line;
};

Outcome cutOutcome(bool passed, const std::string& line, size_t maxBytes) {
    // Texture names come from the fixture and may have any length, so the finished line is cut,
    // not the name.
    return {passed, std::string(utf8Prefix(line, maxBytes))};
}

Outcome compare(const JsonMember& texture, const Image& image, const std::vector<uint8_t>& plane) {
    const char* name = texture.key.c_str();
    const auto expected = [&](const char* key) {
        // A missing or unusable size becomes 0, which then shows up as a size mismatch for any
        // real picture.
        return uint32_t(jsonInteger(texture.value.find(key), 0, UINT32_MAX).value_or(0));
    };
    const uint32_t width = expected("width"), height = expected("height");
    // The equal byte counts also keep the loop below inside both buffers.
    if (image.width != width || image.height != height || image.pixels.size() != plane.size()) {
        return cutOutcome(false,
                          format("%s: size %ux%u, expected %ux%u", name, image.width, image.height,
                                 width, height),
                          kMaxSizeLine);
    }

    size_t differing = 0, first = 0;
    for (size_t i = 0; i < plane.size(); ++i) {
        // The count is raised after the test, so `first` is set at the first mismatch only.
        if (image.pixels[i] != plane[i] && differing++ == 0) first = i;
    }
    // Only the chosen branch is evaluated, so `first` indexes the buffers only after a mismatch.
    // With four bytes a pixel, byte 10 is reported as pixel 2, channel 2.
    const std::string line =
        differing == 0
            ? format("%s: %ux%u identical", name, width, height)
            : format(
                  "%s: %zu of %zu bytes differ, first at pixel %zu channel %zu (%u, expected %u)",
                  name, differing, plane.size(), first / 4, first % 4, image.pixels[first],
                  plane[first]);
    return cutOutcome(differing == 0, line, kMaxComparisonLine);
}

Outcome checkTexture(const JsonMember& texture, const ZipArchive& archive,
                     const ImageDecoder& decoder, const std::string& folder) {
    std::string problem;
    std::vector<uint8_t> encoded, plane;
    const ZipEntry* entry = archive.find(texture.key);
    // When the entry isn't found, extract doesn't run and `problem` stays empty, so the line then
    // carries no further reason.
    if (!entry || !archive.extract(*entry, encoded, &problem, kMaxPictureFileBytes)) {
        return {false, texture.key + ": not in scene.sog " + problem};
    }
    const std::string planeName = jsonString(texture.value.find("rgba"));
    // The name is text from the fixture, so it is checked before it is joined to the folder.
    if (!staysInFolder(planeName) ||
        !readFile(folder + "/" + planeName, plane, kMaxPictureFileBytes)) {
        return {false, texture.key + ": reference plane missing"};
    }
    // A plane of 512x512 pixels has 1,048,576 bytes, so decoding it may take 3 * 1,048,576 +
    // 1,048,576 = 4,194,304 bytes.
    const uint64_t maxDecode = plane.size() * kMaxDecodePerPlaneByte + kCodecAllowance;
    const std::optional<uint64_t> peak =
        decoder.peakBytes ? decoder.peakBytes(encoded.data(), encoded.size()) : std::nullopt;
    // A decoder that can't tell its peak skips this test; the pixel limit below still applies.
    if (peak && *peak > maxDecode) {
        return {false, texture.key + ": decode failed: " +
                           format("the picture would take %llu bytes to decode, more than it may "
                                  "(%llu)",
                                  (unsigned long long)*peak, (unsigned long long)maxDecode)};
    }
    // Rounded up, so that a plane ending inside a pixel still counts that pixel.
    const uint64_t planePixels = (plane.size() + kPixelBytes - 1) / kPixelBytes;
    Image image;
    if (!decoder(encoded.data(), encoded.size(), image, &problem,
                 std::min(planePixels, kMaxImagePixels))) {
        return {false, texture.key + ": decode failed: " + problem};
    }
    return compare(texture, image, plane);
}

std::vector<Outcome> checkFixture(const ImageDecoder& decoder, const std::string& folder) {
    // A missing decoder counts as a failure, not as nothing to check.
    if (!decoder) return {{false, "no image decoder on this platform"}};
    std::string text, problem;
    std::vector<uint8_t> bundle;
    if (!readFile(folder + "/fixture.json", text) ||
        !readFile(folder + "/scene.sog", bundle, kMaxSogBundleBytes)) {
        return {{false, "cannot read fixture.json and scene.sog in " + folder}};
    }
    JsonValue fixture;
    // `problem` has text only if parsing failed; valid JSON without a "textures" object gives the
    // bare message below.
    const JsonValue* textures =
        parseJson(text, fixture, &problem) ? fixture.find("textures") : nullptr;
    if (!textures || textures->type != JsonValue::Object) {
        return {{false, "bad fixture.json: " + problem}};
    }
    ZipArchive archive;
    if (!archive.open(bundle, &problem)) return {{false, "scene.sog: " + problem}};

    std::vector<Outcome> outcomes;
    for (const JsonMember& texture : textures->members) {
        outcomes.push_back(checkTexture(texture, archive, decoder, folder));
    }
    return outcomes;
}

} // namespace

bool runSogFixtureCheck(const ImageDecoder& decoder, const std::string& fixtureFolder,
                        std::string* report) {
    // Even running out of memory is only a line of the report: the scene loads in any case.
    std::vector<Outcome> outcomes;
    std::string problem;
    if (!runGuarded([&] { outcomes = checkFixture(decoder, fixtureFolder); }, &problem)) {
        // An exception discards the lines gathered so far, and this single failure stands for the
        // whole fixture.
        outcomes = {{false, problem}};
    }
    bool passed = true;
    for (const Outcome& outcome : outcomes) {
        // No early exit: later lines still belong in the report after a failure.
        passed &= outcome.passed;
        if (report) *report += outcome.line + "\n";
    }
    return passed;
}

} // namespace mrd

namespace quest {

void runWebpSelfTest(const mrd::ImageDecoder& decoder, const std::string& folder) {
    const auto verdict = [](bool passed) { return passed ? "PASS" : "FAIL"; };
    std::string report;
    bool allPassed = true;
    for (const std::string name : {"sog-v2", "sog-v3"}) {
        const std::string fixture = folder + "/" + name;
        // A fixture that isn't installed is skipped and doesn't count as failed.
        if (!mrd::fileSize(fixture + "/fixture.json")) continue;
        std::string details;
        const bool passed = mrd::runSogFixtureCheck(decoder, fixture, &details);
        report += name + ": " + verdict(passed) + "\n" + details;
        allPassed &= passed;
    }
    // Each fixture found adds at least its verdict line, so an empty report means that neither was
    // there.
    if (report.empty()) return;
    mrd::logInfo("WebP decoder self-test: %s\n%s", verdict(allPassed), report.c_str());
    mrd::writeFile(folder + "/report.txt", report);
}

} // namespace quest
