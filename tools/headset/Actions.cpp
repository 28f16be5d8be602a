// Paths, actions and their bindings to the controllers.

#include <span>

#include "headset/Functions.h"

namespace headset {
namespace {

// The position in this array is the side's number in bindings, controllers and states: 0 is left,
// 1 is right.
constexpr std::string_view kHandPaths[kSides] = {"/user/hand/left", "/user/hand/right"};
// One past the last hand, so it can serve as an index too: an action's states hold left, right and
// both, in that order.
constexpr int kBothSides = kSides;

/// The inputs and outputs of a controller: those of either hand, and each hand's own.
struct Profile {
    // `shared` and `own` are lists separated by blanks, without the hand's prefix. `own` stays
    // empty where both hands have the same inputs.
    std::string_view path, shared, own[kSides];
};

// The X, Y and menu buttons belong to the left touch controller and A and B to the right, so a
// binding to "/user/hand/right/input/x/click" is refused for that profile.
constexpr Profile kProfiles[] = {
    {"/interaction_profiles/khr/simple_controller",
     "/input/select/click /input/menu/click /input/grip/pose /input/aim/pose /output/haptic"},
    {"/interaction_profiles/oculus/touch_controller",
     "/input/squeeze/value /input/trigger/value /input/trigger/touch /input/thumbstick "
     "/input/thumbstick/click /input/thumbstick/touch /input/grip/pose /input/aim/pose "
     "/output/haptic",
     {"/input/x/click /input/y/click /input/menu/click", "/input/a/click /input/b/click"}},
    {"/interaction_profiles/valve/index_controller",
     "/input/a/click /input/b/click /input/squeeze/value /input/squeeze/force /input/trigger/click "
     "/input/trigger/value /input/thumbstick /input/thumbstick/click /input/trackpad "
     "/input/grip/pose /input/aim/pose /output/haptic"},
};

Instance& instance() {
    return *runtime().only<Instance>();
}

// Serves both the parts of a path and the names of actions and sets. Capitals, blanks and slashes
// are refused, as is an empty name.
bool isWellFormed(std::string_view name) {
    return !name.empty() &&
           name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_.") == name.npos;
}

XrResult xrStringToPath(XrInstance handle, const char* text, XrPath* path) {
    std::vector<std::string>& paths = live<Instance>(handle).paths;
    // The first character is tested before `text + 1` is used, so an empty string is refused
    // without reading past its end.
    require(given(text) == '/' && std::ranges::all_of(mrd::split(text + 1, '/'), isWellFormed),
            XR_ERROR_PATH_FORMAT_INVALID, "the path is malformed");
    if (!contains(paths, text)) paths.push_back(text);
    // A path is the text's place in the list plus 1, which keeps 0 free for XR_NULL_PATH. The
    // first text gets 1, and a repeated text gets its earlier number again. Removing or reordering
    // entries would change what existing paths mean.
    given(path) = XrPath(std::find(paths.begin(), paths.end(), text) - paths.begin() + 1);
    return XR_SUCCESS;
}

const std::string& pathText(XrPath path) {
    // The number must lie between 1 and the size of the list. The result refers into that list,
    // which xrStringToPath may move as it grows, so don't keep it across such a call.
    require(path != XR_NULL_PATH && path <= instance().paths.size(), XR_ERROR_PATH_INVALID,
            "a path is not xrStringToPath's");
    return instance().paths[path - 1];
}

/// The hand that a path starts with.
int sideOf(XrPath path) {
    for (int side = 0; side < kSides; ++side) {
        // This compares the beginning alone, so "/user/hand/leftover" counts as left here.
        // checkedBinding still refuses it, because "over" is no input of a profile.
        if (pathText(path).starts_with(kHandPaths[side])) return side;
    }
    throw BrokenRule{XR_ERROR_PATH_UNSUPPORTED, pathText(path) + " belongs to no hand"};
}

// Turns the subaction path of a query into an index of `states`. No path means both hands
// together; otherwise it must be one that the action was created with.
int sideOf(const Action& action, XrPath subaction) {
    if (subaction == XR_NULL_PATH) return kBothSides;
    require(contains(action.subactions, subaction), XR_ERROR_PATH_UNSUPPORTED,
            "the action was made without that subaction path");
    return sideOf(subaction);
}

void requireNames(const char* name, const char* localizedName) {
    require(isWellFormed(name), XR_ERROR_PATH_FORMAT_INVALID, "the name is malformed");
    require(*localizedName, XR_ERROR_LOCALIZED_NAME_INVALID, "the localized name is empty");
}

void requireUnattached(bool attached) {
    require(!attached, XR_ERROR_ACTIONSETS_ALREADY_ATTACHED, "the actions are attached already");
}

void requireAttached(const ActionSet& set) {
    require(set.attached, XR_ERROR_ACTIONSET_NOT_ATTACHED, "the action set is not attached");
}

XrResult xrCreateActionSet(XrInstance owner, const XrActionSetCreateInfo* info,
                           XrActionSet* handle) {
    given(info, XR_TYPE_ACTION_SET_CREATE_INFO);
    requireNames(info->actionSetName, info->localizedActionSetName);
    // The instance becomes the set's parent, as the set becomes that of its actions.
    given(handle) = runtime().add(std::make_unique<ActionSet>(), live<Instance>(owner).id);
    return XR_SUCCESS;
}

XrResult xrCreateAction(XrActionSet setHandle, const XrActionCreateInfo* info, XrAction* handle) {
    const ActionSet& set = live<ActionSet>(setHandle);
    // An attached set is closed: its actions must be created before xrAttachSessionActionSets.
    requireUnattached(set.attached);
    given(info, XR_TYPE_ACTION_CREATE_INFO);
    requireNames(info->actionName, info->localizedActionName);
    for (const Action* other : runtime().all<Action>()) {
        // Names need to differ within one set only, but a clash of either the name or the
        // localized name is enough to refuse.
        require(other->parent != set.id || (other->name != info->actionName &&
                                            other->localizedName != info->localizedActionName),
                XR_ERROR_NAME_DUPLICATED, "another action has that name");
    }

    // The action is filled in and checked before it is added, so a refused subaction path leaves
    // no half-made action in the runtime.
    auto action = std::make_unique<Action>();
    action->name = info->actionName;
    action->localizedName = info->localizedActionName;
    action->type = info->actionType;
    for (const XrPath path : std::span(info->subactionPaths, info->countSubactionPaths)) {
        // The whole text must equal a hand's path here, so a longer path such as
        // "/user/hand/left/input/aim/pose" is refused.
        require(contains(kHandPaths, pathText(path)) && !contains(action->subactions, path),
                XR_ERROR_PATH_UNSUPPORTED, "a subaction path is no hand, or is given twice");
        action->subactions.push_back(path);
    }
    given(handle) = runtime().add(std::move(action), set.id);
    return XR_SUCCESS;
}

Binding checkedBinding(const Profile& profile, const XrActionSuggestedBinding& suggestion) {
    const int side = sideOf(suggestion.binding);
    const std::string& path = pathText(suggestion.binding);
    // "/user/hand/left/input/x/click" becomes side 0 and "/input/x/click", which is looked up in
    // the shared list and then in the left hand's own.
    const std::string input = path.substr(kHandPaths[side].size());
    // A path that names just the hand leaves nothing after the prefix, and is refused without a
    // look at the lists.
    if (input.empty() || (!contains(mrd::split(profile.shared, ' '), input) &&
                          !contains(mrd::split(profile.own[side], ' '), input))) {
        throw BrokenRule{XR_ERROR_PATH_UNSUPPORTED, std::string(profile.path) + " has no " + path};
    }
    return {live<Action>(suggestion.action).id, side, input};
}

XrResult xrSuggestInteractionProfileBindings(XrInstance handle,
                                             const XrInteractionProfileSuggestedBinding* info) {
    Instance& owner = live<Instance>(handle);
    const Session* session = runtime().only<Session>();
    // Bindings may be suggested before there is a session. Once its actions are attached, they are
    // fixed.
    requireUnattached(session && session->actionsAttached);
    const std::string& path =
        pathText(given(info, XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING).interactionProfile);
    const Profile* profile = std::ranges::find(kProfiles, path, &Profile::path);
    require(profile != std::end(kProfiles), XR_ERROR_PATH_UNSUPPORTED, "the profile is unknown");
    require(info->countSuggestedBindings > 0, XR_ERROR_VALIDATION_FAILURE, "there is no binding");

    // Gathered in a local list, so that one bad entry throws before the profile's earlier bindings
    // are touched.
    std::vector<Binding> bindings;
    for (const auto& entry : std::span(info->suggestedBindings, info->countSuggestedBindings)) {
        bindings.push_back(checkedBinding(*profile, entry));
    }
    // A second suggestion for a profile replaces the first rather than adding to it. The key is
    // the profile's path text, by which activeBindings looks up the device's profile.
    owner.bindings[path] = std::move(bindings);
    return XR_SUCCESS;
}

XrResult xrAttachSessionActionSets(XrSession handle, const XrSessionActionSetsAttachInfo* info) {
    Session& session = live<Session>(handle);
    // A session takes its action sets in a single call, so a second one is refused even for other
    // sets.
    requireUnattached(session.actionsAttached);
    given(info, XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO);
    for (const XrActionSet set : std::span(info->actionSets, info->countActionSets)) {
        live<ActionSet>(set).attached = true;
    }
    // From here on, xrSuggestInteractionProfileBindings refuses new bindings as well.
    session.actionsAttached = true;
    return XR_SUCCESS;
}

XrResult xrCreateActionSpace(XrSession session, const XrActionSpaceCreateInfo* info,
                             XrSpace* handle) {
    const Action& action = live<Action>(given(info, XR_TYPE_ACTION_SPACE_CREATE_INFO).action);
    require(action.type == XR_ACTION_TYPE_POSE_INPUT, XR_ERROR_ACTION_TYPE_MISMATCH,
            "the action is no pose");
    auto space = std::make_unique<Space>();
    space->action = action.id;
    // sideOf gives 0, 1 or 2, and 2 % 2 is 0.
    space->side = sideOf(action, info->subactionPath) % kSides; // for either hand, the left
    space->offset = validPose(info->poseInActionSpace);
    // The space belongs to the session and knows its action by id alone.
    given(handle) = runtime().add(std::move(space), live<Session>(session).id);
    return XR_SUCCESS;
}

/// The bindings of an action to the connected controllers on `side`.
std::vector<Binding> activeBindings(const Action& action, int side) {
    std::vector<Binding> found;
    // A profile for which nothing was suggested gives an empty list here, and so leaves its
    // actions inactive.
    for (const Binding& binding : instance().bindings[device().profile]) {
        if (binding.action == action.id && (side == kBothSides || side == binding.side) &&
            device().controllers[binding.side].connected) {
            found.push_back(binding);
        }
    }
    return found;
}

/// Of several inputs bound to one action, the one pushed furthest counts.
XrVector2f readInputs(const Action& action, const std::vector<Binding>& bindings) {
    constexpr float kPressThreshold = 0.5f;
    XrVector2f value{};
    for (const Binding& binding : bindings) {
        const XrVector2f input = device().controllers[binding.side].inputs[binding.input];
        // The distance from rest counts, not the sign: of 0.3 and -0.8, the second wins. On a tie
        // the earlier binding stays.
        if (std::hypot(input.x, input.y) > std::hypot(value.x, value.y)) value = input;
    }
    // A press needs more than half the way, so exactly 0.5 is still up. Just x is looked at, and
    // the result is 0 or 1.
    if (action.type == XR_ACTION_TYPE_BOOLEAN_INPUT) value = {float(value.x > kPressThreshold), 0};
    return value;
}

XrResult xrSyncActions(XrSession handle, const XrActionsSyncInfo* info) {
    const Session& session = live<Session>(handle);
    given(info, XR_TYPE_ACTIONS_SYNC_INFO);
    // The sets are checked before the loop below, so a call with an unattached set changes no
    // state.
    std::vector<uint64_t> activeSets;
    for (const auto& entry : std::span(info->activeActionSets, info->countActiveActionSets)) {
        requireAttached(live<ActionSet>(entry.actionSet));
        activeSets.push_back(live<ActionSet>(entry.actionSet).id);
    }

    const bool focused = session.state == XR_SESSION_STATE_FOCUSED;
    // Actions outside the active sets are visited too. They get no bindings, and so turn inactive
    // with a value of zero instead of keeping an old one.
    for (Action* action : runtime().all<Action>()) {
        const bool listening = focused && contains(activeSets, action->parent);
        // The last round stands for both hands, and fills the state that a query without a
        // subaction path reads.
        for (int side = 0; side <= kBothSides; ++side) {
            const auto bindings =
                listening ? activeBindings(*action, side) : std::vector<Binding>{};
            const XrVector2f value = readInputs(*action, bindings);
            ActionState& state = action->states[side];
            // This needs the old `active` and `value`, so it must come before they are
            // overwritten. A button held down when the action first becomes active reads as 1 but
            // not as changed; letting go at the next sync is a change. A controller that drops out
            // gives no change either.
            state.changed = state.active && !bindings.empty() &&
                            (value.x != state.value.x || value.y != state.value.y);
            // Otherwise the time of the last change is kept.
            if (state.changed) state.changeTime = session.predictedTime;
            state.active = !bindings.empty();
            state.value = value;
        }
    }
    // XR_SESSION_NOT_FOCUSED is a success code. By now the loop has made the states inactive, so
    // later queries don't see stale input.
    return focused ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED;
}

const Action& attachedAction(XrSession session, XrAction handle, XrActionType type) {
    // Called for its check of the handle; the session itself isn't needed.
    live<Session>(session);
    const Action& action = live<Action>(handle);
    requireAttached(*runtime().find<ActionSet>(action.parent));
    require(action.type == type, XR_ERROR_ACTION_TYPE_MISMATCH, "the action is of another type");
    return action;
}

/// Every xrGetActionState function.
template <class State, XrStructureType stateType, XrActionType actionType>
XrResult getState(XrSession session, const XrActionStateGetInfo* info, State* result) {
    // The action's type must match the function called, so a boolean action can't be read as a
    // float.
    const Action& action =
        attachedAction(session, given(info, XR_TYPE_ACTION_STATE_GET_INFO).action, actionType);
    const ActionState& state = action.states[sideOf(action, info->subactionPath)];
    given(result, stateType).isActive = state.active;
    // XrActionStatePose has no fields beyond isActive; the pose itself is had through an action
    // space.
    if constexpr (actionType != XR_ACTION_TYPE_POSE_INPUT) {
        result->changedSinceLastSync = state.changed;
        result->lastChangeTime = state.changeTime;
        if constexpr (actionType == XR_ACTION_TYPE_VECTOR2F_INPUT) {
            result->currentState = state.value;
        } else {
            // Converts to XrBool32 or float. For a boolean action readInputs has already made the
            // value 0 or 1; a raw 0.7 would be cut to 0 here.
            result->currentState = decltype(result->currentState)(state.value.x);
        }
    }
    return XR_SUCCESS;
}

XrResult xrApplyHapticFeedback(XrSession session, const XrHapticActionInfo* info,
                               const XrHapticVibration* vibration) {
    const Action& action = attachedAction(session, given(info, XR_TYPE_HAPTIC_ACTION_INFO).action,
                                          XR_ACTION_TYPE_VIBRATION_OUTPUT);
    const float amplitude = given(vibration, XR_TYPE_HAPTIC_VIBRATION).amplitude;
    // A NaN amplitude is refused as well, since both comparisons are false.
    require(amplitude >= 0 && amplitude <= 1, XR_ERROR_VALIDATION_FAILURE,
            "the amplitude is outside 0 to 1");
    // This follows the checks, so wrong arguments are refused even without focus. Otherwise the
    // call succeeds but reports nothing.
    if (live<Session>(session).state != XR_SESSION_STATE_FOCUSED) return XR_SESSION_NOT_FOCUSED;
    // There is one report per binding: without a subaction path, an action bound to the haptics of
    // both connected hands gives two.
    for (const Binding& binding : activeBindings(action, sideOf(action, info->subactionPath))) {
        runtime().report("haptic", Record()
                                       .add("side", binding.side)
                                       .add("nanoseconds", vibration->duration)
                                       .add("amplitude", amplitude));
    }
    return XR_SUCCESS;
}

} // namespace

// Instances of getState and destroyHandle are offered under an OpenXR name written out as text,
// because one template serves several functions.
Functions actionFunctions() {
    return {
        HEADSET_OFFER(xrStringToPath),
        HEADSET_OFFER(xrCreateActionSet),
        HEADSET_OFFER(xrCreateAction),
        HEADSET_OFFER(xrSuggestInteractionProfileBindings),
        HEADSET_OFFER(xrAttachSessionActionSets),
        HEADSET_OFFER(xrCreateActionSpace),
        HEADSET_OFFER(xrSyncActions),
        HEADSET_OFFER(xrApplyHapticFeedback),
        offer<"xrGetActionStateBoolean",
              getState<XrActionStateBoolean, XR_TYPE_ACTION_STATE_BOOLEAN,
                       XR_ACTION_TYPE_BOOLEAN_INPUT>>(),
        offer<"xrGetActionStateFloat", getState<XrActionStateFloat, XR_TYPE_ACTION_STATE_FLOAT,
                                                XR_ACTION_TYPE_FLOAT_INPUT>>(),
        offer<"xrGetActionStateVector2f",
              getState<XrActionStateVector2f, XR_TYPE_ACTION_STATE_VECTOR2F,
                       XR_ACTION_TYPE_VECTOR2F_INPUT>>(),
        offer<"xrGetActionStatePose",
              getState<XrActionStatePose, XR_TYPE_ACTION_STATE_POSE, XR_ACTION_TYPE_POSE_INPUT>>(),
        offer<"xrDestroyAction", destroyHandle<Action>>(),
        offer<"xrDestroyActionSet", destroyHandle<ActionSet>>()};
}

} // namespace headset
