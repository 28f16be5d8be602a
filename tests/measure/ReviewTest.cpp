/*
 * Runs the review, which draws a fixed set of panels, saves each as a PNG and lists them in
 * report.txt, and checks the log, the files and single pixels. The first test uses the platform's
 * painter, the second one that always fails, each with a temporary folder of its own. The last two
 * need no painter: they give a panel or ready-made results straight to the check for stray texts
 * and to the report's formatter. A new or removed panel changes the counts expected here.
 */
#include "measure/Review.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "base/Files.h"
#include "base/Text.h"
#include "measure/ReviewReport.h"
#include "platform/Services.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "ui/Painter.h"

namespace quest {
namespace {

using mrd::test::LogCapture;
using mrd::test::TempFolder;
using mrd::ui::TextRun;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Refuses every request, so that writeReview has to get through to its report without a single
// picture.
class BrokenPainter : public mrd::ui::Painter {
public:
    bool ready() const override { return false; }
    bool paint(int, int, const mrd::ui::DisplayList&, std::vector<uint8_t>&,
               std::vector<TextRun>*) override {
        return false;
    }
    bool addImage(const std::string&, const std::vector<uint8_t>&) override { return false; }
    bool addDecodedImage(const std::string&, mrd::Image) override { return false; }
    bool addImageFile(const std::string&, const std::string&, const mrd::ui::PictureLimits&,
                      std::string*) override {
        return false;
    }
    void removeImage(const std::string&) override {}
};

// The four RGBA bytes at a place that must lie within the picture. A picture that can't be decoded
// gives an empty vector, so that the comparison with four values fails rather than reading past
// the end.
std::vector<uint8_t> pixelOf(const std::string& png, size_t x, size_t y) {
    mrd::Image image;
    if (!makeDecoder(0, 0)(reinterpret_cast<const uint8_t*>(png.data()), png.size(), image, nullptr,
                           mrd::kMaxImagePixels)) {
        return {};
    }
    const auto pixel = image.pixels.begin() + ptrdiff_t((y * image.width + x) * 4);
    return {pixel, pixel + 4};
}

// The report's remarks, each after the id of the panel that it is about.
std::vector<std::string> remarksOf(const std::string& report) {
    std::vector<std::string> remarks;
    std::string id;
    for (const std::string_view line : mrd::split(report, '\n')) {
        // Remarks are indented by two spaces, which are kept. Any other line starts a new entry,
        // and its first word is the id for the remarks that follow; the report's opening lines
        // pass through here too, but have no remarks.
        if (line.starts_with("  ")) {
            remarks.push_back(id + std::string(line));
        } else {
            id = line.substr(0, line.find(' '));
        }
    }
    return remarks;
}

auto about(int value, int tolerance) {
    return testing::AllOf(testing::Ge(value - tolerance), testing::Le(value + tolerance));
}

TEST(Review, DrawsEveryLayoutWithThePlatformsPainter) {
    const TempFolder data;
    // Not a picture, and in the way of one of the panels: the pixel read from this file at the end
    // shows that it was replaced.
    data.write("review/label.png", "from an earlier run");
    const LogCapture log;
    writeReview(*makePainter(MERIDEL_ASSETS), data / "review");

    EXPECT_THAT(log.text(), HasSubstr("Review: 83 of 83 panels saved to " + data / "review"));
    EXPECT_THAT(log.text(), Not(HasSubstr(" W ")));
    const std::filesystem::directory_iterator files(mrd::toPath(data / "review"));
    // The 83 pictures and report.txt. The old label.png was overwritten, so it adds nothing.
    EXPECT_EQ(std::distance(begin(files), end(files)), 84);

    // Only the two texts that were made too long are shortened, and nothing leaves its card.
    const std::string report = data.read("review/report.txt");
    EXPECT_THAT(remarksOf(report),
                ElementsAre(StartsWith("scenes-page-2  shortened: \"A rather long name"),
                            StartsWith("label-long  shortened: \"The Old Cathedral")));
    EXPECT_THAT(report, HasSubstr("\nscene-card  1024 x 920 px, 36.9 deg wide at 1.00 m, "
                                  "smallest text 28 px = 16.7 dp\n"));
    EXPECT_THAT(report, HasSubstr("\nlabel  768 x 160 px, 27.0 deg wide at 1.50 m"));

    const std::string card = data.read("review/scene-card.png");
    EXPECT_THAT(pixelOf(card, 512, 900), ElementsAre(0, 0, 0, 0)) << "below the page";
    EXPECT_THAT(pixelOf(card, 700, 430), ElementsAre(0xFF, 0x81, 0x5C, 0xFF)) << "main button";
    EXPECT_THAT(pixelOf(card, 800, 138),
                ElementsAre(about(46, 2), about(55, 2), about(95, 2), 0xFF))
        << "the sample picture's sky";
    // The tolerance is narrow enough to tell the two forms of alpha apart: premultiplied by 0xEB,
    // the red 0x17 (23) would be 21, and 22 is the least that passes.
    EXPECT_THAT(pixelOf(data.read("review/label.png"), 20, 80),
                ElementsAre(about(0x17, 1), about(0x1F, 1), about(0x1B, 1), 0xEB))
        << "straight alpha";
}

TEST(Review, SaysWhatItCouldNotDrawOrWrite) {
    const TempFolder data;
    BrokenPainter painter;
    const LogCapture log;
    writeReview(painter, data / "review");
    EXPECT_THAT(log.text(), HasSubstr("the sample picture didn't load"));
    EXPECT_THAT(log.text(), HasSubstr("Review: label-long wasn't drawn or saved"));
    EXPECT_THAT(log.text(), HasSubstr("Review: 0 of 83 panels saved"));
    // This has to come before the second run below, which writes to the same log and does fail to
    // write.
    EXPECT_THAT(log.text(), Not(HasSubstr("can't write")));
    // The report is written even when no panel was drawn, and without any text the smallest size
    // is given as 0.
    EXPECT_THAT(data.read("review/report.txt"), EndsWith("0 px = 0.0 dp  NOT DRAWN\n"));

    // A file stands where the folder should be, so nothing can be created below it.
    const std::string blocked = data.write("a file", "");
    writeReview(painter, blocked);
    EXPECT_THAT(log.text(), HasSubstr("Review: can't write " + blocked + "/report.txt"));
}

TEST(Review, JudgesTextsAgainstTheFirstRectangleWithinThePanel) {
    ReviewPanel panel{.width = 200, .height = 100};
    // Not a rectangle, so it is passed over; taken as the card, it would leave every text below
    // outside.
    addCircleItem(panel.items, 0, 0, 5, 0);
    // Covers x 10 to 510 and y 20 to 80, but the panel ends at 200, so that is the right edge that
    // counts.
    addRectItem(panel.items, 10, 20, 500, 60, 0, 0);
    const auto outside = [&](float left, float right, float baseline) {
        return panel.runOutsideCard(
            {.left = left, .right = right, .baseline = baseline, .size = 50});
    };
    // Half a pixel over an edge is still allowed: 9.6 and 200.4 pass, 9.4 and 200.6 don't. The
    // height of the letters counts too, so a text of 50 px fits between y 20 and 80 only with its
    // baseline from about 59.5 to 69.5.
    EXPECT_FALSE(outside(9.6f, 200.4f, 59.6f));
    EXPECT_FALSE(outside(10, 200, 69.4f));
    EXPECT_TRUE(outside(9.4f, 200, 60));
    EXPECT_TRUE(outside(10, 200.6f, 60));
    EXPECT_TRUE(outside(10, 200, 59.4f));
    EXPECT_TRUE(outside(10, 200, 69.6f));
}

TEST(Review, ReportsHiddenMenusOverfullCardsAndStrayTexts) {
    const ReviewFixture hidden{.id = "in-scene", .menuState = {.screen = Screen::InScene}};
    const ReviewFixture overfull{
        .id = "tall", .kind = ReviewFixture::Kind::Card, .lines = {{.size = 300}}};
    // The runs are made up, with the full text, the text as drawn, left, right, baseline and size.
    // "He..." differs from its full text and has its baseline at 336 on a card 320 px high, so it
    // earns both remarks; "fine" earns none, but its 30 px is the smallest size.
    const ReviewResult results[] = {
        {makeReviewPanel(hidden)},
        {.panel = makeReviewPanel(overfull),
         .runs = {{"Hello", "He...", 45, 900, 336, 300}, {"fine", "fine", 45, 99, 80, 30}},
         .saved = true}};

    const std::string report = formatReviewReport(results, "PC VR, today");
    // The hidden menu is left out of the count of panels, though it keeps its own line in the
    // list.
    EXPECT_THAT(report, HasSubstr("review mode\nPC VR, today\n1 panels, 1 drawn; 1 string(s) "
                                  "shortened to fit; 1 reaching outside a card.\n"));
    EXPECT_THAT(
        report,
        EndsWith("\n\nin-scene  (the menu hides here: nothing drawn)\n"
                 "tall  1024 x 320 px, 36.4 deg wide at 1.00 m, smallest text 30 px = 17.6 dp\n"
                 "  note: lines run off the card\n"
                 "  shortened: \"Hello\" -> \"He...\"\n"
                 "  outside its card: \"He...\" (x 45 to 900, baseline 336, 300 px)\n"));
}

} // namespace
} // namespace quest
