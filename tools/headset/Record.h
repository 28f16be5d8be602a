/*
 * Writes JSON text for the driver straight into a string, with no tree of values in between.
 * Record::add picks the json overload that fits the value's type and appends the finished member,
 * so text() has only to put the braces around them.
 */
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/Pose.h"
#include "base/Text.h"

namespace headset {

/// A JSON object for the driver, built member by member.
class Record {
public:
    template <class Value>
    Record& add(std::string_view key, const Value& value) {
        // After add("turn", 0.5).add("timed", true) members_ holds "turn":0.5,"timed":true. A key
        // that is added twice is written twice.
        members_ += (members_.empty() ? "" : ",") + json(key) + ":" + json(value);
        return *this;
    }

    std::string text() const { return "{" + members_ + "}"; }

private:
    static std::string json(const Record& record) { return record.text(); }

    static std::string json(std::string_view text) {
        std::string quoted = "\"";
        for (const char c : mrd::validUtf8(mrd::printable(text))) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        return quoted + '"';
    }

    // The constraint keeps string literals and the like from matching this template, which would
    // otherwise beat the overload that needs a conversion to string_view.
    template <class Number>
    requires std::is_arithmetic_v<Number> || std::is_enum_v<Number>
    static std::string json(Number number) {
        // A bool is arithmetic too, so it is dealt with first; further down it would come out as 1
        // or 0.
        if constexpr (std::is_same_v<Number, bool>) return number ? "true" : "false";
        // Nine significant digits bring a float back exactly; a double is rounded to them.
        if constexpr (std::is_floating_point_v<Number>) return mrd::format("%.9g", number);
        return std::to_string(int64_t(number));
    }

    static std::string json(const mrd::Pose& pose) {
        const auto& [q, p] = pose;
        return json(std::vector{p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }

    template <class Item>
    static std::string json(const std::vector<Item>& items) {
        std::string list;
        for (const Item& item : items) {
            list += (list.empty() ? "" : ",") + json(item);
        }
        return "[" + list + "]";
    }

    std::string members_;
};

} // namespace headset
