#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "ui/CardLayout.h"
#include "ui/Palette.h"

// The kinds of line that cards are made of.
namespace quest {

inline StatusLine headline(std::string text, uint32_t dot = 0) {
    return {
        .text = std::move(text), .size = 52, .color = palette::kHeadline, .bold = true, .dot = dot};
}

inline StatusLine bodyLine(std::string text, float size = 34) {
    return {.text = std::move(text), .size = size, .color = palette::kBody};
}

/// The small print: which button does what.
inline StatusLine hintLine(std::string text) {
    return bodyLine(std::move(text), 30);
}

} // namespace quest
