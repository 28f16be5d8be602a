/*
 * Parses small JSON documents and compares the resulting scene with the values expected, from
 * accepted spellings and defaults to the change of axes and the bounds on lists. The read helpers
 * wrap a few members into a whole document and return the scene, its first stop or its first
 * hotspot. Apart from a text that is no JSON object, nothing makes parsing fail here: a bad value
 * falls back to a default and an entry that lacks something essential is skipped. The tests
 * therefore look at the resulting values and seldom at errors.
 */
#include <cmath>
#include <string>

#include "content/DocumentValues.h"
#include "content/Fixtures.h"
#include "content/SceneDocument.h"

namespace mrd {
namespace {

using testing::ElementsAre;
using Kind = TeleportTarget::Kind;

/// Reads a document with these members, written with single quotes.
SceneDescription read(std::string members) {
    // Every single quote is replaced, so members can't contain an apostrophe of their own.
    std::ranges::replace(members, '\'', '"');
    SceneDescription scene;
    std::string error;
    EXPECT_TRUE(parseSceneDescription("{" + members + "}", scene, &error)) << error << members;
    return scene;
}

Waypoint readStop(const std::string& members) {
    // If the stop was skipped, at() throws and fails the test instead of reading past the list.
    return read("'waypoints':[{" + members + "}]").waypoints.at(0);
}

Hotspot readHotspot(const std::string& members) {
    // The three stops and the view "roof" are there as targets for teleports, and the position
    // keeps the hotspot from being skipped.
    return read("'waypoints':[{},{},{}],'extraWaypoints':[{'id':'roof','x':1}],'hotspots':[{" +
                members + ",'position':[1,2,3]}]")
        .hotspots.at(0);
}

TEST(Document, OnlyATextThatIsNoObjectFailsAndItChangesNothing) {
    // The scene starts with one stop and without looping, so both a failed parse that changes it
    // and a successful one that leaves something behind would show.
    SceneDescription scene = tourThrough({{}}, LoopMode::None);
    std::string error;
    EXPECT_FALSE(parseSceneDescription("[]", scene, &error));
    EXPECT_EQ(error, "scene JSON is not an object");
    EXPECT_FALSE(parseSceneDescription("{\"waypoints\":[", scene, &error));
    EXPECT_THAT(error, testing::StartsWith("scene JSON: JSON: "));
    EXPECT_EQ(scene.waypoints.size(), 1u);

    // An empty object is a valid scene and replaces the old one whole: the stop is gone and
    // looping is back at its default.
    EXPECT_TRUE(parseSceneDescription("{}", scene));
    EXPECT_TRUE(scene.waypoints.empty() && scene.wraps());
}

TEST(Document, SceneOptions) {
    const SceneDescription scene = read(R"('fov':10,'data':{'fov':1.2,'autoplaySpeed':2,
        'pathInterpolation':'linear','uiOptions':{'exclusiveHotspotAudio':true},
        'crossSceneAudio':{'enabled':true,'url':'u','volume':1.7,'fade':false}})");
    // The members in 'data' win over those outside. A field of view as small as 1.2 is taken as
    // radians, 1.2 * 57.29578 = 68.75494 degrees, while 3.5 below is already degrees.
    EXPECT_NEAR(scene.fov, 68.75494f, 1e-4f);
    EXPECT_EQ(scene.autoplaySpeed, 2);
    EXPECT_TRUE(scene.linearPath && scene.exclusiveHotspotAudio);
    EXPECT_FALSE(scene.disableHotspotProximityInExplore);
    EXPECT_THAT(scene.crossSceneAudio, testing::FieldsAre(true, "u", 1, true, false));

    // When 'data' is no object, the outer members are read instead.
    EXPECT_EQ(read("'data':7,'fov':3.5").fov, 3.5f);
    EXPECT_EQ(read("'fov':-10").fov, 60);
    // Sound across scenes has nothing to play without a URL, so it counts as switched off.
    EXPECT_FALSE(read("'crossSceneAudio':{'enabled':true}").crossSceneAudio.enabled);

