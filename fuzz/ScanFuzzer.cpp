/*
 * Takes each input both as a project's text, whose title is replaced and read back, and as a scan
 * frame, whose depth is added to a voxel grid.
 */
#include "Fuzzer.h"
#include "base/Text.h"
#include "scans/JsonScanner.h"
#include "scans/ScanEdit.h"
#include "scans/VoxelGrid.h"

namespace mrd::fuzz {
namespace {

// Larger frames are skipped, which bounds the work for one input.
constexpr size_t kMaxFusedSamples = 256;

void asProject(std::string text) {
    // Escapes never make malformed text of their own.
    const std::string title = scan::readJsonString(text, "title");
    // Nothing is asked of the title when the text itself was malformed.
    assert(text != validUtf8(text) || title == validUtf8(title));
    scan::readJsonNumber(text, "created");

    const std::string before = text;
    if (!scan::setProjectTitle(text, "A \"room\"", nullptr)) {
        // A refused edit must leave the text as it was.
        assert(text == before);
        return;
    }
    assert(scan::readJsonString(text, "title") == "A \"room\"");
    // Only an object can be retitled, so this also says that it still is one.
    std::string again = text;
    // Setting the same title again must change no byte.
    assert(scan::setProjectTitle(again, "A \"room\"", nullptr) && again == text);
}

void asFrame(const std::string& text) {
    scan::ScanFrame frame;
    if (!scan::parseFrame(text, "1-normal", frame) || frame.depthSamples() > kMaxFusedSamples)
        return;
    const Image photo{3, 2, LargeArray<uint8_t>(3 * 2 * 4)};
    scan::VoxelGrid grid(0.02);
    grid.addDepthFrame(frame, std::vector<float>(frame.depthSamples(), 1), &photo, 0.1, 5);
    // A depth sample may fill at most one voxel; several may share one.
    assert(grid.count() <= frame.depthSamples());
}

} // namespace

std::vector<std::string> seeds() {
    return {R"({"a":{"title":[1,"}"]}, "title" : "K\u00fcche \ud83d\ude00", "created":"17e8"})",
            R"({"title":{"x":[null]},"b":true})",
            R"({"cameraToWorld":[1,0,0,0,0,1,0,1.5,0,0,1,0,0,0,0,1],"intrinsics":[9,9,4,3],)"
            R"("width":"8","height":6,"depthSize":[4,3]})"};
}

void run(std::string_view input) {
    // Each gets its own copy, since retitling edits the text in place.
    asProject(std::string(input));
    asFrame(std::string(input));
}

} // namespace mrd::fuzz
