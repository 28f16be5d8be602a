/*
 * Paints small display lists into memory with the platform's painter and checks single pixels, the
 * bounds of the ink, the reported text runs and the log. Pictures are made on the spot as striped
 * PNG files, so the colour expected at a probe follows from arithmetic. The fixture holds one
 * painter, along with the pixels and runs of the latest paint, which its helpers read; a test
 * therefore paints first and probes after. Pictures stay with the painter under their names from
 * one paint to the next, and the last test changes them while other threads paint.
 */
#include "ui/Painter.h"

#include <gmock/gmock.h>

#include <array>
#include <atomic>
#include <thread>

#include "base/Files.h"
#include "base/Text.h"
#include "measure/PngWriter.h"
#include "platform/Services.h"
#include "support/LogCapture.h"
#include "ui/Canvas.h"

namespace mrd::ui {
namespace {

using testing::HasSubstr;
using Bytes = std::vector<uint8_t>;
using Pixel = std::array<int, 4>;

// Red, green, blue, alpha, as in the painted buffer. Items give their colour as 0xAARRGGBB
// instead, so 0xFF0000FF there is kBlue here.
constexpr Pixel kClear{0, 0, 0, 0};
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};

// Lets each channel be off by 2, which leaves room for rounding in blends and scaling.
MATCHER_P(IsAbout, expected, "") {
    return std::ranges::equal(arg, expected, [](int a, int b) { return std::abs(a - b) <= 2; });
}

/// A PNG file of upright stripes of one width.
Bytes stripes(uint32_t stripeWidth, uint32_t height, const std::vector<Pixel>& colors) {
    Bytes rgba;
    for (size_t i = 0; i < size_t(stripeWidth) * colors.size() * height; ++i) {
        // Counts pixels across rows, which works because a row is a whole number of stripes. With
        // four stripes 2 wide, pixel 9 is the second of row 1: 9 / 2 % 4 = 0, the first colour.
        const Pixel& color = colors[i / stripeWidth % colors.size()];
        rgba.insert(rgba.end(), color.begin(), color.end());
    }
    return encodePng(stripeWidth * uint32_t(colors.size()), height, rgba);
}

// For a picture, maxWidth carries the crop flag: 1 crops it to the box, 0 stretches it.
PanelItem picture(std::string name, Box box, bool crop = false) {
    return {.kind = ItemKind::Picture,
            .x = box.x,
            .y = box.y,
            .w = box.w,
            .h = box.h,
            .text = std::move(name),
            .maxWidth = float(crop)};
}

// Anchored at x = 100 with its baseline at y = 60, which the tests below count on. A maxWidth of 0
// sets no limit.
PanelItem text(std::string content, float maxWidth = 0, Align align = Align::Left) {
    return {.kind = ItemKind::Text,
            .x = 100,
            .y = 60,
            .text = std::move(content),
            .align = align,
            .maxWidth = maxWidth};
}

float widthOf(const TextRun& run) {
    return run.right - run.left;
}

// The log is declared before the painter, so it exists while makePainter runs and is destroyed
// after the painter.
class PainterTest : public testing::Test {
protected:
    static constexpr int kWidth = 300, kHeight = 100;

    void paint(const DisplayList& items) {
        // The painter appends to the runs it is given, so those of an earlier paint have to go
        // first.
        runs.clear();
        // A failed ASSERT leaves only this helper and the test goes on, so tests read the first
        // runs with at(), which throws if there are none.
        ASSERT_TRUE(painter->paint(kWidth, kHeight, items, rgba, &runs));
        ASSERT_EQ(rgba.size(), size_t(kWidth * kHeight * 4));
    }

    Pixel at(int x, int y) const {
        // Rows follow each other without padding: the pixel at (5, 2) starts at byte (2 * 300 + 5)
        // * 4 = 2420.
        const uint8_t* pixel = &rgba[(y * kWidth + x) * 4];
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }

    /// The smallest box around the pixels that are at least half covered.
    Box ink() const {
        // Starts inside out, so that the first covered pixel sets every side. If nothing is
        // covered, the width and height come out negative.
        int left = kWidth, top = kHeight, right = 0, bottom = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (at(x, y)[3] < 128) continue;
                // The right and bottom edges are exclusive, hence the + 1. Rows are met in rising
                // order, so bottom needs no max.
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = y + 1;
            }
        }
        return {float(left), float(top), float(right - left), float(bottom - top)};
    }

    // Counts lines that contain the message, not occurrences of it.
    int logged(std::string_view message) const {
        const std::string lines = log.text();
        return int(std::ranges::count_if(split(lines, '\n'), [&](std::string_view line) {
            return line.find(message) != line.npos;
        }));
    }

    test::LogCapture log;
    test::TempFolder folder;
    std::unique_ptr<Painter> painter = quest::makePainter(MERIDEL_ASSETS);
    Bytes rgba;
    std::vector<TextRun> runs;
};