    using enum LoopMode;
    // Names are compared with their case, so 'PINGPONG' is unknown and, like the number 3, gives
    // the default.
    for (const auto& [text, mode] : {std::pair{"true", Loop},
                                     {"false", None},
                                     {"'none'", None},
                                     {"'pingpong'", PingPong},
                                     {"'PINGPONG'", Loop},
                                     {"3", Loop}}) {
        EXPECT_EQ(read(std::string("'loopMode':") + text).loopMode, mode) << text;
    }
}

TEST(Document, CameraModes) {
    const struct {
        std::string wanted, allowed;
        bool startInTour, tourAllowed;
    } cases[] = {{"", "null", true, true},
                 {"orbit", "null", false, true},
                 {"drone", "['tour','explore']", false, true},
                 {"explore", "['tour','drone']", false, true},
                 {"drone", "['orbit','tour']", false, true},
                 {"drone", "['first-person']", true, true},
                 {"tour", "['orbit']", false, false},
                 {"orbit", "[]", true, false}};
    for (const auto& c : cases) {
        const SceneDescription scene =
            read("'defaultCameraMode':'" + c.wanted + "','allowedCameraModes':" + c.allowed);
        EXPECT_EQ(scene.startInTour, c.startInTour) << c.wanted << c.allowed;
        EXPECT_EQ(scene.tourAllowed, c.tourAllowed) << c.wanted << c.allowed;
    }
}

TEST(Document, PosesComeIntoTheViewersFrame) {
    const struct {
        const char* members;
        Vec3 position, forward;
    } cases[] = {
        {"", {}, kForward},
        {"'position':[1,2,3,4]", {1, 2, -3}, kForward},
        {"'position':{'_x':1,'x':9,'y':2,'_z':3}", {1, 2, -3}, kForward},
        {"'position':{'x':1,'y':2},'z':5", {0, 0, -5}, kForward},
        {"'rotation':{'x':0,'y':90,'z':0}", {}, {-1, 0, 0}},
        {"'rotation':{'x':30,'y':90,'z':90}", {}, {-0.5f, -0.866f, 0}},
        {"'rotation':{'_y':0.7071068,'_w':0.7071068}", {}, {1, 0, 0}},
        {"'rotation':{'x':0.7071068,'w':0.7071068}", {}, {0, -1, 0}},
        {"'rotation':{'y':90}", {}, kForward},
    };
    for (const auto& c : cases) {
        const ViewPose pose = readStop(c.members).pose;
        EXPECT_THAT(pose.position, IsAt(c.position)) << c.members;
        EXPECT_THAT(pose.forward, IsAt(c.forward)) << c.members;
    }
}

TEST(Document, StopsWithTheirTextsCurvesAndSounds) {
    const Waypoint stop = readStop(R"('title':'Hall','duration':'3000','skipOnNextPrev':true,
        'description':'Fallback','curveOut':{'mode':'bezier','handleInNext':[0,1,2]},
        'interactions':[{'type':'info'},{'type':'info','data':{}},
            {'type':'info','data':{'text':'Late'}},{'type':'audio','data':{}},
            {'type':'audio','data':{'url':'u','triggerMode':'autoplay','volume':-2}}])");
    EXPECT_EQ(stop.name, "Hall");
    // The description wins over 'Late' here, while in the second document below an interaction's
    // text wins over 'info'.
    EXPECT_EQ(stop.text, "Fallback");
    // A duration written as a text isn't a number, so the default of 2000 stays.
    EXPECT_EQ(stop.durationMs, 2000);
    // The curve has only one of its two handles, and the stop must remember which.
    EXPECT_TRUE(stop.skipOnNextPrev && stop.bezier && stop.hasHandleInNext && !stop.hasHandleOut);
    EXPECT_THAT(stop.handleInNext, IsAt(0, 1, -2));
    // The audio entry without a URL is left out. In the other, the negative volume gives the
    // default of 1.
    EXPECT_THAT(stop.audio,
                ElementsAre(testing::FieldsAre("u", 1, false, true, false, true, 1, false,
                                               DistanceModel::Exponential, 1, 1000, 1)));
    EXPECT_EQ(
        readStop("'info':'x','interactions':[{'type':'info','data':{'textHtml':'<b>y'}}]").text,
        "y");
}

TEST(Document, EntriesThatLackWhatTheyNeedAreSkipped) {
    const SceneDescription scene = read(R"('waypoints':[3,{},null],
        'extraWaypoints':[{'x':1},{'id':'nowhere'},{'id':'a','x':1,'orbitTarget':[1,0,-4]},
            {'id':'b','x':1,'orbitTarget':[1,0,-4],'cameraMode':'first-person'}],
        'hotspots':[{},{'position':[1,'a',3]}],'portals':[{'id':'p'},{'targetSceneId':'s'}],
        'audioEmitters':[{},{'url':'off','enabled':false},{'url':'on'}])");
    // Any object is a stop, even an empty one; the number and the null are not.
    EXPECT_EQ(scene.waypoints.size(), 1u);
    // A view needs both an id and a position.
    ASSERT_EQ(scene.views.size(), 2u);
    // The target is 4 ahead of the view once its z is turned round, so the view looks along +Z. In
    // first person the target is ignored.
    EXPECT_THAT(scene.views[0].pose.forward, IsAt(0, 0, 1));
    EXPECT_THAT(scene.views[1].pose.forward, IsAt(kForward));
    ASSERT_EQ(scene.hotspots.size(), 1u);
    // Reading a position stops at the first element that is no number: x is kept, y and z are
    // zero.
    EXPECT_THAT(scene.hotspots[0].position, IsAt(1, 0, 0));
    EXPECT_EQ(scene.hotspots[0].typeText, "sphere");
    ASSERT_EQ(scene.portals.size(), 1u);
    // NaN marks a portal without a place in the menu order, as every real number, zero included,
    // could be one.
    EXPECT_TRUE(std::isnan(scene.portals[0].menuOrder));
    ASSERT_EQ(scene.emitters.size(), 1u);
    EXPECT_FALSE(scene.emitters[0].proximityTriggered);
}

TEST(Document, HotspotLooksAndContent) {
    const Hotspot hotspot = readHotspot(R"('type':'video','scale':0.5,'color':'#102030C0',
        'opacity':1.5,'billboard':'yes','visibilityRange':-3,'information':'X','photoUrl':'u0',
        'contentBlocks':[{'kind':'text','text':'A'},{'kind':'text'},{'kind':'text','html':'<p>B'},
            {'kind':'image','url':'u1','images':['u2',{'url':'u3'},{}]},
            {'kind':'link','url':'first'},{'kind':'link','url':'second'}])");
    EXPECT_EQ(hotspot.type, Hotspot::Type::Other);
    EXPECT_THAT(hotspot.position, IsAt(1, 2, -3));
    EXPECT_THAT(hotspot.scale, IsAt(0.5, 0.5, 0.5));
    // The document puts the alpha last, the scene keeps it in the highest byte: 10 20 30 C0
    // becomes C0 10 20 30.
    EXPECT_EQ(hotspot.color, 0xC0102030);
    EXPECT_EQ(hotspot.opacity, 1);
    EXPECT_EQ(hotspot.visibilityRange, 0);
    // Only a real boolean counts, and the text 'yes' isn't one.
    EXPECT_FALSE(hotspot.billboard);
    // Text blocks replace 'information' and are joined by an empty line; the block without a text
    // leaves no gap.
    EXPECT_EQ(hotspot.information, "A\n\nB");
    // The hotspot's own photo comes first, then each block's URL before its list, whose entries
    // may be texts or objects.
    EXPECT_THAT(hotspot.photos, ElementsAre("u0", "u1", "u2", "u3"));
    EXPECT_EQ(hotspot.externalLinkUrl, "first");
    // Blocks that hold no text at all leave the hotspot's own information in place.
    EXPECT_EQ(readHotspot("'informationHtml':'X','contentBlocks':[{'kind':'text'}]").information,
              "X");
}

TEST(Document, HotspotTeleports) {
    const struct {
        const char* members;
        Kind kind;
        int waypoint = kNoStop;
        float fraction = 0;
    } cases[] = {
        {"'teleportWaypoint':7,'teleportPercent':50", Kind::Waypoint, 2},
        {"'teleportToWaypoint':1.9", Kind::Waypoint, 1},
        {"'teleportWaypoint':1e10", Kind::Waypoint, 0},
        {"'teleportWaypoint':-1,'teleportToWaypoint':1,'teleportPercent':50", Kind::Fraction, -1,
         .5},
        {"'teleportToPercent':250", Kind::Fraction, kNoStop, 1},
        {"'teleportExtraWaypoint':'roof'", Kind::View},
        {"'teleportExtraWaypoint':'Roof'", Kind::None},
        {"'orbitView':{'cameraPosition':[0,0,0]}", Kind::None},
    };
    for (const auto& c : cases) {
        const TeleportTarget target = readHotspot(c.members).teleport;
        EXPECT_EQ(std::tie(target.kind, target.waypoint, target.fraction),
                  std::tie(c.kind, c.waypoint, c.fraction))
            << c.members;
    }
    const TeleportTarget orbit =
        readHotspot("'orbitView':{'cameraPosition':[0,1,2],'pivotPoint':[3,1,2],'fov':50}")
            .teleport;
    EXPECT_EQ(orbit.kind, Kind::Orbit);
    // The pivot lies 3 to the right of the camera, and the stored direction has length 1.
    EXPECT_THAT(orbit.orbit, testing::FieldsAre(IsAt(0, 1, -2), IsAt(kRight), 50));
    // Without any stops even index 0 leads nowhere.
    EXPECT_EQ(read("'hotspots':[{'position':0,'teleportWaypoint':0}]").hotspots.at(0).teleport.kind,
              Kind::None);
}

TEST(Document, SoundSettings) {
    // Numbers may come as texts with spaces around them, but the whole text must be a finite
    // number. Zero is kept, as it means silence, while a negative volume gives the default of 1.
    // Values above 1 aren't cut here.
    for (const auto& [text, volume] : {std::pair{"' 0.25 '", 0.25f},
                                       {"'0.25x'", 1},
                                       {"' '", 1},
                                       {"'0x2'", 2},
                                       {"'inf'", 1},
                                       {"0", 0},
                                       {"-1", 1}}) {
        EXPECT_EQ(readHotspot(std::string("'audioVolume':") + text).audioVolume, volume) << text;
    }
    using enum Hotspot::AudioTrigger;
    // 'mediaTriggerMode' counts for hotspots of type 'stack' only; the others stay with a click.
    EXPECT_EQ(readHotspot("'type':'stack','mediaTriggerMode':'proximity'").audioTrigger, Proximity);
    EXPECT_EQ(readHotspot("'mediaTriggerMode':'proximity'").audioTrigger, Click);
    EXPECT_EQ(readHotspot("'audioTriggerMode':'hover'").audioTrigger, Hover);

    const auto groups = readHotspot(R"('triggerGroups':[1,{'trigger':'Tour','clickAudio':'restart'},
        {'trigger':'tour','start':1,'stop':3,'fadeIn':'2','stopAudio':false}])")
                            .triggerGroups;
    using Group = TriggerGroup;
    // The entry that is no object is skipped. 'Tour' with a capital is unknown and becomes a
    // click, and a group without start and stop is active from 0 to infinity.
    EXPECT_THAT(groups,
                ElementsAre(testing::FieldsAre(Group::Trigger::Click, Group::ClickAudio::Restart,
                                               false, false, 0, INFINITY, 5, true, 0, 0),
                            testing::FieldsAre(Group::Trigger::Tour, Group::ClickAudio::None, false,
                                               false, 1, 3, 5, false, 2, 0)));

