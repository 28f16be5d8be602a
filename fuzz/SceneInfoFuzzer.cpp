// The scene document as the download reads it, and what is done with the address that it gives.

#include <algorithm>

#include "Fuzzer.h"
#include "base/Files.h"
#include "gallery/AssetUrl.h"
#include "gallery/SceneInfo.h"
#include "gallery/SceneLink.h"

namespace mrd::fuzz {
namespace {

std::string_view authorityOf(std::string_view url) {
    return url.substr(0, url.find_first_of("/?#", std::string_view("https://").size()));
}

void checkAddress(const std::string& url) {
    if (url.starts_with("https://") && authorityOf(url) != "https://") {
        // Glued straight to a host, "@other/name" would turn that host into user info and "other"
        // into the host. The resolved address has to keep the authority of its base.
        assert(authorityOf(resolveUrl(url, "@other/name")) == authorityOf(url));
    }
    const std::string file = safeFileName(url);
    assert(file.empty() || isPlainFileName(file));
    assert(!accessToken(withoutTokens(url)));
    const std::string id = parseSceneLink(url);
    assert(id.empty() || isSceneId(id));
}

} // namespace

std::vector<std::string> seeds() {
    return {R"({"data":{"lodMetaUrl":"https://h/o/a%2Flod-meta.json?md_access=t&v=1","scale":2,
                "splatPosition":[1,2,3],"rotation":{"x":1},"invertYScale":true,
                "waypoints":[{"position":{"z":3}}]},"meta":{"name":"n"}})",
            R"({"sceneTitle":"t","loadedModelUrl":"https://h?x.spz","compressedPlyUrl":"c.ply",
                "splatScale":1e30,"orbitCameraSettings":{"cameraPosition":[0,1,0]}})",
            R"({"sogUrl":"https://lookfar.example/scene/0123456789?id=%41"})"};
}

void run(std::string_view input) {
    SceneInfo info;
    if (!parseSceneInfo(input, info)) return;
    // Kind and address go together: neither may be set without the other.
    assert((info.kind == SceneKind::None) == info.url.empty());
    // Only NaN is ruled out here, so an infinite element passes, while the start must be finite.
    assert(std::ranges::none_of(info.model.m, [](float element) { return std::isnan(element); }));
    assert(isFinite(info.start.value_or(Vec3{})));
    checkAddress(info.url);
}

} // namespace mrd::fuzz
