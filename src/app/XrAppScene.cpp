/*
 * Puts scenes on the renderer, one at a time, whatever their source. uploadScene drops the old
 * scene, hands over the splats and sets up what belongs to the new one; showScene then switches
 * the screen to it. Two polls lead into this path, one for the local file and one for scenes from
 * the feed, and a failed upload leaves no scene at all. For scenes with a LOD tree, updateLodList
 * keeps choosing which splats are drawn as the eye moves.
 */
#include "app/XrApp.h"

#include <algorithm>
#include <utility>

#include "base/Job.h"
#include "base/Log.h"

namespace quest {
namespace {

constexpr double kLodUpdateSeconds = 0.5;

// Of two limits for which 0 means none.
uint32_t tighterLimit(uint32_t a, uint32_t b) {
    // For 0 and 500 the larger is the one real limit, 500; for 300 and 500 it is 300; for 0 and 0
    // it stays 0, no limit.
    return a != 0 && b != 0 ? std::min(a, b) : std::max(a, b);
}

} // namespace

// The old scene is gone whatever the outcome.
bool XrApp::uploadScene(const mrd::SplatSet& splats, const mrd::Mat4& model, SceneSource source,
                        std::string* error) {
    dropScene();
    bool uploaded = false;
    // uploaded stays false if the call is cut short, so that counts as a failed upload.
    mrd::runGuarded([&] { uploaded = renderers_.scene->setScene(splats, model, error); }, error);
    if (!uploaded) return false;

    scene_.source = source;
    applySplatCap();
    if (!config_.bench) setupNavigation(splats, model);
    // Makes sampleFrameTiming skip an interval, which keeps the time spent uploading out of its
    // figures.
    timing_.restart = true;
    return true;
}

void XrApp::dropScene() {
    // Has to come before scene_ is reset, since the user being stopped is part of it.
    scene_.user.stopFollowing("the scene changed");
    closePopup("a new scene");
    scene_ = {};
    lod_ = {};
}

void XrApp::showScene() {
    scene_.shown = true;
    scene_.changeTime = mrd::Clock::now();
    setScreen(Screen::InScene);
    hideMenu();
}

void XrApp::pollLocalScene() {
    std::unique_ptr<LocalScene> scene = start_.loader.take();
    if (!scene) return;
    if (!renderers_.scene) {
        mrd::logWarning("Scene loaded (%u splats) but there is no renderer to show it",
                        scene->splats.count);
        return;
    }
    mrd::logInfo("Scene ready: %u splats", scene->splats.count);
    // Kept after the upload, so that the local scene can be put back later without being loaded
    // again.
    start_.loaded = std::move(scene);
    // A user who has gone on to something else meanwhile finds it on the menu.
    if (std::exchange(start_.showWhenLoaded, false) && ui_.screen == Screen::Home &&
        !scene_.shown) {
        uploadLocalScene();
    }
}

void XrApp::uploadLocalScene() {
    if (!start_.loaded) return;
    // A local scene still on the renderer skips the upload and is just shown.
    if (scene_.source != SceneSource::LocalFile) {
        const LocalScene& scene = *start_.loaded;
        const auto start = mrd::Clock::now();
        if (std::string error;
            !uploadScene(scene.splats, scene.model, SceneSource::LocalFile, &error)) {
            mrd::logError("Scene upload failed: %s", error.c_str());
            return;
        }
        mrd::logInfo("Scene uploaded: %u splats in %.0f ms", scene.splats.count,
                     mrd::millisecondsSince(start));
    }
    showScene();
}

void XrApp::pollLookfarScene() {
    if (!feed_ || ui_.screen != Screen::OpeningScene) return;
    const LookfarFeed::SceneStatus status = feed_->sceneStatus();
    switch (status.state) {
        case LookfarFeed::SceneState::Failed:
            ui_.notice = status.error;
            setScreen(Screen::SceneCard);
            break;
        case LookfarFeed::SceneState::Cancelled: setScreen(Screen::SceneCard); break;
        case LookfarFeed::SceneState::Ready:
            // The start place is reckoned from the head, which takes a display time to locate.
            if (frame_.displayTime == 0) break;
            // Without a display time the scene is left with the feed for a later poll. Once taken,
            // it ends with this if, before the memory is given back.
            if (const auto scene = feed_->takeScene()) openLookfarScene(*scene);
            // The files' arrays are gone now, and the scene before has been handed to the GPU's
            // retirement.
            if (host_.returnFreeMemory) host_.returnFreeMemory();
            break;
        default: break;
    }
}

void XrApp::openLookfarScene(mrd::FetchedScene& scene) {
    const std::optional<mrd::Pose> head = locateHead(frame_.displayTime);
    const auto start = mrd::Clock::now();
    // Changes the scene itself, so it has to run before the upload.
    if (config_.sort == mrd::SortMode::Cpu) mrd::applyLodBudget(scene, config_.budget);
    if (std::string error; !uploadScene(scene.splats, scene.model, SceneSource::Gallery, &error)) {
        mrd::logError("Lookfar scene upload failed: %s", error.c_str());
        ui_.notice = "It didn't fit on the headset: " + error;
        setScreen(Screen::SceneCard);
        return;
    }
    // Everything from here on has to follow the upload, because that resets scene_ and lod_.
    useLodTree(std::move(scene.lod), scene.model, config_.budget);
    mrd::logInfo("Lookfar scene uploaded: %u splats in %.0f ms", scene.splats.count,
                 mrd::millisecondsSince(start));
    home_.portalTravel = false;
    readSceneDocument(scene);
    loadSceneSounds();
    loadBackgroundTrack();
    // Nothing else needs these splats any more, so even a large scene gets its surface.
    if (scene.splats.count > SurfaceState::kMaxCopiedSplats) {
        // The arrays are moved away, so nothing below may read them.
        startSurfaceBuild(std::move(scene.splats.positions), std::move(scene.splats.colours),
                          scene.model);
    }
    placeAtStart(scene, head);
    showScene();
}

void XrApp::placeAtStart(const mrd::FetchedScene& scene, const std::optional<mrd::Pose>& head) {
    if (!head) return;
    scene_.user.arrive(scene_.description,
                       scene.hasStart ? std::optional(scene.start) : std::nullopt, *head);
}

void XrApp::useLodTree(mrd::LodTree tree, const mrd::Mat4& model, uint32_t budget) {
    lod_ = {.tree = std::move(tree), .model = model, .budget = budget};
    // uploadScene has applied the cap once, but before the tree was in place.
    applySplatCap();
}

void XrApp::updateLodList(mrd::Vec3 eye) {
    if (!lod_.rebuild && mrd::secondsSince(lod_.lastUpdate) < kLodUpdateSeconds) return;
    // The leaves lie in the scene's own space, so the eye is brought there from the world.
    mrd::inverseTransformPoint(lod_.model, eye, eye);
    const uint32_t budget = tighterLimit(quality_.splatCap, lod_.budget);
    mrd::LodChoice choice = mrd::chooseLeafLevels(lod_.tree.leaves, eye, {.budget = budget});
    lod_.lastUpdate = mrd::Clock::now();
    // Unchanged levels need no new draw list; a rebuild makes one regardless.
    if (!lod_.rebuild && choice.levels == lod_.choice) return;

    mrd::selectLod(lod_.tree, eye, budget, lod_.indices);
    const bool accepted = renderers_.scene->setDrawList(lod_.indices);
    if (lod_.rebuild || !accepted) {
        mrd::logInfo("LOD list: %zu splats within %u, from %zu leaves, in %.1f ms%s",
                     lod_.indices.size(), budget, lod_.tree.leaves.size(),
                     mrd::millisecondsSince(lod_.lastUpdate), accepted ? "" : " (refused)");
    }
    lod_.choice = std::move(choice.levels);
    lod_.rebuild = false;
}

uint32_t XrApp::sceneSplats() const {
    return renderers_.scene ? renderers_.scene->stats().sceneSplats : 0;
}

} // namespace quest