TEST_F(PainterTest, DrawsShapesInOrderAsPremultipliedRgba) {
    // Later items cover earlier ones, and strokes straddle the outline: the red frame's left edge
    // at 140 with a stroke of 8 paints 136 to 144, so 137 and 142 are red while 134 and 145 are
    // clear. The last item has an unknown kind and must leave the clear probes clear.
    paint({{.w = 100, .h = 100, .radius = 30, .color = 0xFF0000FF},
           {.x = 50, .y = 40, .w = 70, .h = 20, .color = 0x80FF0000},
           {.x = 140, .y = 20, .w = 40, .h = 60, .radius = 4, .color = 0xFFFF0000, .stroke = 8},
           {.kind = ItemKind::Circle, .x = 250, .y = 50, .w = 40, .color = 0xFF00FF00, .stroke = 6},
           {.kind = ItemKind::Circle, .x = 250, .y = 50, .w = 10, .color = 0xFFFF0000},
           {.kind = ItemKind(7), .w = 300, .h = 100}});
    // Half-transparent red over blue gives 128 red and 255 * 127 / 255 = 127 blue, still opaque.
    // At x = 110 the same bar is past the blue's edge at 100, so it stands alone as premultiplied
    // {128, 0, 0, 128}. The probe at (5, 5) falls outside the rounded corner.
    const struct {
        int x, y;
        Pixel color;
    } probes[] = {{20, 20, kBlue}, {5, 5, kClear},    {70, 50, {128, 0, 127, 255}},
                  {137, 50, kRed}, {134, 50, kClear}, {110, 50, {128, 0, 0, 128}},
                  {142, 50, kRed}, {145, 50, kClear}, {291, 50, kGreen},
                  {256, 50, kRed}, {270, 50, kClear}, {295, 50, kClear}};
    for (const auto& [x, y, color] : probes) {
        EXPECT_THAT(at(x, y), IsAbout(color)) << x << ", " << y;
    }

    // A refused size must leave the caller's buffer untouched, while a valid one resizes and
    // clears it: 1 x 1 with no items is four zero bytes.
    const Bytes before = rgba;
    EXPECT_FALSE(painter->paint(0, 10, {}, rgba, nullptr));
    EXPECT_FALSE(painter->paint(10, -1, {}, rgba, nullptr));
    EXPECT_EQ(rgba, before);
    ASSERT_TRUE(painter->paint(1, 1, {}, rgba, nullptr));
    EXPECT_EQ(rgba, Bytes(4));
}

TEST_F(PainterTest, SetsTheBrandFontInThreeWeights) {
    // The advances of "Meridel" in the font files, in thousandths of the size.
    const struct {
        // Values outside the enum must still give a font: with bold set, Weight(-1) is as wide as
        // bold Medium, and Weight(5) is as wide as ExtraBold.
        Weight weight;
        bool bold;
        float advance;
    } cases[] = {{Weight::Medium, false, 3576},
                 {Weight::Medium, true, 3667},
                 {Weight(-1), true, 3667},
                 {Weight::ExtraBold, true, 3713},
                 {Weight(5), false, 3713}};
    DisplayList items;
    for (const auto& [weight, bold, advance] : cases) {
        items.push_back({.kind = ItemKind::Text,
                         .text = "Meridel",
                         .size = 100,
                         .bold = bold,
                         .weight = weight});
    }
    paint(items);
    ASSERT_EQ(runs.size(), std::size(cases));
    for (size_t i = 0; i < runs.size(); ++i) {
        // At size 100, an advance of 3576 thousandths is 357.6 pixels. That is wider than the
        // surface, so the reported width must not be clipped to it.
        EXPECT_NEAR(widthOf(runs[i]), cases[i].advance / 10, 0.5f) << i;
    }
    // A fallback to another font would have been logged.
    EXPECT_EQ(log.text(), "");
}

