#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/Pose.h"
#include "content/SceneDescription.h"
#include "splat/Json.h"

// The rules by which values of a scene's document are read. A value of the wrong type counts as
// absent, and so does a number that isn't finite as a float. Null pointers stand for absent values.
namespace mrd {

/// Far more than any panel shows. Menus and cards go over their texts every frame.
inline constexpr size_t kMaxNameBytes = 1024;
inline constexpr size_t kMaxProseBytes = 16384;

/// A coordinate or size, held to where its sums and squares stay finite.
float toCoordinate(float number);

float jsonNumberOr(const JsonValue* value, float fallback);

/// Also takes a text that holds a number and nothing but white space around it.
float jsonNumberOrText(const JsonValue* value, float fallback);

/// [x, y, z], {"x", …} or {"_x", …}, as the document has it. An array that fails may have stored
/// its first components.
bool readSceneVec3(const JsonValue* value, Vec3& out);

/// The document's +Z is the viewer's -Z.
constexpr Vec3 toViewerFrame(Vec3 v) {
    return {v.x, v.y, -v.z};
}

/// A quaternion (not normalised) or Euler angles in degrees, in the viewer's frame.
Quat readSceneRotation(const JsonValue* value);

/// Degrees, from degrees or radians; 0 when not given.
float readFov(const JsonValue* value);

/// "#rgb", "#rrggbb" or "#rrggbbaa" as 0xAARRGGBB.
uint32_t parseColor(std::string_view text, uint32_t fallback);

DistanceModel parseDistanceModel(const JsonValue* value, DistanceModel fallback);

/// Drops the tags, keeps the paragraphs and decodes the commonest entities.
std::string htmlToText(std::string_view html);

/// The members of one object of the document. Over any other value, every member is absent.
class Fields {
public:
    explicit Fields(const JsonValue* value) : value_(value) {}

    bool isObject() const { return value_ && value_->type == JsonValue::Object; }
    const JsonValue* find(std::string_view key) const { return jsonMember(value_, key); }
    Fields object(std::string_view key) const { return Fields(find(key)); }
    std::span<const JsonValue> items(std::string_view key) const { return jsonItems(find(key)); }

    bool flag(std::string_view key, bool fallback) const {
        return jsonBool(find(key)).value_or(fallback);
    }

    std::string text(std::string_view key) const { return jsonString(find(key)); }

    /// The first of these texts that isn't empty.
    std::string firstText(std::initializer_list<std::string_view> keys) const;

    /// The plain text or, when that is empty, what the HTML one says.
    std::string textOrHtml(std::string_view key, std::string_view htmlKey) const;

    /// The value that goes with the member's text.
    template <class T>
    T choice(std::string_view key, std::initializer_list<std::pair<std::string_view, T>> choices,
             T fallback) const {
        const std::string given = text(key);
        for (const auto& [name, value] : choices) {
            if (given == name) return value;
        }
        return fallback;
    }

    float number(std::string_view key, float fallback) const {
        return jsonNumberOr(find(key), fallback);
    }

    /// A number within 0 to 1.
    float fraction(std::string_view key, float fallback) const;

    /// A number above 0.
    float positive(std::string_view key, float fallback) const;

    /// A position or offset in the viewer's frame.
    std::optional<Vec3> point(std::string_view key) const;

private:
    const JsonValue* value_;
};

/// `text` cut to at most `maxBytes`, between characters.
std::string limitText(std::string text, size_t maxBytes);

} // namespace mrd
