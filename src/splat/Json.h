#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mrd {

/// A value takes about 100 bytes in the tree and as few as 2 in the text, so a document with more
/// values than this is refused.
inline constexpr size_t kMaxJsonValues = size_t(1) << 22;

struct JsonMember;

/// A JSON tree. Only the field that belongs to `type` means anything.
struct JsonValue {
    enum Type : uint32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    Type type = Null;
    bool boolValue = false;
    double numberValue = 0;
    std::string stringValue;
    std::vector<JsonValue> items;
    std::vector<JsonMember> members; ///< in the text's order, duplicates included

    /// The first member of that name; null when there is none or this is no object.
    const JsonValue* find(std::string_view key) const;
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

/// Reads a text that is exactly one JSON value: strict about structure, lenient about the form of
/// numbers (which may come out infinite). The error starts with "JSON: ".
bool parseJson(std::string_view text, JsonValue& out, std::string* error = nullptr);

// The readers below take null, and a value of another type, as absent. Calls therefore nest:
// `jsonNumber(jsonMember(root.find("camera"), "fov")).value_or(kDefaultFov)`.

/// JsonValue::find on a value that may be absent.
const JsonValue* jsonMember(const JsonValue* object, std::string_view key);

/// The elements of an array; empty when absent.
std::span<const JsonValue> jsonItems(const JsonValue* value);

/// The text of a string; empty when absent.
std::string jsonString(const JsonValue* value);

std::optional<bool> jsonBool(const JsonValue* value);

/// A finite number.
std::optional<double> jsonNumber(const JsonValue* value);

/// A number that is finite as a float.
std::optional<float> jsonFloat(const JsonValue* value);

/// A number without its fraction, when that lies in [min, max].
std::optional<int64_t> jsonInteger(const JsonValue* value, int64_t min, int64_t max);

} // namespace mrd
