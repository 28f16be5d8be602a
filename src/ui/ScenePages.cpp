/*
 * Builds the menu pages that lead into a gallery scene: its card, the page shown while it loads
 * and the list of portals. Each page function reads the menu state and returns a new model without
 * changing anything, so the same state gives the same page. The card page serves a scene and a
 * portal alike, and an error takes the place of the description there.
 */
#include "ui/ScenePages.h"

#include "gallery/Catalog.h"
#include "ui/PageParts.h"

namespace quest {
namespace {

// The description shares the page's width with the scene's picture.
constexpr size_t kDescriptionColumns = 30;
constexpr size_t kDescriptionLines = 4;

// The blank card is static because a reference to it is returned. With no card, the pages show
// empty texts.
const CatalogEntry& cardOf(const MenuState& state) {
    static const CatalogEntry kNoCard;
    return state.card ? *state.card : kNoCard;
}

std::string byline(const CatalogEntry& card) {
    const std::string views = formatViews(card.views);
    return card.ownerDisplayName.empty() ? views : "by " + card.ownerDisplayName + " · " + views;
}

} // namespace

MenuModel sceneCardPage(const MenuState& state) {
    const CatalogEntry& card = cardOf(state);
    const bool portal = state.portalQuestion;
    const bool failed = !state.cardError.empty();

    MenuModel page{
        .title = card.name,
        .hint = portal ? "The next scene opens around you" : "The scene opens around you",
        .picture = state.cardPicture};
    // A failed portal gets no line above its error, while a scene keeps its byline even then.
    if (!portal) {
        page.lines = {byline(card)};
    } else if (!failed) {
        page.lines = {"A portal to another scene"};
    }
    addParagraph(page, failed ? state.cardError : card.description, kDescriptionLines,
                 kDescriptionColumns);

    // After a failure only the label changes: the button keeps the id OpenCard.
    const char* const open = portal ? "Go there" : "View in VR";
    page.entries = {
        {.id = MenuButton::OpenCard, .label = failed ? "Try again" : open, .selected = true},
        {MenuButton::LeaveCard, portal ? "Stay here" : "Back"}};
    return page;
}

MenuModel openingScenePage(const MenuState& state) {
    return {.title = cardOf(state).name,
            .lines = {state.loadingText.empty() ? "Starting…" : state.loadingText},
            .entries = {{MenuButton::CancelScene, "Cancel"}},
            .hint = "Keep the headset on until it opens",
            .progress = steppedProgress(state.loadingProgress),
            .picture = state.cardPicture};
}

MenuModel portalsPage(const MenuState& state) {
    const std::span<const PortalRow> rows = rowsOf(state.portals);
    const ListPage list(rows.size(), state.portalPage);

    MenuModel page{.title = "Scenes"};
    page.lines = {rows.empty() ? "This scene has no portals."
                               : "Portals from this scene" + list.suffix()};
    // Button ids count from the top of the visible page. If firstRow is 6, row 7 gets
    // FirstPortalRow plus 1, so a press means a row only together with the page number.
    for (size_t i = list.firstRow; i < list.endRow; ++i) {
        page.entries.push_back({.id = buttonAt(MenuButton::FirstPortalRow, i - list.firstRow),
                                .label = rows[i].title,
                                .detail = rows[i].current ? "You are here" : "",
                                .enabled = !rows[i].current});
    }
    list.addTurnButtons(page, {MenuButton::PreviousPortals, "Previous"},
                        {MenuButton::NextPortals, "Next"});
    page.entries.push_back({MenuButton::BackToScene, "Back to the scene"});
    return page;
}

} // namespace quest
