/*
 * Runs tables of input and expected text through the functions that find a scene's id in pasted
 * text, resolve asset addresses, name files and strip tokens from messages. For ids and file names
 * an empty result means that the input was refused. The calls share no state, so the order of
 * cases doesn't matter.
 */
#include <gtest/gtest.h>

#include <utility>

#include "base/BuildInfo.h"
#include "gallery/AssetUrl.h"
#include "gallery/SceneLink.h"

namespace mrd {
namespace {

using Case = std::pair<std::string, std::string>;

TEST(SceneLink, FindsTheIdOnlyOnTheGallerysDomain) {
    const std::string id = "scene-0001", origin = kGalleryOrigin, domain = kGalleryDomain;
    const std::string host = origin.substr(origin.rfind('/') + 1);
    // The 10 characters of scene-0001 pass and the 9 of scene-001 don't; 250 pass and 251 don't.
    // The query beats the path, sceneId beats id, and a value too short for an id is passed over.
    const Case cases[] = {
        {" \v" + id + "\r\n", id},
        {"scene-001", ""},
        {"scene 0001", ""},
        {std::string(250, 'a'), std::string(250, 'a')},
        {std::string(251, 'a'), ""},
        {origin + "/?id=other-scene&sceneId=" + id, id},
        {origin + "/scene/other-scene?sceneId=short&id=scene%2D0001#top", id},
        {origin + "?scene=scene+0001", ""},
        {origin + "?SCENE=" + id, ""},
        {origin + "/#/view?scene=" + id, id},
        {origin + "/#/scene/" + id, ""},
        {origin + "/api/v2-html/" + id + "/", id},
        {origin + "/share//" + id + "?x=1", id},
        {origin + "/scene/short/" + id, ""},
        {origin + "/scene/..%2F..%2Fsecret", ""},
        {origin, ""},
        {host + "/scene/" + id, id},
        {"x://user:word@WWW." + domain + ":8443/scene/" + id, id},
        {"https://" + domain + "/scene/" + id, id},
        {"https://not" + domain + "/scene/" + id, ""},
        {"https://" + domain + "@evil.example/scene/" + id, ""},
        {host + ".evil.example/scene/" + id, ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseSceneLink(text), expected) << text;
    }
    // Hex digits count in either case, a plus stays a plus, and a malformed or cut escape is kept
    // as it stands.
    EXPECT_EQ(percentDecode("%41%2f+%zz%4"), "A/+%zz%4");
    EXPECT_EQ(percentDecode("%41"), "A");
}

TEST(AssetUrl, ResolvesBesideTheBaseAndNeverIntoItsHost) {
    // The base is cut after its last slash, plain or escaped, but a slash in the query or before
    // the host doesn't count. The base's query then follows the new name.
    const Case cases[] = {
        {"https://h/o/a%2Flod-meta.json?t=x/y", "https://h/o/a%2F2%2Fmeta.json?t=x/y"},
        {"https://h/a%2Fb/lod-meta.json", "https://h/a%2Fb/2%2Fmeta.json"},
        {"https://h/a%2flod-meta.json", "https://h/2%2Fmeta.json"},
        {"https://h?md_access=t", "https://h/2%2Fmeta.json?md_access=t"},
        {"https://a%2Fb@h", "https://a%2Fb@h/2%2Fmeta.json"},
    };
    for (const auto& [base, expected] : cases) {
        EXPECT_EQ(resolveUrl(base, "2/meta.json"), expected);
    }
    // An absolute address replaces the base whole, so the base's token isn't sent to another host.
    EXPECT_EQ(resolveUrl("https://h/a?md_access=t", "https://other/b"), "https://other/b");
}

TEST(AssetUrl, FileNamesAreSafeOnWindowsToo) {
    EXPECT_EQ(safeFileName("../x/means_l.webp?v=2"), "means_l.webp");
    EXPECT_EQ(safeFileName("C:\\a b.webp"), "Cab.webp");
    // Names are judged after decoding and cleaning: "a ux.webp" loses its blank and becomes a
    // device name.
    for (const char* name : {"", "a/", ".hidden", "%2E%2E", "meta.json", "META.Json", "meta.json.",
                             "Scene.TXT", "nul", "COM1.webp", "a ux.webp"}) {
        EXPECT_EQ(safeFileName(name), "") << name;
    }
}

TEST(AssetUrl, MessagesLoseTheirTokens) {
    // A query ends at the colon that resumes the message, while a question mark in plain prose
    // stays.
    const Case cases[] = {
        {"SOG: a.webp?v=2&sig=secret: no picture", "SOG: a.webp: no picture"},
        {"can't read https://h/md_access=secret/a", "can't read https://h/"},
        {"can't save the scene (storage full?)", "can't save the scene (storage full?)"},
        {"", ""},
    };
    for (const auto& [message, expected] : cases) {
        EXPECT_EQ(withoutTokens(message), expected);
    }
}

} // namespace
} // namespace mrd