    // Switching autoplay off makes an emitter wait for the listener to come near. As its radius is
    // null, maxDistance serves for that too, hence 25 twice.
    EXPECT_THAT(read(R"('audioEmitters':[{'id':'e','url':'u','position':[0,0,1],'autoplay':false,
                     'proximityRadius':null,'maxDistance':25,'distanceModel':'inverse'}])")
                    .emitters,
                ElementsAre(testing::FieldsAre("e", "u", IsAt(kForward), 0.5f, true, true, true, 25,
                                               true, DistanceModel::Inverse, 1, 25, 1)));
}

TEST(Document, Portals) {
    // The z of the position changes its sign but that of the scale doesn't, since a size has no
    // direction. A distance of 0 isn't taken over: the default of 2 stands.
    EXPECT_THAT(read(R"('portals':[{'id':'p','targetSceneId':'s','title':'Yard','position':[1,2,3],
                     'scale':[2,3,4],'activationMode':'collision','proximityDistance':0,
                     'confirmNavigation':false,'showInMenu':false,'menuOrder':4}])")
                    .portals,
                ElementsAre(testing::FieldsAre("p", "s", "Yard", "sphere", IsAt(1, 2, -3),
                                               IsAt(2, 3, 4), 0xFF7DD3FC, "", false, true, 2, false,
                                               false, false, false, 4)));
}

