#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "splat/Image.h"
#include "ui/PanelItem.h"

namespace mrd::ui {

/// What a picture that a painter decodes may cost, set by what it is shown as. Each bound is
/// checked before the cost it bounds is paid: a file larger than `fileBytes` isn't read; a picture
/// whose header gives it more than `pixels`, or whose decode would hold more than `decodeBytes` at
/// its peak on this platform, as the decoder says from that header, isn't decoded. With a positive
/// `maxSize`, the picture is then held with its longer side halved until it is below twice that.
struct PictureLimits {
    uint64_t fileBytes = 0;
    uint64_t pixels = 0;
    uint64_t decodeBytes = 0;
    int maxSize = 0;
};

/// A picture drawn on a panel at its own size: an asset, or one that the program made itself. Those
/// are far smaller; the bounds are a gallery thumbnail's, so that no picture of a panel costs more.
inline constexpr PictureLimits kPanelPictureLimits{
    .fileBytes = 32 << 20, .pixels = uint64_t(4096) * 4096, .decodeBytes = 128 << 20};

/// Turns display lists into pixels, and holds the pictures that they name. Any number of threads
/// may use one painter at once.
///
/// A picture named "asset:" and a file name is read from the assets folder when first drawn. Any
/// other name draws nothing until it has been added.
class Painter {
public:
    virtual ~Painter() = default;

    /// False when the platform's graphics services didn't start: every paint and add then fails.
    virtual bool ready() const = 0;

    /// Draws `items` on a transparent image and leaves it in `rgba`: premultiplied RGBA8, rows of
    /// width x 4 bytes, top row first. Appends a run to `runs`, unless null, for each text drawn.
    /// False, with `rgba` untouched, when a side isn't positive or drawing fails.
    virtual bool paint(int width, int height, const DisplayList& items, std::vector<uint8_t>& rgba,
                       std::vector<TextRun>* runs) = 0;

    /// Decodes a compressed picture and holds it under `name`, in place of any other. False, with
    /// nothing changed, when it can't be decoded or is beyond kPanelPictureLimits.
    virtual bool addImage(const std::string& name, const std::vector<uint8_t>& bytes) = 0;

    /// The same for a picture already decoded; false when its pixels don't fill its measures.
    virtual bool addDecodedImage(const std::string& name, Image image) = 0;

    /// The same for a file, within `limits`. On false, `error` (unless null) says why.
    virtual bool addImageFile(const std::string& name, const std::string& path,
                              const PictureLimits& limits, std::string* error) = 0;

    /// Forgets the picture of that name, if there is one.
    virtual void removeImage(const std::string& name) = 0;
};

} // namespace mrd::ui
