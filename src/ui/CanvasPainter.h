#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/Mutex.h"
#include "splat/Image.h"
#include "ui/Canvas.h"
#include "ui/Painter.h"

namespace mrd::ui {

/// All that the platforms' painters have in common: the table of pictures, and the rules by which
/// items become calls on a Canvas. A platform adds its fonts and its canvas.
class CanvasPainter : public Painter {
public:
    bool paint(int width, int height, const DisplayList& items, std::vector<uint8_t>& rgba,
               std::vector<TextRun>* runs) final;
    bool addImage(const std::string& name, const std::vector<uint8_t>& bytes) final;
    bool addDecodedImage(const std::string& name, Image image) final;
    bool addImageFile(const std::string& name, const std::string& path, const PictureLimits& limits,
                      std::string* error) final;
    void removeImage(const std::string& name) final;

protected:
    /// `decoder` gives pictures at their own size.
    CanvasPainter(std::string assetsFolder, ImageDecoder decoder);

    /// Null on failure. Called only when the painter is ready, from any number of threads at once.
    virtual std::unique_ptr<Canvas> makeCanvas(int width, int height) = 0;

    std::string assetPath(std::string_view fileName) const;
    void warnOfFallbackFont(const char* family) const;

private:
    /// Shared, so that a picture removed while it is being drawn lasts until that ends.
    using SharedPicture = std::shared_ptr<const Picture>;

    SharedPicture decode(const std::vector<uint8_t>& bytes, const PictureLimits& limits,
                         std::string* error) const;
    SharedPicture decodeFile(const std::string& path, const PictureLimits& limits,
                             std::string* error) const;
    bool hold(const std::string& name, SharedPicture picture);
    SharedPicture findImage(const std::string& name);
    void draw(Canvas& canvas, const PanelItem& item, std::vector<TextRun>* runs);

    const std::string assetsFolder_;
    const ImageDecoder decoder_;
    Mutex pictureMutex_;
    std::map<std::string, SharedPicture> pictures_; ///< null for an asset that didn't load
};

} // namespace mrd::ui
