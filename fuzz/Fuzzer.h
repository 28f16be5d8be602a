#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <vector>

// What each fuzz target defines. It states what must hold with assert.
namespace mrd::fuzz {

/// Small valid inputs to start from.
std::vector<std::string> seeds();

/// Feeds one input to the code under test.
void run(std::string_view input);

} // namespace mrd::fuzz