/// A JSON list of `count` items, each made from its index.
template <class Item>
std::string listOf(size_t count, const Item& item) {
    // An item may itself contain a comma and so add two entries, which the test below uses to put
    // a skipped one before each valid one.
    std::string list = "[";
    for (size_t i = 0; i < count; ++i) {
        list += (i ? "," : "") + item(i);
    }
    return list + "]";
}

// Each frame walks these lists whole. Entries that are skipped take no room, and those beyond the
// bound are counted, so that the viewer can say what it left out.
TEST(Document, ListsKeepTheirFirstEntriesUpToTheirBounds) {
    const auto id = [](size_t i) { return "'id':'" + std::to_string(i) + "'"; };
    // Three more than the bound, each after an entry that is skipped: any object is a stop.
    const auto over = [&](size_t bound, const std::string& needs, const char* skipped = "{}") {
        return listOf(bound + 3, [&](size_t i) { return skipped + (",{" + id(i) + needs + "}"); });
    };
    const auto sounds = [](size_t count) {
        return "'interactions':" + listOf(count, [](size_t i) {
                   return "{'type':'audio','data':{'url':'" + std::to_string(i) + "'}}";
               });
    };
    const auto groups = [](size_t count) {
        return "'triggerGroups':" + listOf(count, [](size_t) { return std::string("{}"); });
    };
    const SceneDescription scene =
        read("'waypoints':" + over(kMaxStops, "", "7") +
             ",'hotspots':" + over(kMaxHotspots, ",'position':[0,0,0],'teleportWaypoint':5000") +
             ",'portals':" + over(kMaxPortals, ",'targetSceneId':'s'") +
             ",'audioEmitters':" + over(kMaxEmitters, ",'url':'u'"));

    EXPECT_EQ(scene.waypoints.size(), kMaxStops);
    // The last id is the bound less one: the skipped entries between took no room, and the surplus
    // was cut from the end, not the beginning.
    EXPECT_EQ(scene.waypoints.back().id, std::to_string(kMaxStops - 1));
    EXPECT_EQ(scene.hotspots.size(), kMaxHotspots);
    EXPECT_EQ(scene.hotspots.back().id, std::to_string(kMaxHotspots - 1));
    // The teleport's index is held to the stops that were kept, or it would point past the end of
    // the list.
    EXPECT_EQ(scene.hotspots[0].teleport.waypoint, int(kMaxStops) - 1) << "a stop left out";
    EXPECT_EQ(scene.portals.size(), kMaxPortals);
    EXPECT_EQ(scene.portals.back().id, std::to_string(kMaxPortals - 1));
    EXPECT_EQ(scene.emitters.size(), kMaxEmitters);
    EXPECT_EQ(scene.emitters.back().id, std::to_string(kMaxEmitters - 1));

    // Stop sounds and trigger groups are bounded in all stops or hotspots together.
    const SceneDescription shared =
        read("'waypoints':[{" + sounds(kMaxStopSounds - 1) + "},{" + sounds(3) + "},{" + sounds(1) +
             "}],'hotspots':[{'position':[0,0,0]," + groups(kMaxTriggerGroups - 1) +
             "},{'position':[0,0,0]," + groups(3) + "}]");
    ASSERT_EQ(shared.waypoints.size(), 3u);
    EXPECT_EQ(shared.waypoints[0].audio.size(), kMaxStopSounds - 1);
    // The first stop leaves room for one sound, so the second keeps one of its three and the third
    // none. That leaves out 2 + 1 = 3, the count expected at the end.
    EXPECT_THAT(shared.waypoints[1].audio, ElementsAre(testing::Field(&WaypointAudio::url, "0")));
    EXPECT_TRUE(shared.waypoints[2].audio.empty());
    ASSERT_EQ(shared.hotspots.size(), 2u);
    EXPECT_EQ(shared.hotspots[1].triggerGroups.size(), 1u);
    EXPECT_FALSE(shared.hotspots[0].leftOutGroups.any);
    // An empty group is triggered by a click, so the hotspot must still know that it had such
    // groups although they were dropped.
    EXPECT_TRUE(shared.hotspots[1].leftOutGroups.click) << "what those left out were is kept";

    const auto counts = [](const LeftOut& l) {
        return std::vector{l.stops,         l.stopSounds, l.hotspots,
                           l.triggerGroups, l.portals,    l.emitters};
    };
    // Three surplus entries were put in each list. The skipped entries, as many as the valid ones,
    // aren't counted as left out.
    EXPECT_THAT(counts(scene.leftOut), ElementsAre(3, 0, 3, 0, 3, 3));
    EXPECT_THAT(counts(shared.leftOut), ElementsAre(0, 3, 0, 2, 0, 0));
}

