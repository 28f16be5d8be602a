#include "gallery/SceneDownload.h"

#include <filesystem>
#include <map>

#include "base/Files.h"
#include "base/Log.h"
#include "base/Text.h"
#include "gallery/AssetUrl.h"
#include "gallery/CachedScene.h"
#include "gallery/Downloader.h"
#include "gallery/LodPlan.h"
#include "splat/Bytes.h"
#include "splat/Image.h"
#include "splat/Json.h"
#include "splat/Sog.h"

namespace mrd {
namespace {

constexpr char kDownloading[] = "Downloading the scene";
constexpr Downloader::Stage kSingleFile{kDownloading, 0, 1};
constexpr Downloader::Stage kLodMeta{"Reading the scene's levels of detail", 0, 0.02f};
constexpr Downloader::Stage kChunkMetas{kDownloading, 0.02f, 0.08f};
constexpr Downloader::Stage kTextures{kDownloading, 0.1f, 0.9f};

constexpr char kChunkMetaName[] = "/meta.json";

/// A chunk's "meta.json" is held in memory until it is read, and real ones take some 15 KB.
constexpr uint64_t kMaxChunkMetaBytes = 1 << 20;

/// All of a scene's chunk descriptions together, since lod-meta.json may list any number.
constexpr uint64_t kMaxChunkMetasBytes = 32 << 20;

constexpr char kChunkMetasTooLarge[] =
    "This scene's chunks are described in more bytes than any scene needs.";
constexpr char kTooManyChunks[] = "This scene is split into more chunks than any scene needs.";
constexpr char kSogTooLarge[] = "This scene's SOG file is larger than the viewer can read.";
constexpr char kPictureTooLarge[] = "A picture of this scene is larger than the viewer can read.";
constexpr char kCantSaveChunk[] = "can't save the scene (storage full?)";

/// Far beyond any real chunk, which has seven.
constexpr size_t kMaxTexturesPerChunk = 256;

/// The textures of all chunks are listed before the first is fetched, and the chunks choose how
/// long their addresses are.
constexpr size_t kMaxTextureListBytes = 64 << 20;

struct Texture {
    std::string url;
    std::string path; ///< empty when the chunk has named the same file before
};

struct TextureList {
    std::vector<Texture> textures;
    size_t bytes = 0;

