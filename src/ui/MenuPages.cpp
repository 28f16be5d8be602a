#include "ui/MenuPages.h"

#include "ui/HomePage.h"
#include "ui/ScanPages.h"
#include "ui/ScenePages.h"
#include "ui/SendPages.h"

namespace quest {
namespace {

bool hidesMenu(const MenuState& state) {
    if (state.screen == Screen::SendScan) {
        return state.send.step == SendStep::Starting || state.send.pairing();
    }
    return state.screen == Screen::Capturing || state.screen == Screen::InScene;
}

MenuModel pageOfScreen(const MenuState& state, uint64_t* scanPage) {
    switch (state.screen) {
        case Screen::Home: return homePage(state);
        case Screen::ScanSaved: return scanSavedPage(state);
        case Screen::MyScans: return scanListPage(state, scanPage);
        case Screen::ScanDetail: return scanDetailPage(state);
        case Screen::DeleteScan: return deleteScanPage(state);
        case Screen::RenameScan: return renameScanPage(state);
        case Screen::OpeningScan: return openingScanPage(state);
        case Screen::SendScan: return sendPage(state);
        case Screen::SceneCard: return sceneCardPage(state);
        case Screen::OpeningScene: return openingScenePage(state);
        case Screen::ScenePortals: return portalsPage(state);
        case Screen::Capturing:
        case Screen::InScene: break;
    }
    return {};
}

} // namespace

MenuModel buildMenuModel(const MenuState& state, uint64_t* scanPage) {
    if (scanPage) *scanPage = state.scanPage;
    if (hidesMenu(state)) return {};
    MenuModel page = pageOfScreen(state, scanPage);
    page.shown = true;
    return page;
}

} // namespace quest