TEST(Document, NumbersBeyondAFloatAreAbsentAndHugeOnesStayFinite) {
    const SceneDescription absent = read(R"('autoplaySpeed':1e39,'waypoints':[{'duration':1e39,
        'position':[1e39,0,0],'x':1e999,'y':2,'rotation':{'y':1e39,'w':1e39}}],
        'hotspots':[{'position':[1e39,1,1],'scale':1e39,'teleportWaypoint':1e39}])");
    EXPECT_EQ(absent.autoplaySpeed, -1);
    EXPECT_EQ(absent.waypoints.at(0).durationMs, 2000);
    // The position's first element is unusable, so the single members are read: x is too large as
    // well and becomes 0, y is 2.
    EXPECT_THAT(absent.waypoints[0].pose, testing::FieldsAre(IsAt(0, 2, 0), IsAt(kForward), 0));
    // As with the text in a position above, the elements after the unusable one are dropped too.
    EXPECT_THAT(absent.hotspots.at(0).position, IsAt(0, 0, 0));
    EXPECT_EQ(absent.hotspots[0].radius(), 0.5f);
    EXPECT_EQ(absent.hotspots[0].teleport.kind, Kind::None);

    // Each x fits a float, but the way between the stops, 6e38, doesn't, so the steps between must
    // be computed without that difference overflowing.
    const SceneDescription huge = read(R"('autoplaySpeed':3e38,'waypoints':[{'x':3e38},
        {'position':[-3e38,0,0],'rotation':{'x':1e12,'y':3e18,'w':1}}])");
    EXPECT_TRUE(std::isfinite(huge.tourRate()));
    EXPECT_TRUE(isFinite(huge.tourPosition(0.3f).value()));
    // The quaternion is far from unit length and must be normalised without overflow to give a
    // usable direction.
    EXPECT_NEAR(length(huge.waypoints[1].pose.forward), 1, 1e-5);
}

