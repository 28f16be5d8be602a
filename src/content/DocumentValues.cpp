/*
 * Holds the conversions by which JSON values become numbers, vectors, rotations, colours and plain
 * text. They report a value that can't be used by a fallback, an empty result or false, so that
 * callers can read on. `readSceneVec3` leaves vectors in the document's frame for the caller to
 * mirror, while `Fields::point` and the quaternion branch of `readSceneRotation` do the mirroring
 * themselves.
 */
#include "content/DocumentValues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Text.h"

namespace mrd {
namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

/// A vector's or quaternion's component. Serialised objects of web libraries name it "_x".
std::optional<float> component(const JsonValue& object, char name) {
    // The underscored name is tried first, the plain one only when that gives no number.
    const char privateName[] = {'_', name, 0};
    const auto value = jsonFloat(object.find(privateName));
    return value ? value : jsonFloat(object.find({&name, 1}));
}

bool endsParagraph(const std::string& tag) {
    // Expects lower case without the angle brackets. The prefix "br" also takes in "br/" and "br
    // /", and "/h" the headings of every level.
    return tag.starts_with("br") || tag.starts_with("/h") || tag == "/p" || tag == "/div" ||
           tag == "/li";
}

/// Takes the first character, which may be written as an entity, off `html`.
char takeCharacter(std::string_view& html) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'},  {"&lt;", '<'},    {"&gt;", '>'},  {"&quot;", '"'},
        {"&#39;", '\''}, {"&apos;", '\''}, {"&nbsp;", ' '}};

    const char first = html.front();
    if (first == '&') {
        for (const auto& [entity, character] : kEntities) {
            if (!html.starts_with(entity)) continue;
            // A decoded character isn't looked at again, so "&amp;lt;" gives the text "&lt;" and
            // not "<".
            html.remove_prefix(entity.size());
            return character;
        }
    }
    html.remove_prefix(1);
    return first;
}

} // namespace

float toCoordinate(float number) {
    // Three squares of this size add up to 3e30, well within a float's range of about 3.4e38.
    constexpr float kMaxCoordinate = 1e15f;
    return std::clamp(number, -kMaxCoordinate, kMaxCoordinate);
}

float jsonNumberOr(const JsonValue* value, float fallback) {
    return jsonFloat(value).value_or(fallback);
}

float jsonNumberOrText(const JsonValue* value, float fallback) {
    if (!value || value->type != JsonValue::String) return jsonNumberOr(value, fallback);

    const std::string& text = value->stringValue;
    char* end = nullptr;
    const float number = std::strtof(text.c_str(), &end);
    const size_t used = size_t(end - text.c_str());
    // `strtof` skips leading white space itself, so only the rest has to be checked: " 2.5 " is
    // taken, "12px" and an empty text are not.
    const bool whole = used > 0 && text.find_first_not_of(kWhiteSpace, used) == text.npos;
    // `strtof` also accepts "inf" and "nan", and overflows to infinity.
    return whole && std::isfinite(number) ? number : fallback;
}

bool readSceneVec3(const JsonValue* value, Vec3& out) {
    if (!value) return false;
    if (value->type == JsonValue::Array && value->items.size() >= 3) {
        for (int axis = 0; axis < 3; ++axis) {
            const auto number = jsonFloat(&value->items[axis]);
            if (!number) return false;
            out[axis] = toCoordinate(*number);
        }
        return true;
    }
    const auto x = component(*value, 'x'), y = component(*value, 'y'), z = component(*value, 'z');
    // Unlike the array above, an object changes `out` only when all three components are there.
    if (!x || !y || !z) return false;
    out = {toCoordinate(*x), toCoordinate(*y), toCoordinate(*z)};
    return true;
}

