/*
 * Declares the app's OpenXR actions, ties them to the inputs of three kinds of controller, and
 * once a frame gathers controllers and tracked hands into the shared input_ state. Setup runs in
 * an order that OpenXR demands: the action set and hand paths, then the actions, the suggested
 * bindings, the attachment to the session and last the aim spaces. Each frame, syncInput resets
 * input_ and lets readControllers and then readHands fill in their own sources, so later code
 * needn't know which device an input came from. buzz goes the other way, from the app to a
 * controller.
 */
#include "app/XrApp.h"

namespace quest {
namespace {

// Indexed by Side, like Binding::inputs and actions_.handPaths, so the three must keep the same
// order.
constexpr const char* kHandPaths[kSideCount] = {"/user/hand/left", "/user/hand/right"};
// The squeeze is analogue; a reading of exactly 0.5 doesn't count as held yet.
constexpr float kSqueezeThreshold = 0.5f;

// An action's input on the left and on the right controller; null where there is none.
struct Binding {
    // A pointer to member, so the tables below can be compile-time constants although the action
    // handles exist only after createActions has run.
    XrAction ControllerActions::*action;
    const char* inputs[kSideCount];
};

constexpr Binding onBoth(XrAction ControllerActions::*action, const char* input) {
    return {action, {input, input}};
}

using Actions = ControllerActions;
constexpr Binding kBuzz = onBoth(&Actions::buzz, "/output/haptic");
constexpr Binding kAim = onBoth(&Actions::aim, "/input/aim/pose");
constexpr Binding kStick = onBoth(&Actions::stick, "/input/thumbstick");
constexpr Binding kSqueeze = onBoth(&Actions::squeeze, "/input/squeeze/value");

// Select is a boolean action bound to an analogue trigger here, so the runtime picks the point at
// which it turns true. The menu sits on a different input per hand, and the tour steps use X and Y
// on the left, A and B on the right.
constexpr Binding kTouchBindings[] = {
    {&Actions::menu, {"/input/menu/click", "/input/thumbstick/click"}},
    kBuzz,
    onBoth(&Actions::select, "/input/trigger/value"),
    kAim,
    kStick,
    kSqueeze,
    {&Actions::nextStop, {"/input/x/click", "/input/a/click"}},
    {&Actions::previousStop, {"/input/y/click", "/input/b/click"}},
};
// The left controller gets no menu input here, while both controllers have their own pair for
// stepping through the tour.
constexpr Binding kIndexBindings[] = {
    {&Actions::menu, {nullptr, "/input/thumbstick/click"}},
    kBuzz,
    onBoth(&Actions::select, "/input/trigger/click"),
    kAim,
    kStick,
    kSqueeze,
    onBoth(&Actions::nextStop, "/input/a/click"),
    onBoth(&Actions::previousStop, "/input/b/click"),
};
// Stick, squeeze and tour stops have no binding here. With this controller their actions are
// inactive, and ActionReader reports them as zero or not pressed.
constexpr Binding kSimpleBindings[] = {
    {&Actions::menu, {"/input/menu/click", nullptr}},
    kBuzz,
    onBoth(&Actions::select, "/input/select/click"),
    kAim,
};

// One suggestion is sent per entry. A further controller needs a table like those above and a line
// here.
constexpr struct {
    const char* path;
    std::span<const Binding> bindings;
} kProfiles[] = {
    {"/interaction_profiles/oculus/touch_controller", kTouchBindings},
    {"/interaction_profiles/valve/index_controller", kIndexBindings},
    {"/interaction_profiles/khr/simple_controller", kSimpleBindings},
};

// Leaves out the paths that the runtime doesn't take.
std::vector<XrActionSuggestedBinding> resolveBindings(XrInstance instance, const Actions& actions,
                                                      std::span<const Binding> bindings) {
    // Copies the action handles as they are now, so the actions have to be created first.
    std::vector<XrActionSuggestedBinding> resolved;
    for (const Binding& binding : bindings) {
        for (const Side side : kSides) {
            if (!binding.inputs[side]) continue;
            // For kAim on the left hand this gives "/user/hand/left/input/aim/pose".
            const std::string text = std::string(kHandPaths[side]) + binding.inputs[side];
            XrPath path = XR_NULL_PATH;
            // A path that can't be converted costs only its own binding; the rest of the profile
            // is still suggested.
            if (XR_FAILED(xrStringToPath(instance, text.c_str(), &path))) continue;
            resolved.push_back({actions.*binding.action, path});
        }
    }
    return resolved;
}

// Reads the actions of one hand, or of neither in particular. What is inactive or can't be read is
// at rest.
struct ActionReader {
    XrSession session;
    // The null path asks for the action whatever the hand. The menu action has to be read this
    // way, as it is created without hand paths.
    XrPath hand = XR_NULL_PATH;

