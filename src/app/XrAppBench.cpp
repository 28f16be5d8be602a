/*
 * Measures how fast scenes are drawn at a list of splat counts and writes the results to
 * bench.json. stepBench drives a state machine: a scene is fetched, uploaded at one count, left to
 * settle and measured, then uploaded at the next count until the list ends. Progress lives in
 * bench_, where finished steps and failures collect as JSON text. A failure gives up the scene's
 * remaining counts. The report is rewritten after each step or failure, so a run that is cut short
 * still leaves its results with "done" false.
 */
#include "app/XrApp.h"

#include <algorithm>
#include <fstream>

#include "base/Files.h"
#include "base/Log.h"
#include "gallery/SceneLink.h"
#include "measure/JsonText.h"

namespace quest {
namespace {

constexpr size_t kMaxTitleBytes = 80;
constexpr size_t kMaxDetailBytes = 200;
constexpr double kGpuClockReadMs = 50;

// In MHz; 0 where the system doesn't publish it, as on a PC.
double readGpuClock() {
    // Stays 0 if the file can't be opened or read. A reading of 500000000 Hz comes out as 500 MHz.
    uint64_t hz = 0;
    std::ifstream("/sys/class/kgsl/kgsl-3d0/gpuclk") >> hz;
    return double(hz) / 1e6;
}

std::string fovJson(const XrFovf& fov) {
    std::string angles;
    // The order is left, right, up, down, in degrees. Left and down are usually negative: -0.7854
    // rad becomes -45.00.
    for (const float angle : {fov.angleLeft, fov.angleRight, fov.angleUp, fov.angleDown}) {
        appendElement(angles, formatFixed(mrd::toDegrees(angle), 2));
    }
    return "[" + angles + "]";
}

} // namespace

void XrApp::stepBench() {
    // Time in the current phase. Downloading has no time limit here; it ends when the feed reports
    // a result.
    const double elapsed = mrd::secondsSince(bench_.phaseStart);
    switch (bench_.phase) {
        case BenchPhase::NextScene: benchNextScene(); break;
        case BenchPhase::Downloading: benchPollDownload(); break;
        case BenchPhase::Settling:
            if (elapsed < config_.benchSettle) break;
            // Emptied just as measuring starts, so that nothing from the settling time gets into
            // the averages.
            bench_.stats = {};
            // Puts the last read back at the clock's epoch, so the first measured frame reads the
            // GPU clock without waiting for the interval.
            bench_.lastClockRead = {};
            bench_.enter(BenchPhase::Measuring);
            break;
        case BenchPhase::Measuring:
            if (elapsed >= config_.benchSeconds) benchRecordStep();
            break;
        default: break;
    }
}

void XrApp::benchNextScene() {
    const bool able = feed_ && renderers_.scene;
    if (!able) benchFailStep("no Lookfar feed or renderer");
    // Running out of scenes is the normal end. Without a feed or a renderer no scene could work,
    // so one failure is noted and the whole run ends.
    if (!able || bench_.sceneIndex >= config_.benchScenes.size()) {
        benchFinish();
        return;
    }

    const std::string entry = benchEntry();
    const std::string id = mrd::parseSceneLink(entry);
    if (id.empty()) {
        benchFailStep("isn't a Lookfar link or a scene id");
        return;
    }
    mrd::logInfo("Bench: fetching %s (scene %zu of %zu)", entry.c_str(), bench_.sceneIndex + 1,
                 config_.benchScenes.size());
    feed_->requestScene(id, entry);
    bench_.enter(BenchPhase::Downloading);
}

void XrApp::benchPollDownload() {
    using enum LookfarFeed::SceneState;
    const LookfarFeed::SceneStatus status = feed_->sceneStatus();
    if (status.state == Failed || status.state == Cancelled)
        benchFailStep("didn't download: " + status.error);
    // `status` is a copy taken before the failure was handled, so a failed or cancelled download
    // also returns here and doesn't go on to takeScene.
    if (status.state != Ready) return;

    bench_.scene = feed_->takeScene();
    if (!bench_.scene) {
        benchFailStep("downloaded, but nothing loaded");
        return;
    }
    // In this mode a scene with levels of detail is reduced to the budget once, before the first
    // count is tried.
    if (config_.sort == mrd::SortMode::Cpu && !bench_.scene->lod.leaves.empty()) {
        mrd::applyLodBudget(*bench_.scene, config_.budget);
        bench_.scene->splats.spreadOrder();
    }
    bench_.stepIndex = 0;
    // 0 means that nothing has been uploaded yet, which keeps benchUploadStep from skipping the
    // first count.
    bench_.splats = 0;
    benchUploadStep();
}

void XrApp::benchUploadStep() {
    const mrd::FetchedScene& scene = *bench_.scene;
    const std::vector<int32_t>& counts = config_.benchSplats;
    const auto shownAt = [&](size_t step) {
        return std::min(scene.splats.count, uint32_t(counts[step]));
    };
    // Skips counts that would repeat the last measurement because the scene has no more splats.
    // With 400,000 splats and counts of 300,000, 500,000 and 1,000,000, the steps show 300,000 and
    // 400,000; the third would show 400,000 again, so the index moves to 3 and the scene is done.
    while (bench_.stepIndex < counts.size() && bench_.splats != 0 &&
           shownAt(bench_.stepIndex) == bench_.splats) {
        ++bench_.stepIndex;
    }
    if (bench_.stepIndex == counts.size()) {
        bench_.leaveScene();
        return;
    }
    bench_.splats = shownAt(bench_.stepIndex);
    const std::optional<mrd::Pose> head = locateHead(frame_.displayTime);

    // A scene with levels of detail is uploaded whole, and its draw list keeps to the count.
    std::optional<mrd::SplatSet> cut;
    if (scene.lod.leaves.empty() && bench_.splats < scene.splats.count) {
        // Cuts a copy, since later and larger counts need the fetched scene whole.
        cut.emplace(scene.splats).truncate(bench_.splats);
    }
    const mrd::SplatSet& splats = cut ? *cut : scene.splats;
    // Taken after the cut, so the time for copying and truncating isn't part of uploadMs.
    const auto start = mrd::Clock::now();
    if (std::string error; !uploadScene(splats, scene.model, SceneSource::Gallery, &error)) {
        benchFailStep(mrd::format("didn't upload %u splats: %s", splats.count, error.c_str()));
        return;
    }
    bench_.uploadMs = mrd::millisecondsSince(start);

    useLodTree(scene.lod, scene.model, uint32_t(counts[bench_.stepIndex]));
    placeAtStart(scene, head);
    showScene();
    mrd::logInfo("Bench: %s at %u splats (fetched %u), uploaded in %.0f ms", benchEntry().c_str(),
                 bench_.splats, scene.splats.count, bench_.uploadMs);
    bench_.enter(BenchPhase::Settling);
}

void XrApp::benchRecordStep() {
    const BenchStats& stats = bench_.stats;
    // Nobody wore the headset, or the runtime tells no refresh rate.
    if (stats.frames() == 0) {
        benchFailStep(mrd::format("no frame was measured at %u splats", bench_.splats));
        return;
    }
    // Has to come before benchUploadStep, which overwrites the splat count and upload time that
    // this entry reports and may let go of the scene.
    appendElement(bench_.steps, benchStepJson());
    mrd::logInfo("Bench: %s at %u splats: %.2f fps, %.2f%% slots missed, GPU %.2f ms at %.0f MHz",
                 benchEntry().c_str(), bench_.splats, stats.fps(), stats.missedFraction() * 100,
                 stats.meanGpuMs(), stats.meanGpuClock());
    ++bench_.stepIndex;
    benchUploadStep();
    // Uses only the collected text, so it works whether or not the scene is still there.
    writeBench(false);
}

void XrApp::benchFailStep(const std::string& error) {
    // Read before leaveScene, so the failure goes under the entry it belongs to.
    const std::string entry = benchEntry();
    mrd::logError("Bench: %s %s", entry.c_str(), error.c_str());
    appendElement(
        bench_.failures,
        JsonObject().add("scene", jsonQuote(entry)).add("error", jsonQuote(error)).text());
    bench_.leaveScene();
    writeBench(false);
}

void XrApp::benchFinish() {
    // stepBench does nothing in this phase, so the report is finished once.
    bench_.enter(BenchPhase::Done);
    // The report is written even when no step was measured, so that the failures can be read; only
    // the log line differs.
    const char* outcome = writeBench(true) ? "bench.json written" : "bench.json wasn't written";
    mrd::logInfo("Bench done: %s", bench_.steps.empty() ? "no steps measured" : outcome);
}

void XrApp::benchSampleFrame(double intervalMs) {
    bench_.stats.addFrame(intervalMs, timing_.refreshHz, timing_.profile.lastWorkMs());
    // Every frame is counted, but the clock file is read at most once per interval. At 72 Hz a
    // frame lasts about 13.9 ms, so the clock is read on every fourth frame, after about 55.6 ms.
    if (mrd::millisecondsSince(bench_.lastClockRead) < kGpuClockReadMs) return;
    bench_.lastClockRead = mrd::Clock::now();
    bench_.stats.addGpuClock(readGpuClock());
}

void XrApp::benchTurn(XrTime time, float dt) {
    // Turns while settling too, so the view is already moving when measuring starts.
    if (bench_.phase != BenchPhase::Settling && bench_.phase != BenchPhase::Measuring) return;
    if (const std::optional<mrd::Pose> head = locateHead(time)) {
        // Scaled by the frame time, so the speed doesn't depend on the frame rate: 30 degrees per
        // second over 0.02 s gives 0.6 degrees.
        scene_.user.turn(mrd::toRadians(config_.benchSpin) * dt, *head);
    }
}

std::string XrApp::benchEntry() const {
    // Empty once the list is used up, so callers needn't check the index.
    return bench_.sceneIndex < config_.benchScenes.size() ? config_.benchScenes[bench_.sceneIndex]
                                                          : "";
}

std::string XrApp::benchStepJson() const {
    // Call only while a scene is held. The renderer read below is there too, as benchNextScene
    // fetches nothing without one.
    const mrd::FetchedScene& scene = *bench_.scene;
    return JsonObject()
        .add("scene", jsonQuote(benchEntry()))
        .add("title", jsonQuote(mrd::utf8Prefix(scene.title, kMaxTitleBytes)))
        .add("detail", jsonQuote(mrd::utf8Prefix(scene.detail, kMaxDetailBytes)))
        .add("sourceSplats", std::to_string(scene.totalSplats))
        .add("fetchedSplats", std::to_string(scene.splats.count))
        .add("splats", std::to_string(bench_.splats))
        .add("drawnSplats", std::to_string(renderers_.scene->stats().drawnSplats))
        .add("uploadMs", formatFixed(bench_.uploadMs, 0))
        .add("qualityLevel", std::to_string(quality_.governor.level()))
        .add("foveationLevel", std::to_string(quality_.foveationLevel))
        .add("viewportScale", formatFixed(quality_.viewportScale, 2))
        .add("fovDegrees",
             "[" + fovJson(bench_.eyeFovs[0]) + "," + fovJson(bench_.eyeFovs[1]) + "]")
        .add("stats", bench_.stats.toJson())
        .text();
}

bool XrApp::writeBench(bool done) {
    JsonObject report;
    report.add("done", formatBool(done))
        .add("refreshHz", formatFixed(timing_.refreshHz, 0))
        .add("eye", mrd::format("[%u,%u]", eyes_.width, eyes_.height))
        .add("renderScale", formatFixed(config_.renderScale, 3))
        .add("sort", jsonQuote(sortModeName(config_.sort)))
        .add("foveation", std::to_string(config_.foveation))
        .add("densityMap", formatBool(eyes_.densityMaps))
        .add("adaptive", formatBool(config_.adaptive))
        .add("cpuLevel", std::to_string(int(config_.cpuLevel)))
        .add("gpuLevel", std::to_string(int(config_.gpuLevel)))
        .add("budget", std::to_string(config_.budget))
        .add("settleSeconds", formatFixed(config_.benchSettle, 1))
        .add("seconds", formatFixed(config_.benchSeconds, 1))
        .add("spinDegreesPerSecond", formatFixed(config_.benchSpin, 1))
        .add("gpuTimestamps", formatBool(bool(ring_.timestamps)))
        .add("steps", "[" + bench_.steps + "]")
        .add("failures", "[" + bench_.failures + "]")
        .add("quality", qualityJson());

    const std::string path = dataPath("bench.json");
    mrd::ReplaceFailure failure;
    if (mrd::replaceFile(path, report.text() + "\n", &failure)) return true;
    // If the temporary file couldn't be created, the log names that file, since its path is the
    // one to look at.
    if (failure.step == mrd::ReplaceFailure::Create) {
        mrd::logError("Bench: can't write %s", failure.temporary.c_str());
    } else {
        mrd::logError("Bench: %s wasn't written", path.c_str());
    }
    return false;
}

} // namespace quest
