// The pieces every dialog is made of, their animations, and the rules by
// which dialogs close.
#include "dialogs/dialogs.h"

#include "audio/audio.h"
#include "shell/shell.h"
#include "store/store.h"

#include <cmath>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

bool dialogTransition = false;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static const double kQuarterTurn = 1.57079632679489;
// Every grow, shrink and fade here lasts kAnimationMs; during the first kInputBlockedMs of a
// panel's opening, dialogTransition stays true and dialog controls ignore input.
static const double kAnimationMs = 500.0;
static const double kInputBlockedMs = 150.0;

// Binds callback and user data into a zero-initialised action; callers then fill its params, and
// the callbacks end it themselves with finishAction when they have an end.
static ActionDesc endless(ActionCallbackFn callback, void* userData) {
    ActionDesc action = ActionDesc();
    initAction(&action, 1, true, 0);
    setActionCallback(&action, callback, userData);
    return action;
}

// Group 0 (started now) and group 1 (the take-away) of a piece.
static void addPieceGroups(SceneNode* node, const ActionDesc* alive, int aliveCount, ActionCallbackFn takeAway) {
    // Group 0 holds the actions that run while the piece lives and is activated at once; group 1
    // holds the take-away and stays idle until a linked group activates it, which is why callers
    // return GroupLink{..., 1}.
    addGroup(&node->actions);
    for (int i = 0; i < aliveCount; ++i) addAction(&node->actions, alive[i]);
    activateGroup(&node->actions, 0);
    addGroup(&node->actions);
    addAction(&node->actions, endless(takeAway, nullptr));
}

// Localised images come from the current language's archive, and all others come from the shared
// "langall.pak".
static const char* imageArchive(bool localised) { return localised ? languageArchive(*settings) : "langall.pak"; }

// A top-level control answers to isHoveredInDialog; an inner dialog's control reacts only while
// the gate is shut, and the gate's own controls react only while it is open. Any other level is
// never hovered.
static bool isButtonHovered(int level) {
    if (level == LEVEL_DIALOG) return isHoveredInDialog();
    if (level == LEVEL_INNER_DIALOG) return isHovered() && !gateOpen;
    if (level == LEVEL_GATE) return isHovered() && gateOpen;
    return false;
}

// Escape counts only while a top-level dialog is open with no inner dialog over it; because of
// short-circuiting, consumeKey runs only then, so an inner dialog's Escape is left for its own
// closer.
static bool topLevelCloseRequested() {
    if (dialogTransition) return false;
    if (isHoveredInDialog() && leftClicked) return true;
    return dialogOpen && !innerDialogOpen && isKeyPressed(GAME_KEY_ESCAPE) && consumeKey();
}

// ---------------------------------------------------------------------------
// Pieces
// ---------------------------------------------------------------------------

GroupLink addDialogBackdrop(SceneNode* parent) {
    SceneNode* node = createNode();
    loadModel(node, "langall.pak", "menu_alpha");
    ActionDesc fadeIn = endless(backdropFadeIn, nullptr);
    addPieceGroups(node, &fadeIn, 1, backdropFadeOut);
    addChild(parent ? parent : currentNode, node);
    return GroupLink{&node->actions, 1};
}

SceneNode* addDialogPanel(const char* frameKey, const char* contentKey, double x, double y, double z,
                          bool localised) {
    SceneNode* node = createNode();
    node->scaleChildren = true;
    // The panel starts almost invisible, so nothing shows before panelAppear's first tick sets its
    // scale.
    setScale(node, 0.001, 0.001, 0.001);
    loadModel(node, "langall.pak", frameKey);
    loadModel(node, imageArchive(localised), contentKey);
    setPosition(node, x, y, z);
    ActionDesc appear = endless(panelAppear, nullptr);
    // The target position travels in the params; the disappear action below is a copy of this one
    // with only its callback changed, so it keeps the same position.
    appear.param1 = x;
    appear.param2 = y;
    appear.param3 = z;
    addGroup(&node->actions);
    addAction(&node->actions, appear);
    activateGroup(&node->actions, 0);
    addGroup(&node->actions);
    ActionDesc disappear = appear;
    disappear.callback = panelDisappear;
    addAction(&node->actions, disappear);
    addChild(currentNode, node);
    return node;
}

