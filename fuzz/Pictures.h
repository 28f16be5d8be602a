#pragma once

#include <string>
#include <vector>

// Small pictures of each format that the header reader knows, and headers that codecs read past.
namespace mrd::fuzz {

std::vector<std::string> pictureSeeds();

} // namespace mrd::fuzz
