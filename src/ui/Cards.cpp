/*
 * Builds the wording of the cards as lists of styled lines, and the gallery label as a finished
 * display list. The line builders choose text, size and colour from their arguments alone and
 * leave positions to the card layout. Tour stops and hotspots bring text of unknown length, so two
 * helpers cut it first: one to a short summary, the other to a limited number of wrapped lines.
 */
#include "ui/Cards.h"

#include <algorithm>

#include "base/Text.h"
#include "gallery/Catalog.h"
#include "ui/Box.h"
#include "ui/CardLines.h"
#include "ui/TextFormat.h"

namespace quest {
namespace {

constexpr size_t kMaxStopTextBytes = 90;
constexpr size_t kMinStopTextBytes = 40; // a cut between words keeps at least this much

constexpr size_t kHotspotColumns = 50;
constexpr size_t kHotspotLines = 8;
constexpr float kHotspotTitleSize = 56;
constexpr float kHotspotTextSize = 40;
constexpr float kHotspotHintSize = 32;

constexpr int32_t kPairingDotPhases = 4;

constexpr float kLabelRadius = 40;
constexpr float kLabelMargin = 32;

// The limit counts bytes, not characters: 87 of text and 3 dots make 90. With the last blank at 84
// the result has 87 bytes. With the last blank at 30 too much would be lost, so the blank is
// ignored and the cut may fall inside a word.
std::string stopSummary(std::string_view text) {
    constexpr std::string_view kDots = "...";
    const std::string_view paragraph = text.substr(0, text.find('\n'));
    if (paragraph.size() <= kMaxStopTextBytes) return std::string(paragraph);

    const size_t room = kMaxStopTextBytes - kDots.size();
    const size_t blank = paragraph.rfind(' ', room);
    const bool betweenWords = blank != std::string_view::npos && blank >= kMinStopTextBytes;
    return std::string(mrd::utf8Prefix(paragraph, betweenWords ? blank : room)).append(kDots);
}

// `maxLines` must be at least 1, because the mark for cut text goes on the last line, which has to
// exist. Blank paragraphs take up no line.
std::vector<std::string> wrapParagraphs(std::string_view text, size_t maxLines) {
    std::vector<std::string> lines;
    bool more = true;
    while (more && lines.size() < maxLines) {
        const size_t end = text.find('\n');
        const std::string_view paragraph = text.substr(0, end);
        more = end != std::string_view::npos;
        if (more) text.remove_prefix(end + 1);
        if (trim(paragraph).empty()) continue;

        // A paragraph is offered only the lines that earlier ones left: after 5 of 8, it gets 3.
        const auto wrapped = wrapAndClampLines(paragraph, kHotspotColumns, maxLines - lines.size());
        lines.insert(lines.end(), wrapped.begin(), wrapped.end());
    }
    // Here `more` means that the line limit ended the loop before the piece after the last newline
    // was read. The check avoids a second mark on a line that already ends in one.
    if (more && !lines.back().ends_with("…")) lines.back() += "…";
    return lines;
}

} // namespace

std::vector<StatusLine> makeViewingCardLines(bool isScan, uint32_t splatCount, bool hasTour) {
    std::vector<StatusLine> lines;
    if (isScan) {
        lines = {headline("Your scan, where you made it"),
                 bodyLine(formatCount(splatCount) + " points from the headset's depth"),
                 bodyLine("Meridel Fernhold trains the full scene from it")};
    } else {
        lines = {headline("Viewing the scene"), bodyLine(formatCount(splatCount) + " splats")};
    }
    lines.push_back(
        hintLine(hasTour ? "Left stick flies, right stick turns. A and B: next and previous stop"
                         : "Left stick flies, right stick turns and rises, grip goes faster"));
    lines.push_back(hintLine("Menu button, or look at your palm and pinch: menu"));
    return lines;
}

std::vector<StatusLine> makeTourStopLines(uint32_t stopNumber, int32_t stopCount,
                                          const std::string& name, const std::string& text) {
    const std::string place = mrd::format("Stop %u of %d", stopNumber, stopCount);
    // A stop without a name uses its number as the headline, so the card still has one.
    std::vector<StatusLine> lines = {hintLine(place), headline(name.empty() ? place : name)};
    if (!text.empty()) lines.push_back(bodyLine(stopSummary(text)));
    lines.push_back(hintLine("A: next stop   B: previous"));
    return lines;
}

std::vector<StatusLine> makeHotspotCardLines(const std::string& title, const std::string& body,
                                             bool hasMedia) {
    std::vector<StatusLine> lines;
    if (!title.empty()) {
        lines.push_back(headline(title));
        lines.back().size = kHotspotTitleSize;
    }
    // The note about media takes the place of one body line, so body and note together stay within
    // 8 lines.
    for (std::string& line : wrapParagraphs(body, hasMedia ? kHotspotLines - 1 : kHotspotLines)) {
        lines.push_back(bodyLine(std::move(line), kHotspotTextSize));
    }
    if (hasMedia) {
        lines.push_back(
            bodyLine("Pictures, video or a link: see them on the web", kHotspotTextSize));
    }
    lines.push_back(bodyLine("Point away and pull the trigger to close", kHotspotHintSize));
    return lines;
}

std::vector<StatusLine> makePairingCardLines(const SendStatus& send) {
    const StatusLine cancel = hintLine("Menu button, or look at your palm and pinch: cancel");
    const bool starting = send.step == SendStep::StartingCamera;
    // While the camera is starting, earlier rejected codes are left aside and the start is shown
    // instead.
    if (!starting && send.rejectedCodes > 0) {
        return {headline("This pairing code can't be used", palette::kAmber),
                bodyLine("Update this app and Fernhold,"), bodyLine("then try again."), cancel};
    }

    // Ticks 0 to 3 give none to three dots, then the cycle repeats: tick 6 gives two. A negative
    // tick is raised to 0 first, since a negative remainder would turn into a huge string length.
    const std::string dots(size_t(std::max(send.pairingTick, 0) % kPairingDotPhases), '.');
    return {starting ? headline("Starting the camera", palette::kAmber)
                     : headline("Looking for the pairing code" + dots, palette::kGreen),
            bodyLine("In Meridel Fernhold: Connect phone"),
            bodyLine("Face the code from about 30 cm and hold still"), cancel};
}

mrd::ui::DisplayList makeSceneLabelItems(float width, float height, const std::string& title,
                                         const std::string& author, uint64_t views) {
    using namespace mrd::ui;
    // Both texts are centred on the middle of the panel, so the limit takes the margin off twice:
    // a panel 600 wide leaves 536.
    const float textWidth = width - 2 * kLabelMargin;
    DisplayList items;
    addFramedSheet(items, width, height, kLabelRadius, palette::kLabelBackground);
    items.push_back({.kind = ItemKind::Text,
                     .x = width / 2,
                     .y = 70,
                     .color = palette::kHeadline,
                     .text = title,
                     .size = 44,
                     .weight = Weight::ExtraBold,
                     .align = Align::Centre,
                     .maxWidth = textWidth});
    items.push_back({.kind = ItemKind::Text,
                     .x = width / 2,
                     .y = 122,
                     .color = palette::kBody,
                     .text = (author.empty() ? "" : author + " · ") + formatViews(views),
                     .size = 30,
                     .align = Align::Centre,
                     .maxWidth = textWidth});
    return items;
}

} // namespace quest