GroupLink addDialogButton(SceneNode* parent, const char* imageKey, double x, double y, double z,
                          ActionCallbackFn click, SceneNode* clickData, int level, bool localised, int32_t i1,
                          int32_t i2, int32_t i3, double hoverScale) {
    SceneNode* node = createNode();
    addFrameCallback(node, pickableFrameCallback, nullptr);
    loadModel(node, imageArchive(localised), imageKey);
    setPosition(node, x, y, z);
    ActionDesc actions[2] = {endless(click, clickData), endless(buttonHover, nullptr)};
    setActionParams(&actions[0], click, i1, i2, i3, 0.0, 0.0, 0.0);
    actions[0].userData = clickData;
    // buttonHover reads the control level from iparam1 and the hover scale from param1.
    actions[1].iparam1 = level;
    actions[1].param1 = hoverScale;
    addPieceGroups(node, actions, 2, fadeOutItem);
    addChild(parent, node);
    return GroupLink{&node->actions, 1};
}

GroupLink addCheckbox(SceneNode* parent, double x, double y, double z, bool* value) {
    SceneNode* unchecked = createNode();
    addFrameCallback(unchecked, pickableFrameCallback, nullptr);
    loadModel(unchecked, "langall.pak", "unchecked");
    setPosition(unchecked, x, y, z);
    SceneNode* checked = createNode();
    loadModel(checked, "langall.pak", "checked");
    setPosition(checked, x, y, z);

    ActionDesc toggle = endless(checkboxToggle, value);
    addPieceGroups(unchecked, &toggle, 1, fadeOutItem);
    // Adds a link to the checked node's group 1 in the unchecked node's group 1, so the single
    // GroupLink returned takes away both images.
    addLink(&unchecked->actions, &checked->actions, 1);
    ActionDesc show = endless(checkboxShow, value);
    // iparam1 starts as the opposite of the value, so checkboxShow's first tick sees a change: for
    // a true value it starts at 0, and the first tick sets alpha to 1.
    show.iparam1 = !*value;
    addPieceGroups(checked, &show, 1, fadeOutItem);

    addChild(parent, unchecked);
    addChild(parent, checked);
    return GroupLink{&unchecked->actions, 1};
}

// ---------------------------------------------------------------------------
// Ready-made dialog actions
// ---------------------------------------------------------------------------

void closeDialog(void* node) {
    if (!topLevelCloseRequested()) return;
    dialogOpen = false;
    playSound("button.wav", false);
    // closeDialog activates group 1 and cancelDialog activates group 2, so a dialog can tell a
    // confirmed close from a cancelled one.
    activateGroup(&static_cast<SceneNode*>(node)->actions, 1);
}

void cancelDialog(void* node) {
    if (!topLevelCloseRequested()) return;
    dialogOpen = false;
    playSound("button.wav", false);
    activateGroup(&static_cast<SceneNode*>(node)->actions, 2);
}

void closeInnerDialog(void* node) {
    // While the gate is open, Escape and clicks are left to the gate's own closer.
    if (dialogTransition || gateOpen) return;
    if (!((isHovered() && leftClicked) || (isKeyPressed(GAME_KEY_ESCAPE) && consumeKey()))) return;
    innerDialogOpen = false;
    playSound("button.wav", false);
    activateGroup(&static_cast<SceneNode*>(node)->actions, 1);
}

void dialogCloseTimer(void*) {
    // param1 is the delay in ms, for example DIALOG_CLOSE_MS, which matches the 500 ms shrink.
    // When it has passed, the node running this timer closes and the transition flag is cleared.
    if (currentAction->elapsed > currentAction->param1) {
        dialogTransition = false;
        closeNode(currentNode);
    }
}