Quat readSceneRotation(const JsonValue* value) {
    const Fields rotation(value);
    if (rotation.find("w") || rotation.find("_w")) {
        const auto part = [&](char name, float fallback) {
            return component(*value, name).value_or(fallback);
        };
        // Mirroring the z axis reverses turns about x and y and keeps those about z, hence the two
        // signs.
        return {-part('x', 0), -part('y', 0), part('z', 0), part('w', 1)};
    }
    if (rotation.find("x") && rotation.find("y") && rotation.find("z")) {
        // Unlike a quaternion, angles are taken without mirroring.
        const auto turn = [&](Vec3 axis, const char* key) {
            return axisAngle(axis, toRadians(rotation.number(key, 0)));
        };
        return turn({0, 0, 1}, "z") * turn({0, 1, 0}, "y") * turn({1, 0, 0}, "x");
    }
    return {};
}

float readFov(const JsonValue* value) {
    constexpr float kLeastDegrees = 3.5f;
    // A missing or negative value becomes 0, which the conversion below leaves at 0.
    const float fov = std::max(jsonNumberOr(value, 0), 0.0f);
    // Half a turn is about 3.14 radians, so anything under the limit is taken for radians: 1.0472
    // gives 60 degrees, while 60 stays as it is.
    return fov < kLeastDegrees ? toDegrees(fov) : fov;
}

uint32_t parseColor(std::string_view text, uint32_t fallback) {
    if (!text.starts_with('#')) return fallback;
    const std::string_view digits = text.substr(1);
    if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8) return fallback;

    uint32_t value = 0;
    for (const char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0) return fallback;
        // A short form's digit is doubled by 0x11, so "#f80" reads as ff8800.
        value = digits.size() == 3 ? value << 8 | digit * 0x11 : value << 4 | digit;
    }
    // Alpha comes last in the text but goes to the top byte: "#11223344" becomes 0x44112233. The
    // shorter forms are opaque.
    return digits.size() == 8 ? value << 24 | value >> 8 : 0xFF000000 | value;
}

DistanceModel parseDistanceModel(const JsonValue* value, DistanceModel fallback) {
    const std::string name = jsonString(value);
    if (name.empty()) return fallback;
    if (name == "linear") return DistanceModel::Linear;
    // A name that isn't known gives Exponential, not the fallback, which is for a missing or empty
    // one.
    return name == "inverse" ? DistanceModel::Inverse : DistanceModel::Exponential;
}

std::string htmlToText(std::string_view html) {
    std::string text;
    const auto append = [&](char c) {
        // Breaks are dropped at the start and after a blank line, so closing tags and the source's
        // own line ends together leave at most one blank line.
        const bool spareBreak = c == '\n' && (text.empty() || text.ends_with("\n\n"));
        if (c != '\r' && !spareBreak) text += c;
    };
    while (!html.empty()) {
        if (html.front() != '<') {
            append(takeCharacter(html));
            continue;
        }
        const size_t close = html.find('>');
        // A tag that isn't closed drops the rest of the text.
        if (close == html.npos) break;
        if (endsParagraph(toLower(std::string(html.substr(1, close - 1))))) append('\n');
        html.remove_prefix(close + 1);
    }
    // If nothing but white space is left, the search returns `npos`, which plus 1 is 0, and the
    // whole text is erased.
    text.erase(text.find_last_not_of(kWhiteSpace) + 1);
    return text;
}

std::string Fields::firstText(std::initializer_list<std::string_view> keys) const {
    for (const std::string_view key : keys) {
        if (std::string given = text(key); !given.empty()) return given;
    }
    return {};
}

std::string Fields::textOrHtml(std::string_view key, std::string_view htmlKey) const {
    std::string plain = text(key);
    return plain.empty() ? htmlToText(text(htmlKey)) : plain;
}

float Fields::fraction(std::string_view key, float fallback) const {
    return std::clamp(number(key, fallback), 0.0f, 1.0f);
}

float Fields::positive(std::string_view key, float fallback) const {
    const float value = number(key, fallback);
    // The fallback itself isn't checked, so a caller may pass 0 to stand for none.
    return value > 0 ? value : fallback;
}

std::optional<Vec3> Fields::point(std::string_view key) const {
    Vec3 given;
    return readSceneVec3(find(key), given) ? std::optional(toViewerFrame(given)) : std::nullopt;
}

std::string limitText(std::string text, size_t maxBytes) {
    return text.size() <= maxBytes ? text : std::string(utf8Prefix(text, maxBytes));
}

} // namespace mrd