TEST_F(PainterTest, PutsOneLineOnItsBaselineWhereItReports) {
    for (const Align align : {Align::Left, Align::Centre, Align::Right}) {
        // Both the newline and the line separator must stay within one line; a second line would
        // move the ink away from 30 to 60.
        paint({text("H\nH\u2028H", 0, align)});
        const TextRun& run = runs.at(0);
        // Align counts 0, 1, 2 from left to right, so half of it is the share of the width that
        // lies left of the anchor. A centred run 60 wide would start at 70: 70 + 60 * 1 / 2 = 100.
        EXPECT_FLOAT_EQ(run.left + widthOf(run) * float(align) / 2, 100);
        const Box drawn = ink();
        // The 3 allows for the blank margin beside an H. A right-aligned run wider than 100 starts
        // left of the surface, where its ink is cut off at 0.
        EXPECT_NEAR(drawn.x, std::max(run.left + 3, 0.0f), 2);
        EXPECT_NEAR(drawn.right(), run.right - 3, 2);
        EXPECT_NEAR(drawn.y, 30, 1);
        EXPECT_EQ(drawn.bottom(), 60);
    }
}

TEST_F(PainterTest, ShortensToTheLongestStartThatFits) {
    paint({text("Loading..."), text("Caféé..."), text("a "), text("a")});
    // The limits below are set from widths measured here, so they hold whatever the font's exact
    // advances are.
    const float loading = widthOf(runs.at(0)), cafe = widthOf(runs.at(1));
    // A trailing space counts towards the width.
    EXPECT_GT(widthOf(runs.at(2)), widthOf(runs.at(3)));

    const std::string huge = "Caféééé" + std::string(1 << 20, 'W');
    // A limit just above the full width keeps the text whole; one pixel less costs a letter. An é
    // takes more than one byte in UTF-8, so those cases also show that the cut falls between
    // characters. The dots remain even where they don't fit, and malformed bytes that fit are
    // reported unchanged.
    const std::pair<PanelItem, const char*> cases[] = {
        {text("Loading...", loading + 0.01f), "Loading..."},
        {text("Loading...", loading - 1), "Loadin..."},
        {text("Cafééééé", cafe + 1), "Caféé..."},
        {text("Cafééééé", cafe - 1, Align::Centre), "Café..."},
        {text(huge, cafe + 1), "Caféé..."},
        {text("Anything", 1), "..."},
        {text("...", 1), "..."},
        {text("Bad \xFF\xC3", 500), "Bad \xFF\xC3"},
        {text("", 1), ""}};
    DisplayList items;
    for (const auto& [item, shown] : cases) {
        items.push_back(item);
    }
    // One old run is kept, and the painter called directly rather than through the helper that
    // clears them, to show that new runs are appended. Run 1 + i thus belongs to item i.
    runs.resize(1);
    ASSERT_TRUE(painter->paint(kWidth, kHeight, items, rgba, &runs));
    ASSERT_EQ(runs.size(), 1 + items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        // The run keeps the full text beside what was shown. EXPECT_TRUE doesn't print its
        // operands, one of which is over a mebibyte long.
        EXPECT_TRUE(runs[1 + i].text == items[i].text);
        EXPECT_EQ(runs[1 + i].shown, cases[i].second);
    }
    // Run 4 is the centred case: its ends lie evenly about 100, also after shortening, so they add
    // up to 200.
    EXPECT_FLOAT_EQ(runs[4].left + runs[4].right, 200);
}

TEST_F(PainterTest, FallsBackUnlessEveryBrandFontLoads) {
    // Two of the three files are good copies, so only the third can cause the fallback.
    for (const char* name : {kBrandFontFiles[0], kBrandFontFiles[1]}) {
        std::string font;
        ASSERT_TRUE(readFile(std::string(MERIDEL_ASSETS "/") + name, font));
        folder.write(name, font);
    }
    folder.write(kBrandFontFiles[2], "not a font");
    paint({text("Hamburg")});
    // Measured with the real fonts, before the painter is replaced by one that looks in the
    // prepared folder.
    const float brandWidth = widthOf(runs.at(0));

    painter = quest::makePainter(folder.path());
    paint({text("Hamburg")});
    EXPECT_EQ(logged("Panel: the brand font didn't load from " + folder.path()), 1);
    EXPECT_NE(widthOf(runs.at(0)), brandWidth);
    EXPECT_GT(ink().w, 100);
}