void panelAppear(void*) {
    ActionDesc* a = currentAction;
    double t = a->elapsed;
    // This is set on every tick, so controls are blocked only for the first 150 ms of the opening.
    dialogTransition = t <= kInputBlockedMs;
    if (t <= kAnimationMs) {
        // The quarter sine eases from 0 to 1: at t = 250, s = sin(π/4) ≈ 0.707. x, z and the
        // horizontal scale grow with it, while the depth y stays fixed.
        double s = sin(t * kQuarterTurn / kAnimationMs);
        setPosition(currentNode, a->param1 * s, a->param2, a->param3 * s);
        setScale(currentNode, s, 1, s);
    } else {
        // The last tick may land past 500 ms, so the exact final position and scale are set here
        // before the action finishes.
        setPosition(currentNode, a->param1, a->param2, a->param3);
        setScale(currentNode, 1, 1, 1);
        finishAction(a);
    }
}

void panelDisappear(void*) {
    ActionDesc* a = currentAction;
    double t = a->elapsed;
    if (t <= kAnimationMs) {
        dialogTransition = true;
        double s = sin(t * kQuarterTurn / kAnimationMs);
        // The panel moves outward to twice its x and z and grows to scale 2. At t = 250 it sits at
        // 1.707 × its position with alpha 0.5; alpha is only ever lowered, so a fainter panel
        // stays fainter.
        setPosition(currentNode, a->param1 + s * a->param1, a->param2, a->param3 + s * a->param3);
        double alpha = 1.0 - t / kAnimationMs;
        if (currentNode->alpha > alpha) setAlpha(currentNode, alpha);
        setScale(currentNode, 1 + s, 1, 1 + s);
    } else {
        dialogTransition = false;
        setPosition(currentNode, 2 * a->param1, a->param2, 2 * a->param3);
        setScale(currentNode, 2, 1, 2);
        setAlpha(currentNode, 0);
        finishAction(a);
    }
}

void buttonHover(void*) {
    ActionDesc* a = currentAction;
    SceneNode* node = currentNode;
    double h = a->param1;
    // d is the time since the previous tick divided by 1100, so a 16 ms frame gives d ≈ 0.0145.
    // Only sx is checked, and the scale is clamped to h or to 1.
    double d = a->elapsed / 1100.0;
    if (isButtonHovered(a->iparam1)) {
        if (node->transform.sx < h) scaleBy(node, d, d, d);
        if (node->transform.sx > h) setScale(node, h, h, h);
    } else {
        if (node->transform.sx > 1.0) scaleBy(node, -d, -d, -d);
        if (node->transform.sx < 1.0) setScale(node, 1, 1, 1);
    }
    // Resetting elapsed makes the next tick's d measure one frame only; this action never
    // finishes.
    a->elapsed = 0.0;
}

void fadeOutItem(void*) {
    double t = currentAction->elapsed;
    if (t <= kAnimationMs) {
        double alpha = 1.0 - t / kAnimationMs;
        if (currentNode->alpha > alpha) setAlpha(currentNode, alpha);
    } else {
        setAlpha(currentNode, 0);
        finishAction(currentAction);
    }
}

void backdropFadeIn(void*) {
    double t = currentAction->elapsed;
    if (t <= kAnimationMs) {
        setAlpha(currentNode, t / kAnimationMs);
    } else {
        setAlpha(currentNode, 1);
        finishAction(currentAction);
    }
}

void backdropFadeOut(void*) {
    double t = currentAction->elapsed;
    if (t <= kAnimationMs) {
        setAlpha(currentNode, 1.0 - t / kAnimationMs);
    } else {
        setAlpha(currentNode, 0);
        finishAction(currentAction);
    }
}

void checkboxToggle(void* value) {
    // The value flips only on a left click over the box, outside a panel transition.
    if (dialogTransition || !isHoveredInDialog() || !leftClicked) return;
    playSound("button.wav", false);
    bool* flag = static_cast<bool*>(value);
    *flag = !*flag;
}

void checkboxShow(void* value) {
    bool now = *static_cast<bool*>(value);
    // iparam1 holds the state now shown, so alpha changes only when the bool changes.
    if ((currentAction->iparam1 != 0) == now) return;
    currentAction->iparam1 = now;
    setAlpha(currentNode, now ? 1.0 : 0.0);
}

void activateGroupAfterDelay(void* node) {
    // Once param1 ms have passed, this activates group iparam1 of the node once, then ends.
    if (currentAction->elapsed > currentAction->param1) {
        activateGroup(&static_cast<SceneNode*>(node)->actions, currentAction->iparam1);
        finishAction(currentAction);
    }
}
