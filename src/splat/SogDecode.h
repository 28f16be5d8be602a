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

/// Flat pictures take next to no room in a file, so its size says nothing about the memory that its
/// scene needs. This is four times the largest splat budget, and about 2 GB once decoded.
inline constexpr uint32_t kMaxSogSplats = 32'000'000;

struct SogHeader {
    bool isVersion3 = false;
    uint32_t count = 0;
};

/// The version and the splat count, which bound everything else.
bool readSogHeader(const JsonValue& meta, SogHeader& header, std::string* error);

/// A palette needs no more entries than there are splats to label, nor more than the labels reach.
/// The count is a claim of "meta.json" that sizes the centroid picture and the palette, so it is
/// held to that before any picture is read.
bool checkSogPalette(const JsonValue* shN, uint32_t bands, const SogHeader& header,
                     std::string* error);

/// Checks the header, then reads and decodes each picture that `meta` lists, once. Each is held to
/// the rows that its width needs for its values, a pixel a splat or a coefficient of the palette:
/// from its header to what any width up to a WebP's needs, before it is decoded, and to what its
/// own width needs once it is. Those that are kept thus cost what a valid scene's do.
bool decodeSogImages(const JsonValue& meta, const SogFileReader& readPicture,
                     const ImageDecoder& decoder, SogPictures& pictures, std::string* error);

/// Dequantises the pictures. `out` is untouched after a failure.
bool decodeSog(const JsonValue& meta, const SogPictures& pictures, SplatSet& out,
               std::string* error);

/// A number without its fraction, of any size; 0 for anything else.
double sogWholeNumber(const JsonValue* value);

/// `fail` with the format's prefix.
bool failSog(std::string* error, const std::string& message);

} // namespace mrd