TEST_F(PainterTest, StretchesOrCropsPictures) {
    ASSERT_TRUE(
        painter->addImage("wide", stripes(50, 100, {kRed, kGreen, {0, 0, 255, 128}, kRed})));
    // A width of 70000 doesn't fit in 16 bits, and must be taken all the same.
    ASSERT_TRUE(painter->addImage("thin", stripes(70000, 1, {kRed})));
    paint({picture("thin", {210, 90, 50, 10}), picture("wide", {0, 0, 100, 100}),
           picture("wide", {100, 0, 100, 100}, true), picture("wide", {200, 0, 100, 20}, true),
           picture("wide", {200, 50, 0, 10}), picture("unknown", {200, 50, 100, 10})});
    // The file holds blue at full strength with an alpha of 128; the buffer holds it multiplied:
    // 255 * 128 / 255 = 128.
    const Pixel halfBlue{0, 0, 128, 128};
    const std::pair<int, Pixel> probes[] = {{0, kRed},   {40, kGreen},  {60, halfBlue},
                                            {99, kRed},  {101, kGreen}, {198, halfBlue},
                                            {210, kRed}, {240, kGreen}};
    for (const auto& [x, color] : probes) {
        EXPECT_THAT(at(x, 10), IsAbout(color)) << x;
    }
    // Neither the box without width nor the unknown name, whose box covers this pixel, may draw
    // anything.
    EXPECT_EQ(at(250, 55), kClear);
}

TEST_F(PainterTest, HoldsAPictureUntilItIsReplacedOrRemoved) {
    const auto drawn = [&] {
        paint({picture("p", {0, 0, 10, 10})});
        return at(5, 5);
    };
    // Removing a name that was never added must do no harm.
    painter->removeImage("p");
    EXPECT_EQ(drawn(), kClear);
    ASSERT_TRUE(painter->addImage("p", stripes(2, 2, {kRed})));
    ASSERT_TRUE(painter->addImage("p", stripes(2, 2, {kGreen})));

    // None of these failed additions may disturb the picture already held under the name.
    EXPECT_FALSE(painter->addImage("p", {}));
    EXPECT_FALSE(painter->addImage("p", Bytes(100, 7)));
    EXPECT_FALSE(painter->addImageFile("p", "", kPanelPictureLimits, nullptr));
    EXPECT_FALSE(painter->addImageFile("p", folder / "absent.png", kPanelPictureLimits, nullptr));
    EXPECT_EQ(drawn(), kGreen);
    painter->removeImage("p");
    EXPECT_EQ(drawn(), kClear);
}

TEST_F(PainterTest, HalvesALargeFileByAveraging) {
    // The file is 8 x 3, with stripes 2 wide. The odd height means that halving can't pair up the
    // rows evenly.
    ASSERT_TRUE(writeFile(folder / "photo.png", stripes(2, 3, {kRed, kBlue, kGreen, kGreen})));
    const auto add = [&](const std::string& name, int maxSize) {
        PictureLimits limits = kPanelPictureLimits;
        limits.maxSize = maxSize;
        return painter->addImageFile(name, folder / "photo.png", limits, nullptr);
    };
    ASSERT_TRUE(add("kept", 4));
    ASSERT_TRUE(add("halved", 3));
    ASSERT_TRUE(add("quartered", 2));
    paint({picture("kept", {0, 0, 80, 10}), picture("halved", {0, 10, 4, 10}),
           picture("quartered", {0, 20, 2, 10})});
    // Each stripe of "kept" is drawn 20 wide. Column 13 is past the middle of the first, where a
    // reduced copy, smoothly enlarged, would already mix in blue.
    EXPECT_THAT(at(13, 5), IsAbout(kRed));
    EXPECT_THAT(at(1, 15), IsAbout(kBlue));
    // This column covers the red and the blue stripe equally, so each channel is about 255 / 2.
    // Skipping pixels instead of averaging them would give a pure colour.
    EXPECT_THAT(at(0, 25), IsAbout(Pixel{128, 0, 128, 255}));
}

