#pragma once

#include <memory>
#include <string>

#include "base/Mat4.h"
#include "splat/Image.h"
#include "splat/SplatSet.h"

namespace quest {

struct LocalScene {
    mrd::SplatSet splats; ///< in spread order
    mrd::Mat4 model;
};

/// Loads scene files in the background. Only the log reports a failure. The loader may be
/// destroyed while a load runs, and doesn't wait for it.
class SceneLoader {
public:
    /// The decoder must deliver pictures at their own size.
    explicit SceneLoader(mrd::ImageDecoder decoder);

    /// Returns at once. A new thread runs the decoder self-test, reads the model matrix and loads
    /// the scene.
    void start(std::string path, std::string modelMatrixPath, std::string selfTestFolder);

    /// The scene that finished last, once; null while there is none.
    std::unique_ptr<LocalScene> take();

    /// True from a start until its load has failed or its scene has been taken.
    bool loading() const;

private:
    struct State;
    struct Job;

    static void runJob(const Job& job);

    std::shared_ptr<State> state_;
};

/// Reads 16 numbers, column by column, between blanks or commas. A missing or malformed file gives
/// the identity. Logs the outcome.
mrd::Mat4 loadModelMatrix(const std::string& path);

} // namespace quest