    // The type tag and the getter must both belong to State. On failure or inactivity the caller
    // gets a fresh State{}, whose value and change flag are zero, so no stale reading gets
    // through.
    template <class State>
    State read(XrAction action, XrStructureType type,
               XrResult(XRAPI_PTR* get)(XrSession, const XrActionStateGetInfo*, State*)) const {
        const XrActionStateGetInfo info{
            .type = XR_TYPE_ACTION_STATE_GET_INFO, .action = action, .subactionPath = hand};
        State state{.type = type};
        return XR_SUCCEEDED(get(session, &info, &state)) && state.isActive ? state : State{};
    }

    XrActionStateBoolean button(XrAction action) const {
        return read(action, XR_TYPE_ACTION_STATE_BOOLEAN, xrGetActionStateBoolean);
    }
    // True only for the sync in which the button went down. While it stays down the change flag is
    // false, and on release the current state is.
    bool pressed(XrAction action) const {
        const XrActionStateBoolean state = button(action);
        return state.currentState && state.changedSinceLastSync;
    }
    float value(XrAction action) const {
        return read(action, XR_TYPE_ACTION_STATE_FLOAT, xrGetActionStateFloat).currentState;
    }
    XrVector2f vector(XrAction action) const {
        return read(action, XR_TYPE_ACTION_STATE_VECTOR2F, xrGetActionStateVector2f).currentState;
    }
    // A pose action's state says only whether it is active; the pose itself comes from locating
    // the aim space.
    bool tracked(XrAction action) const {
        return read(action, XR_TYPE_ACTION_STATE_POSE, xrGetActionStatePose).isActive;
    }
};

} // namespace

bool XrApp::createActions() {
    XrActionSetCreateInfo info{.type = XR_TYPE_ACTION_SET_CREATE_INFO};
    copyName(info.actionSetName, "app");
    copyName(info.localizedActionSetName, "Meridel");
    if (!checkXr(xrCreateActionSet(xr_.instance.get(), &info, actions_.set.put()),
                 "xrCreateActionSet")) {
        return false;
    }
    // These paths must be known before the first createAction, which hands them to the runtime as
    // the action's two sides.
    for (const Side side : kSides) {
        const XrResult result =
            xrStringToPath(xr_.instance.get(), kHandPaths[side], &actions_.handPaths[side]);
        if (!checkXr(result, "xrStringToPath")) return false;
    }

    constexpr XrActionType kButton = XR_ACTION_TYPE_BOOLEAN_INPUT;
    Actions& a = actions_;
    // Stops at the first action that fails. The menu is the one action made without separate
    // hands, because it doesn't matter which one opens it.
    const bool made =
        createAction(kButton, "menu", "Open the menu, finish a scan", false, a.menu) &&
        createAction(XR_ACTION_TYPE_VIBRATION_OUTPUT, "buzz", "Buzz", true, a.buzz) &&
        createAction(kButton, "select", "Press a button", true, a.select) &&
        createAction(XR_ACTION_TYPE_POSE_INPUT, "aim", "Point", true, a.aim) &&
        createAction(XR_ACTION_TYPE_VECTOR2F_INPUT, "stick", "Turn the ring, fly and turn", true,
                     a.stick) &&
        createAction(XR_ACTION_TYPE_FLOAT_INPUT, "squeeze", "Fly faster", true, a.squeeze) &&
        createAction(kButton, "next_stop", "Next tour stop", true, a.nextStop) &&
        createAction(kButton, "previous_stop", "Previous tour stop", true, a.previousStop);
    // Suggestions have to come before the attachment: once action sets are attached, the runtime
    // refuses new bindings.
    if (!made || !suggestBindings()) return false;

    XrActionSet set = actions_.set.get();
    // A session accepts this call once, so every action set it will use has to be in it.
    const XrSessionActionSetsAttachInfo attach{
        .type = XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO, .countActionSets = 1, .actionSets = &set};
    if (!checkXr(xrAttachSessionActionSets(xr_.session.get(), &attach),
                 "xrAttachSessionActionSets")) {
        return false;
    }
    // Not part of the result: without its aim space a controller can't point, but its buttons and
    // stick still work.
    createAimSpaces();
    return true;
}

bool XrApp::createAction(XrActionType type, const char* name, const char* localizedName,
                         bool bothHands, XrAction& action) {
    // With bothHands false the action has no hand paths, and asking for its state with one would
    // be an error.
    XrActionCreateInfo info{
        .type = XR_TYPE_ACTION_CREATE_INFO,
        .actionType = type,
        .countSubactionPaths = bothHands ? uint32_t(kSideCount) : 0,
        .subactionPaths = bothHands ? actions_.handPaths.data() : nullptr,
    };
    copyName(info.actionName, name);
    copyName(info.localizedActionName, localizedName);
    return checkXr(xrCreateAction(actions_.set.get(), &info, &action), name);
}

// True when the runtime took at least one kind of controller.
bool XrApp::suggestBindings() {
    XrInstance instance = xr_.instance.get();
    bool anyAccepted = false;
    for (const auto& profile : kProfiles) {
        XrPath path = XR_NULL_PATH;
        // An unknown profile is skipped so that the others still get their chance.
        if (XR_FAILED(xrStringToPath(instance, profile.path, &path))) continue;
        const auto bindings = resolveBindings(instance, actions_, profile.bindings);
        const XrInteractionProfileSuggestedBinding suggestion{
            .type = XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING,
            .interactionProfile = path,
            .countSuggestedBindings = uint32_t(bindings.size()),
            .suggestedBindings = bindings.data(),
        };
        // The |= doesn't short-circuit, so each profile is suggested even after one was accepted.
        // The runtime then picks by the controller in use.
        anyAccepted |=
            checkXr(xrSuggestInteractionProfileBindings(instance, &suggestion), profile.path);
    }
    return anyAccepted;
}

void XrApp::createAimSpaces() {
    for (const Side side : kSides) {
        const XrActionSpaceCreateInfo info{
            .type = XR_TYPE_ACTION_SPACE_CREATE_INFO,
            .action = actions_.aim,
            .subactionPath = actions_.handPaths[side],
            .poseInActionSpace = kIdentityPose,
        };
        checkXr(xrCreateActionSpace(xr_.session.get(), &info, actions_.aimSpaces[side].put()),
                "xrCreateActionSpace(aim)");
    }
}

// Rebuilds input_ on each call. The only thing kept from the previous frame is selectNow, which
// becomes selectBefore so that a new press can be told from a held one.
void XrApp::syncInput() {
    InputState cleared;
    for (const Pointer pointer : kPointers) {
        cleared.sources[pointer].selectBefore = input_.sources[pointer].selectNow;
    }
    input_ = cleared;
    // Comes after the reset, so losing focus drops held sticks and buttons instead of freezing
    // them. A display time of 0 means there is no moment to locate poses for.
    if (!xr_.focused() || frame_.displayTime == 0) return;
    // Controllers go first: readControllers assigns menuPressed and readHands only adds to it. The
    // other way round, the hands' menu gesture would be overwritten.
    if (actions_.set) readControllers();
    if (hands_) readHands();
}

void XrApp::readControllers() {
    XrSession session = xr_.session.get();
    const XrActiveActionSet active{.actionSet = actions_.set.get()};
    const XrActionsSyncInfo sync{
        .type = XR_TYPE_ACTIONS_SYNC_INFO, .countActiveActionSets = 1, .activeActionSets = &active};
    // Compared with XR_SUCCESS rather than tested with XR_SUCCEEDED, because
    // XR_SESSION_NOT_FOCUSED is also a success code but brings no input.
    if (xrSyncActions(session, &sync) != XR_SUCCESS) return;

    input_.menuPressed = ActionReader{session}.pressed(actions_.menu);
    for (const Side side : kSides) {
        const ActionReader hand{session, actions_.handPaths[side]};
        InputSource& source =
            input_.sources[side == kLeftSide ? kLeftController : kRightController];
        // Read before the aim is checked, so a controller that can't be located still reports its
        // select.
        source.selectNow = hand.button(actions_.select).currentState;
        input_.sticks[side] = hand.vector(actions_.stick);
        input_.squeezeHeld |= hand.value(actions_.squeeze) > kSqueezeThreshold;
        // Next and previous in the same frame cancel out to 0. Next on both controllers in one
        // frame, possible with kIndexBindings, adds 2.
        input_.stopStep += hand.pressed(actions_.nextStop);
        input_.stopStep -= hand.pressed(actions_.previousStop);

        XrSpace aimSpace = actions_.aimSpaces[side].get();
        if (!aimSpace || !hand.tracked(actions_.aim)) continue;
        // Located in the app space for the frame's display time, the same space and time that
        // readHands passes on.
        if (const auto aim = locateSpace(aimSpace, xr_.appSpace.get(), frame_.displayTime)) {
            source.active = true;
            source.aim = *aim;
        }
    }
}

void XrApp::readHands() {
    hands_->update(xr_.appSpace.get(), frame_.displayTime, locateHead(frame_.displayTime));
    input_.menuPressed |= hands_->menuGesture();
    for (const Side side : kSides) {
        const mrd::hands::Gesture& hand = hands_->hand(side);
        InputSource& source = input_.sources[side == kLeftSide ? kLeftHand : kRightHand];
        source.active = hand.tracked;
        source.aim = hand.aim;
        // Unlike a controller's, a hand's select counts only while the hand is tracked, so losing
        // sight of it ends the select.
        source.selectNow = hand.tracked && hand.select;
        // An assignment, not a sum: if both hands turn in one frame, the side that comes later in
        // kSides wins.
        if (hand.turn) input_.turnStep = side == kLeftSide ? -1 : 1;
    }
}

void XrApp::buzz(Pointer pointer, Pulse pulse) {
    // Hand pointers are ignored, so callers can pass whichever pointer is in use without checking
    // it.
    if (!actions_.buzz || (pointer != kLeftController && pointer != kRightController)) return;
    const XrHapticActionInfo info{
        .type = XR_TYPE_HAPTIC_ACTION_INFO,
        .action = actions_.buzz,
        .subactionPath = actions_.handPaths[pointer == kLeftController ? kLeftSide : kRightSide],
    };
    // OpenXR counts durations in nanoseconds: a pulse of 0.02 seconds becomes about 20,000,000.
    const XrHapticVibration vibration{
        .type = XR_TYPE_HAPTIC_VIBRATION,
        .duration = XrDuration(pulse.seconds * 1e9f),
        .frequency = XR_FREQUENCY_UNSPECIFIED,
        .amplitude = pulse.amplitude,
    };
    xrApplyHapticFeedback(xr_.session.get(), &info,
                          reinterpret_cast<const XrHapticBaseHeader*>(&vibration));
}

} // namespace quest
