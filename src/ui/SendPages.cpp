/*
 * Builds the page for the current step of sending a scan, and puts failure codes and transfer
 * phases into words. sendPage is the way in: it picks a builder by the send step, and the builder
 * fills a model from the menu state without changing it. The failure page takes its text from
 * sendFailureText and its button label from isRetryableSendFailure, while the sending page gets
 * its first line from sendProgressLabel. Steps without a page give an empty model.
 */
#include "ui/SendPages.h"

#include <charconv>
#include <string_view>
#include <utility>

#include "ui/PageParts.h"
#include "ui/ScanPages.h"
#include "ui/TextFormat.h"

namespace quest {
namespace {

constexpr size_t kFailureLines = 5;

// Lower case and with its article because it lands inside sentences, as in "Fernhold already had
// the scan."
constexpr char kUnnamedScan[] = "the scan";

// Codes are compared whole, with case. Two kinds are missing here because their sentences need a
// value filled in: "other" takes the scan's name and "space.device:" a number, so sendFailureText
// composes those itself.
constexpr std::pair<std::string_view, const char*> kFailureTexts[] = {
    {"expired",
     "This pairing code has expired or was used. Open Connect phone in Fernhold again and scan "
     "the new code."},
    {"busy", "Fernhold is receiving from another device. Try again when it has finished."},
    {"space.computer", "Free some space on your computer, then send again."},
    {"incomplete", "The scan didn't arrive whole. Send it again."},
    {"certificate",
     "The computer didn't match its pairing code. Open Connect phone in Fernhold again and scan "
     "the new code."},
    {"network",
     "The transfer stopped. Check that both are on the same Wi-Fi, then send again. The scan is "
     "still on this headset."},
    {"unreachable",
     "This headset can't reach Fernhold. Put both on the same Wi-Fi (guest Wi-Fi keeps devices "
     "apart) and let Fernhold through the computer's firewall, then try again."},
    {"storage",
     "The headset couldn't get the scan ready to send. Restart the app, then send again."},
    {"noPhotos", "This scan has no photos to send."},
    {"folder", "This scan can't be read. Record it again."},
};

// The 250 of "space.device:250"; 0 for any other code.
int missingMegabytes(std::string_view code) {
    // from_chars leaves the 0 in place when no digits follow the prefix or the number doesn't fit
    // an int, so a malformed code looks like one without a size. Parsing stops at the first
    // character that isn't a digit. A minus sign is accepted, which is why the caller tests for
    // more than 0.
    constexpr std::string_view kPrefix = "space.device:";
    int megabytes = 0;
    if (code.starts_with(kPrefix)) {
        std::from_chars(code.data() + kPrefix.size(), code.data() + code.size(), megabytes);
    }
    return megabytes;
}

// The early return keeps front() off an empty list. The selected scan may be null: scanDisplayName
// then makes a name from the date in the id.
std::string nameOfScan(const MenuState& state) {
    if (state.sendScanIds.empty()) return kUnnamedScan;
    return scanDisplayName(state.selectedScan(), state.sendScanIds.front());
}

MenuModel unavailablePage() {
    MenuModel page{.title = "Sending isn't available",
                   .entries = {{.id = MenuButton::LeaveSend, .label = "Back", .selected = true}}};
    addParagraph(page,
                 "Restart the app, then try again. If it keeps happening, update Meridel on the "
                 "headset.",
                 kNoticeLines);
    return page;
}

MenuModel permissionPage() {
    return {.title = "Connect computer",
            .lines = {"Allow the headset cameras when asked:",
                      "they read the pairing code Fernhold shows."},
            .entries = {{MenuButton::LeaveSend, "Cancel"}}};
}

MenuModel cameraFailedPage() {
    return {.title = "The camera didn't start",
            .lines = {"Restart the app, then try again."},
            .entries = {{.id = MenuButton::RetrySend, .label = "Try again", .selected = true},
                        {MenuButton::LeaveSend, "Back"}}};
}

// Shown in place of the found page when the computer's address isn't on the headset's network.
// Reading a new code is the preselected way on, but sending stays possible while canSend holds.
MenuModel otherNetworkPage(const MenuState& state) {
    return {
        .title = "Pick your Wi-Fi in Fernhold",
        .lines = {"Its pairing code names " + state.send.computerAddress + ", which",
                  "isn't on the headset's network. In Fernhold, choose",
                  "the adapter on your Wi-Fi, then scan the new code."},
        .entries = {{.id = MenuButton::RetrySend, .label = "Scan the new code", .selected = true},
                    {.id = MenuButton::StartSend,
                     .label = "Send anyway",
                     .enabled = state.canSend,
                     .halfWidth = true},
                    {.id = MenuButton::LeaveSend, .label = "Cancel", .halfWidth = true}}};
}

// Shows the pairing code so that the user can compare it with the one in Fernhold before anything
// is sent. lastSendBusy changes only the button's label; whether it can be pressed depends on
// canSend alone.
MenuModel foundPage(const MenuState& state) {
    MenuModel page{.title = "Send to computer",
                   .lines = {"Found Fernhold on " + state.send.computerAddress,
                             composeLine("Check that Fernhold shows %s under its code.",
                                         state.send.pairingCode.c_str())},
                   .entries = {{.id = MenuButton::StartSend,
                                .label = state.lastSendBusy ? "Finishing the last send…" : "Send",
                                .selected = true,
                                .enabled = state.canSend},
                               {MenuButton::LeaveSend, "Cancel"}},
                   .hint = "Encrypted, straight to your computer."};
    // Without a selected scan there are no photo count and size to give, so the line is left out
    // and the buttons stay.
    if (const mrd::scan::ScanInfo* scan = state.selectedScan()) {
        page.lines.push_back(composeLine("%s: %d photos, %s", nameOfScan(state).c_str(),
                                         scan->photos, formatSize(double(scan->bytes)).c_str()));
    }
    return page;
}

MenuModel sendingPage(const MenuState& state) {
    const SendStatus& send = state.send;
    return {.title = "Sending scan",
            .lines = {sendProgressLabel(send.phase, send.index, send.count), nameOfScan(state)},
            .entries = {{MenuButton::LeaveSend, "Cancel"}},
            .hint = "Keep the headset on until it's done",
            .progress = steppedProgress(send.progress)};
}

// Having added nothing is a success too: with `added` at 0 the scan was in the library before, and
// only the sentence differs.
MenuModel sentPage(const MenuState& state) {
    return {.title = "On your computer",
            .lines = {composeLine(state.send.added > 0 ? "Fernhold added %s to its library."
                                                       : "Fernhold already had %s.",
                                  nameOfScan(state).c_str()),
                      "Train it there."},
            .entries = {{.id = MenuButton::MyScans, .label = "My scans", .selected = true},
                        {MenuButton::Home, "Home"}}};
}

// The button has the id RetrySend in both cases. Its label tells the user whether the old pairing
// code will do or a new one must be found.
MenuModel failedPage(const MenuState& state) {
    const std::string& code = state.send.failure;
    const char* const retry =
        isRetryableSendFailure(code) ? "Try again" : "Look for the pairing code";
    MenuModel page{.title = "Couldn't send",
                   .entries = {{.id = MenuButton::RetrySend, .label = retry, .selected = true},
                               {MenuButton::LeaveSend, "Back"}}};
    addParagraph(page, sendFailureText(code, nameOfScan(state)), kFailureLines);
    return page;
}

} // namespace

// Any code but these two counts as retryable, including unknown and empty ones.
bool isRetryableSendFailure(const std::string& code) {
    return code != "expired" && code != "certificate";
}

// The fixed texts are tried first, then the two composed ones, then the general sentence.
// "space.device:250" asks for 250 MB to be freed, while "space.device:" yields 0 and falls through
// to the end.
std::string sendFailureText(const std::string& code, const std::string& scanName) {
    for (const auto& [known, text] : kFailureTexts) {
        if (code == known) return text;
    }
    if (code == "other") {
        return composeLine("Fernhold couldn't add %s. Check the message in Fernhold.",
                           scanName.empty() ? kUnnamedScan : scanName.c_str());
    }
    if (const int megabytes = missingMegabytes(code); megabytes > 0) {
        return composeLine(
            "Free %d MB on this headset: the scan is packed into one file before it's sent.",
            megabytes);
    }
    return "The transfer stopped. Send it again.";
}

// Checking and finishing return early and so never carry a count. Other phases do if several scans
// are sent: "packing" with index 1 of 3 gives "Packing the scan · 2 of 3". A single scan or an
// index out of range leaves the count off, and an unknown phase reads "Sending".
std::string sendProgressLabel(const std::string& phase, int32_t index, int32_t count) {
    if (phase == "checking") return "Fernhold is checking the scan";
    if (phase == "finishing") return "Finishing";

    std::string label = "Sending";
    if (phase == "packing") label = "Packing the scan";
    if (phase == "connecting") label = "Connecting";
    if (count > 1 && index >= 0 && index < count) {
        label += mrd::format(" · %d of %d", index + 1, count);
    }
    return label;
}

MenuModel sendPage(const MenuState& state) {
    switch (state.send.step) {
        case SendStep::Unavailable: return unavailablePage();
        case SendStep::AskingForCamera: return permissionPage();
        case SendStep::CameraFailed: return cameraFailedPage();
        case SendStep::Found:
            return state.send.sameNetwork ? foundPage(state) : otherNetworkPage(state);
        case SendStep::Sending: return sendingPage(state);
        case SendStep::Done: return sentPage(state);
        case SendStep::Failed: return failedPage(state);
        // These steps have no page here; during the last two the status panel shows the pairing
        // card instead of the menu. They are listed rather than left to a default, so that a
        // compiler that checks enum switches can point out a new step.
        case SendStep::Starting:
        case SendStep::StartingCamera:
        case SendStep::LookingForCode: break;
    }
    return {};
}

} // namespace quest