    /// False once the list has grown too large.
    bool add(Texture texture) {
        bytes += sizeof texture + texture.url.size() + texture.path.size();
        textures.push_back(std::move(texture));
        return bytes <= kMaxTextureListBytes;
    }
};

bool makeEmptyFolder(const FetchOptions& options, std::string* error) {
    const std::string& folder = options.folder;
    if (folder.empty()) return fail(error, "no folder to download into");
    // What stays would be overwritten, or not named by the new "scene.txt"; but it takes room.
    if (const std::error_code failure = options.removeTree(folder)) {
        logWarning("Download: can't empty %s: %s", printable(folder).c_str(),
                   failure.message().c_str());
    }
    std::error_code status;
    std::filesystem::create_directories(toPath(folder), status);
    return !status || fail(error, "can't make " + folder + ": " + status.message());
}

bool downloadSingleFile(Downloader& downloader, const SceneInfo& info, const std::string& folder,
                        CachedScene& scene, std::string* error) {
    const std::string name = "scene." + std::string(sceneKindName(info.kind));
    scene.files.push_back({.path = name});
    downloader.setStage(kSingleFile);
    // Its reader refuses a larger bundle, so it needn't take room on the drive first.
    const FileBound bound = info.kind == SceneKind::Sog
                                ? FileBound{.bytes = kMaxSogBundleBytes, .refusal = kSogTooLarge}
                                : FileBound{};
    HttpResponse response;
    return downloader.fetch(info.url, folder + "/" + name, response, error, bound);
}

// False when a name has no safe form, shares it with another file's on any file system, or is more
// than the list can take.
bool listTextures(const JsonValue& meta, const std::string& metaUrl, const std::string& folder,
                  TextureList& list) {
    std::map<std::string, std::string_view> nameByFile;
    size_t listed = 0;
    for (const char* attribute : {"means", "scales", "quats", "sh0", "shN"}) {
        for (const JsonValue& item : jsonItems(jsonMember(meta.find(attribute), "files"))) {
            if (item.type != JsonValue::String) continue;
            const std::string& name = item.stringValue;
            const std::string file = safeFileName(name);
            const auto [owner, isNew] = nameByFile.try_emplace(toLower(file), name);
            if (file.empty() || owner->second != name || ++listed > kMaxTexturesPerChunk ||
                !list.add({resolveUrl(metaUrl, name), isNew ? folder + "/" + file : ""})) {
                return false;
            }
        }
    }
    return true;
}

// `metaBytes` counts what the chunks' descriptions have taken so far.
bool downloadChunkMeta(Downloader& downloader, const std::string& url, const std::string& folder,
                       TextureList& list, uint64_t& metaBytes, std::string* error) {
    HttpResponse response;
    const FileBound bound{.bytes = std::min(kMaxChunkMetaBytes, kMaxChunkMetasBytes - metaBytes),
                          .refusal = kChunkMetasTooLarge};
    if (!downloader.fetch(url, {}, response, error, bound)) return false;
    metaBytes += response.body.size();
    JsonValue meta;
    if (std::string why; !parseJson(response.text(), meta, &why)) {
        return fail(error, "chunk meta.json: " + why);
    }
    quest::makeDirectories(folder); // a failure shows as the file's
    return downloader.save(folder + kChunkMetaName, response.body, kCantSaveChunk, error) &&
           (listTextures(meta, url, folder, list) ||
            fail(error, "chunk meta.json names an unusable file"));
}

bool downloadTextures(Downloader& downloader, const std::vector<Texture>& textures,
                      std::string* error) {
    // The loader reads no larger picture, so it needn't take room on the drive first.
    const FileBound bound{.bytes = kMaxPictureFileBytes, .refusal = kPictureTooLarge};
    HttpResponse response;
    for (size_t i = 0; i < textures.size(); ++i) {
        if (textures[i].path.empty()) continue;
        downloader.setStage(kTextures, i, textures.size());
        if (!downloader.fetch(textures[i].url, textures[i].path, response, error, bound)) {
            return false;
        }
    }
    return true;
}

bool downloadLevels(Downloader& downloader, const SceneInfo& info, const FetchOptions& options,
                    CachedScene& scene, std::string* error) {
    HttpResponse lodMeta;
    LodPlan plan;
    downloader.setStage(kLodMeta);
    if (!downloader.fetch(info.url, {}, lodMeta, error) ||
        !planLodDownload(lodMeta.text(), info, options.budget, plan, error)) {
        return false;
    }
    if (plan.chunks.size() > kMaxLodChunks) return fail(error, kTooManyChunks);
    scene.model = plan.model;
    scene.leaves = std::move(plan.leaves);
    scene.detail = std::move(plan.detail);

    TextureList list;
    uint64_t metaBytes = 0;
    for (LodPlan::Chunk& chunk : plan.chunks) {
        const std::string folder = chunkFolder(chunk.file);
        downloader.setStage(kChunkMetas, scene.files.size(), plan.chunks.size());
        if (!downloadChunkMeta(downloader, resolveUrl(info.url, chunk.name),
                               options.folder + "/" + folder, list, metaBytes, error)) {
            return false;
        }
        scene.files.push_back({folder + kChunkMetaName, std::move(chunk.ranges)});
    }
    return downloadTextures(downloader, list.textures, error);
}

} // namespace

bool downloadScene(Http& http, const SceneInfo& info, const FetchOptions& options,
                   const DownloadProgress& progress, std::string* error) {
    if (info.kind == SceneKind::None) {
        return fail(error, "the headset can't read this scene's splats yet (" + info.reason + ")");
    }
    if (!makeEmptyFolder(options, error)) return false;

    Downloader downloader(http, options, progress);
    CachedScene scene{
        .kind = info.kind, .title = info.title, .model = info.model, .start = info.start};
    const bool downloaded =
        info.kind == SceneKind::Lod
            ? downloadLevels(downloader, info, options, scene, error)
            : downloadSingleFile(downloader, info, options.folder, scene, error);
    if (downloaded) {
        if (progress) progress("Downloaded", 1);
        if (downloader.save(sceneTxtPath(options.folder), asBytes(formatSceneTxt(scene)),
                            "can't save scene.txt", error)) {
            return true;
        }
    }
    // What arrived of a broken or hostile download may be most of the drive.
    emptyDownloadFolder(options);
    return false;
}

void emptyDownloadFolder(const FetchOptions& options) {
    makeEmptyFolder(options, nullptr);
}

} // namespace mrd