TEST(Document, EndlessTextsAreCutBetweenCharacters) {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        // The sign takes three bytes, so a bound that isn't a multiple of three falls inside a
        // character and must be rounded down to the last whole one.
        text += "€";
    }
    const Hotspot hotspot = readHotspot("'title':'" + text + "','information':'" + text + "'");
    EXPECT_EQ(hotspot.title, text.substr(0, kMaxNameBytes / 3 * 3));
    EXPECT_EQ(hotspot.information, text.substr(0, kMaxProseBytes / 3 * 3));
}

TEST(Document, Colours) {
    EXPECT_EQ(parseColor("#abc", 1), 0xFFAABBCC);
    EXPECT_EQ(parseColor("#A0b1C2", 1), 0xFFA0B1C2);
    // The value passed as the second argument comes back for anything malformed. '#+12345' has the
    // right length, and a number parser that accepts signs would let it through.
    for (const char* text : {"", "#", "#12345", "123456", "#12345g", "#+12345"}) {
        EXPECT_EQ(parseColor(text, 1), 1u) << text;
    }
}

TEST(Document, HtmlBecomesText) {
    // Entities are decoded once, so '&amp;lt;' ends as '&lt;', and unknown ones stay as they are.
    // A '<' that is never closed swallows the rest of the text. Runs of line breaks shrink to one
    // empty line, and those at either end are removed.
    const std::pair<const char*, const char*> cases[] = {
        {"<p>One</p><p>Two &amp; three</p>", "One\nTwo & three"},
        {"a<br/>b<H2>T</H2>x</pre>y", "a\nbT\nxy"},
        {"x < y", "x"},
        {"&copy;&amp;lt;&nbsp;&#39;&", "&copy;&lt; '&"},
        {"\n\n\n\nA\n\r\n\n\nB\n", "A\n\nB"},
        {" <p> ", ""}};
    for (const auto& [html, text] : cases) {
        EXPECT_EQ(htmlToText(html), text);
    }
}

} // namespace
} // namespace mrd