// Each bound is met before what it bounds is spent: the file's bytes before it is read, and the
// pixels and what the platform's codec holds at its peak before anything is decoded.
TEST_F(PainterTest, RefusesAFileBeyondWhatItIsShownAsBeforeDecodingIt) {
    const Bytes photo = stripes(1024, 1024, {kRed});
    ASSERT_TRUE(writeFile(folder / "photo.png", photo));
    // Asked of the platform's own decoder, so that the memory bound below is exact wherever the
    // test runs.
    const std::optional<uint64_t> peak =
        quest::makeDecoder(0, 0).peakBytes(photo.data(), photo.size());
    ASSERT_TRUE(peak);
    Bytes padded = photo;
    // The shift binds first: 1048576 | 1 is 1048577, one byte over 1 MiB. The start is still the
    // valid picture, so only the size can be the reason to refuse it.
    padded.resize(1 << 20 | 1);
    ASSERT_TRUE(writeFile(folder / "padded.png", padded));

    // The pixel and memory bounds equal what the photo needs, so taking it shows that they are
    // inclusive. Each refusal then comes from a bound lowered by just one.
    const PictureLimits edge{.fileBytes = 1 << 20, .pixels = 1024 * 1024, .decodeBytes = *peak};
    const auto limitsWith = [&](auto change) {
        PictureLimits limits = edge;
        change(limits);
        return limits;
    };
    const struct {
        const char* file;
        PictureLimits limits;
        // Compared with the start of the message only, as the amounts that may follow depend on
        // the platform.
        const char* refusal; // none when it is taken
    } cases[] = {
        {"photo.png", edge, nullptr},
        {"padded.png", edge, "the file is over 1 MiB"},
        {"photo.png", limitsWith([](PictureLimits& l) { l.pixels -= 1; }),
         "the picture is too large (1024 x 1024)"},
        {"photo.png", limitsWith([](PictureLimits& l) { l.decodeBytes -= 1; }),
         "the picture would take "},
        {"absent.png", edge, "the file can't be read"},
    };
    for (const auto& c : cases) {
        std::string error;
        // Each case starts without the picture, so that one taken earlier can't influence the
        // answer.
        painter->removeImage("p");
        EXPECT_EQ(painter->addImageFile("p", folder / c.file, c.limits, &error), !c.refusal)
            << c.file << ": " << error;
        if (c.refusal) {
            EXPECT_THAT(error, testing::StartsWith(c.refusal)) << c.file;
        }
        // A caller that doesn't want the reason gets the same answer.
        painter->removeImage("p");
        EXPECT_EQ(painter->addImageFile("p", folder / c.file, c.limits, nullptr), !c.refusal)
            << c.file;
    }
}

TEST_F(PainterTest, LoadsAssetsWhenDrawnAndMissesOneOnce) {
    const DisplayList items = {picture("asset:meridel.png", {0, 0, 72, 72}),
                               picture("asset:absent.png", {100, 0, 72, 72})};
    // Nothing was added beforehand: drawing a name with the "asset:" prefix is what loads it. The
    // second paint must remember that the other asset is missing, or its line would be logged
    // twice.
    paint(items);
    paint(items);
    EXPECT_NEAR(ink().right(), 72, 3);
    EXPECT_EQ(logged("Panel: no image"), 1);
    EXPECT_THAT(log.text(), HasSubstr("Panel: no image asset:absent.png\n"));
    EXPECT_THAT(log.text(),
                HasSubstr("Panel: asset:absent.png was left out: the file can't be read\n"));
}

TEST_F(PainterTest, ThreadsPaintWhileAPictureComesAndGoes) {
    const Bytes file = stripes(64, 64, {kRed});
    DisplayList items = {picture("p", {0, 0, 100, 100}), text("Thread")};
    for (float x = 0; x < kWidth; x += 2) {
        // These 150 circles are translucent and overlap, so one that is missed or drawn twice
        // changes the bytes. They also make each paint long enough for the picture to change
        // meanwhile.
        quest::addCircleItem(items, x, 80, 10, 0x20000000 + uint32_t(x));
    }
    paint(items);
    // The frame without the picture; the paint below leaves the one with it in rgba. A paint in a
    // thread must equal one of the two entirely, so the picture may not come or go halfway
    // through.
    const Bytes without = rgba;
    painter->addImage("p", file);
    paint(items);

    std::atomic<int> painting = 2;
    const auto work = [&] {
        for (int round = 0; round < 8; ++round) {
            // Each round has its own buffer, because both threads read the shared rgba, which must
            // stay unchanged while they run.
            Bytes pixels;
            EXPECT_TRUE(painter->paint(kWidth, kHeight, items, pixels, nullptr));
            EXPECT_TRUE(pixels == rgba || pixels == without);
        }
        --painting;
    };
    // The threads are declared after what they use, so they are joined before any of it is
    // destroyed.
    const std::jthread first(work), second(work);
    while (painting > 0) {
        painter->removeImage("p");
        painter->addImage("p", file);
    }
}

} // namespace
} // namespace mrd::ui
