#pragma once

#include <map>
#include <string>

#include "splat/Image.h"
#include "splat/Json.h"
#include "splat/Sog.h"
#include "splat/SplatSet.h"

// The two steps that every shape of SOG ends in.
namespace mrd {

/// By the names in "meta.json".
using SogPictures = std::map<std::string, Image>;

struct SogHeader {
    bool isVersion3 = false;
    uint32_t count = 0;
};

/// The version and the splat count, which bound everything else.
bool readSogHeader(const JsonValue& meta, SogHeader& header, std::string* error);

/// Checks the header, then reads and decodes each picture that `meta` lists, once. Each is held to
/// the pixels that the count needs, in its file and once decoded.
bool decodeSogImages(const JsonValue& meta, const SogFileReader& readPicture,
                     const ImageDecoder& decoder, SogPictures& pictures, std::string* error);

/// Dequantises the pictures. `out` is untouched after a failure.
bool decodeSog(const JsonValue& meta, const SogPictures& pictures, SplatSet& out,
               std::string* error);

/// `fail` with the format's prefix.
bool failSog(std::string* error, const std::string& message);

} // namespace mrd
