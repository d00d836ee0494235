// The toolbar: five fixed buttons with their keys, four buttons that pop in
// and shrink away with the game state, and the undo history of free mode.
#include "game/game.h"

#include "audio/audio.h"
#include "shell/shell.h"

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// A conditional button: its image, place, state function and the flag its watcher keeps.
struct ToolButton {
    // Model name in interface.pak.
    const char* image;
    // Its x in the toolbar row; y comes from toolbarRowY.
    double x;
    // Answers the TOOL_* queries and runs the command.
    ToolButtonState state;
    // Global flag that is true while this button's node exists.
    bool* shown;
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

bool undoAvailable = false;
// Each entry holds a region key and the colour it had before a free-mode paint; undoLastPaint pops
// the newest one.
std::vector<ColourEntry> undoHistory;
// Set by watch when a button is created, and cleared by TOOL_FORGET when it starts leaving, so it
// can be created again.
bool backShown = false, clearShown = false, resetShown = false, colourShown = false;
// Screen openers; openScreen skips any that are null.
ToolbarScreens toolbarScreens = {nullptr, nullptr, nullptr, nullptr, nullptr};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Toolbar buttons stand 39 units in front of the eye.
static const float kToolbarEyeDepth = 39.0f;
static const double kToolbarZ = 61.0;
// Both page arrows use this one position.
static const double kArrowX = 14.973, kArrowY = -13.155;
// Toolbar buttons grow less on hover than tubes (1.2).
static const double kHoverScale = 1.1;

static bool backButtonState(int query);
static bool clearButtonState(int query);
static bool resetButtonState(int query);
static bool colourButtonState(int query);

// The state functions are declared above so these tables can point at them.
static const ToolButton kBackButton = {"knopka_back", 4.3, backButtonState, &backShown};
static const ToolButton kClearButton = {"knopka_clear", 7.3, clearButtonState, &clearShown};
static const ToolButton kResetButton = {"knopka_reset", -3.7, resetButtonState, &resetShown};
static const ToolButton kColourButton = {"knopka_color", -7.5, colourButtonState, &colourShown};

// A null opener makes the command do nothing.
static void openScreen(ScreenOpener opener, int value) {
    if (opener) opener(value);
}

// Shared answers of the state functions; the condition says whether the button is wanted.
static bool answerState(int query, bool wanted, bool* shown) {
    // TOOL_RUN_COMMAND never reaches here; each caller handles it first.
    switch (query) {
    // Leave once the condition no longer holds.
    case TOOL_SHOULD_LEAVE: return !wanted;
    // Clears the flag so watch can show the button again later.
    case TOOL_FORGET: *shown = false; return true;
    // Clicks count only while shown, so a leaving button ignores them.
    case TOOL_MAY_REACT: return *shown;
    default: return false;
    }
}

// Wanted while undo is available; its command undoes one paint.
static bool backButtonState(int query) {
    if (query == TOOL_RUN_COMMAND) {
        undoLastPaint();
        return true;
    }
    bool answer = answerState(query, undoAvailable, &backShown);
    // A leaving back button also drops the undo history.
    if (query == TOOL_FORGET) undoHistory.clear();
    return answer;
}

static bool clearButtonState(int query) {
    if (query == TOOL_RUN_COMMAND) {
        openScreen(toolbarScreens.clearDialog, 0);
        return true;
    }
    // Wanted while the page has paint; its command opens the clear dialog.
    return answerState(query, !isPageBlank(*settings), &clearShown);
}

static bool resetButtonState(int query) {
    if (query == TOOL_RUN_COMMAND) {
        // Wanted while custom colours exist; its command clears them.
        clearCustomColours(*settings);
        return true;
    }
    return answerState(query, hasCustomColours(*settings), &resetShown);
}

static bool colourButtonState(int query) {
    if (query == TOOL_RUN_COMMAND) {
        // Passes the chosen tube's index to the colour dialog.
        openScreen(toolbarScreens.colourDialog, selectedTube);
        return true;
    }
    return answerState(query, !noColourChosen, &colourShown);
}

// Adds an action to the group added last, with i1 and i2 in iparam1 and iparam2 and userData
// handed to the callback.
static void addEndless(SceneNode* node, ActionCallbackFn callback, int32_t i1, int32_t i2, void* userData) {
    ActionDesc action = ActionDesc();
    initAction(&action, 1, true, 0);
    setActionParams(&action, callback, i1, i2, 0.0, 0.0, 0.0);
    action.userData = userData;
    addAction(&node->actions, action);
}

static void toolbarHover(void*);

// Fixed buttons run their click handler and toolbarHover side by side in group 0.
static void addToolbarButton(const char* image, double x, double y, ActionCallbackFn click) {
    SceneNode* node = createNode();
    addFrameCallback(node, pickableFrameCallback, nullptr);
    loadModel(node, "interface.pak", image);
    setPosition(node, x, y, kToolbarZ);
    setRotation(node, -90, 0, 0);
    addGroup(&node->actions);
    // iparam1 and iparam2 stay 0 for fixed buttons.
    addEndless(node, click, 0, 0, nullptr);
    addEndless(node, toolbarHover, 0, 0, nullptr);
    activateGroup(&node->actions, 0);
    addChild(currentNode, node);
}

// Whether a fixed button's command runs this tick: a click on it, or its key while no dialog is open.
static bool commandRequested(int key) {
    if (isHoveredInGame() && leftClicked) return true;
    // consumeKey runs only when this key is pressed, so only the button that takes the key
    // consumes it.
    return key != 0 && !dialogOpen && !innerDialogOpen && isKeyPressed(key) && consumeKey();
}

static void closeButtonAction(void*) {
    if (!commandRequested(GAME_KEY_ESCAPE)) return;
    playSound("button.wav", false);
    openScreen(toolbarScreens.exitDialog, 0);
}

static void helpButtonAction(void*) {
    if (!commandRequested(GAME_KEY_F1)) return;
    playSound("button.wav", false);
    openScreen(toolbarScreens.helpScreen, 0);
}

static void menuButtonAction(void*) {
    if (!commandRequested(0)) return;
    playSound("button.wav", false);
    openScreen(toolbarScreens.settingsMenu, 0);
}

static void previousPageAction(void*) {
    if (!commandRequested(GAME_KEY_LEFT)) return;
    playSound("button.wav", false);
    previousPage();
}

static void nextPageAction(void*) {
    if (!commandRequested(GAME_KEY_RIGHT)) return;
    playSound("button.wav", false);
    nextPage();
}

static void toolbarHover(void*) {
    ActionDesc* action = currentAction;
    SceneNode* node = currentNode;
    // Scale moves by elapsed / 1100 per tick.
    double d = action->elapsed / 1100.0;
    if (!isHoveredInGame()) {
        if (node->transform.sx > 1.0) {
            scaleBy(node, -d, -d, -d);
            if (node->transform.sx < 1.0) setScale(node, 1, 1, 1);
        }
    } else if (node->transform.sx < kHoverScale) {
        scaleBy(node, d, d, d);
        if (node->transform.sx > kHoverScale) setScale(node, kHoverScale, kHoverScale, kHoverScale);
    }
    // Reset every tick, so elapsed is the time since the last tick.
    action->elapsed = 0.0;
}

static void toolButtonBehaviour(void* userData);

// A shown button starts at 0.3 scale.
static void showToolButton(const ToolButton& button) {
    SceneNode* node = createNode();
    addFrameCallback(node, pickableFrameCallback, nullptr);
    setScale(node, 0.3, 0.3, 0.3);
    loadModel(node, "interface.pak", button.image);
    setRotation(node, -90, 0, 0);
    setPosition(node, button.x, toolbarRowY(), kToolbarZ);
    addGroup(&node->actions);
    // iparam1 = 0 (not leaving) and iparam2 = 1 (appearing).
    addEndless(node, toolButtonBehaviour, 0, 1, (void*)button.state);
    activateGroup(&node->actions, 0);
    addChild(currentNode, node);
}

// iparam1 marks leaving and iparam2 marks appearing. A button grows from 0.3 to 1 at elapsed /
// 600, grows to 1.1 while hovered, and once unwanted shrinks toward 0.01 until the closer removes
// it.
static void toolButtonBehaviour(void* userData) {
    ToolButtonState state = (ToolButtonState)userData;
    ActionDesc* action = currentAction;
    SceneNode* node = currentNode;
    bool startedLeaving = false;
    // Asked only until leaving starts, so FORGET and the closer happen once.
    if (!action->iparam1 && state(TOOL_SHOULD_LEAVE)) {
        action->iparam1 = 1;
        state(TOOL_FORGET);
        startedLeaving = true;
    }
    bool leaving = action->iparam1 != 0;
    double scale = node->transform.sx;

    // Hovered and not leaving: growing to 1.1 also ends the appearing phase.
    if (isHoveredInGame()) {
        if (leftClicked && state(TOOL_MAY_REACT)) {
            playSound("button.wav", false);
            state(TOOL_RUN_COMMAND);
        }
        if (!leaving) {
            if (scale < kHoverScale) {
                double d = action->elapsed / 1100.0;
                scaleBy(node, d, d, d);
                if (node->transform.sx >= kHoverScale) {
                    setScale(node, kHoverScale, kHoverScale, kHoverScale);
                    action->iparam2 = 0;
                }
            }
            action->elapsed = 0.0;
            return;
        }
    }

    bool appearing = action->iparam2 != 0;
    if (!appearing || leaving) {
        if (scale > 1.0 || leaving) {
            // A leaving button shrinks every tick at elapsed / 600, whatever its scale; otherwise
            // it shrinks toward 1 at elapsed / 1100.
            double d = action->elapsed / (leaving ? -600.0 : -1100.0);
            scaleBy(node, d, d, d);
        }
        if (!leaving && node->transform.sx < 1.0) setScale(node, 1, 1, 1);
        // Clamped at 0.01 rather than 0.
        if (leaving && node->transform.sx < 0.01) setScale(node, 0.01, 0.01, 0.01);
        action->elapsed = 0.0;
        // The closer goes into a new group with 450.0 as its first parameter.
        if (startedLeaving) {
            int group = addGroup(&node->actions);
            ActionDesc closer = ActionDesc();
            initAction(&closer, 1, true, 0);
            setActionParams(&closer, closeAfterDelayAction, 450.0, 0.0, 0.0);
            addAction(&node->actions, closer);
            activateGroup(&node->actions, group);
        }
        return;
    }
    // Appearing: grows at elapsed / 600 until it reaches 1.
    if (scale < 1.0) {
        double d = action->elapsed / 600.0;
        scaleBy(node, d, d, d);
        if (node->transform.sx >= 1.0) {
            setScale(node, 1, 1, 1);
            action->iparam2 = 0;
        }
    }
    action->elapsed = 0.0;
}

// Only creates a button; removal comes from the button's own TOOL_SHOULD_LEAVE.
static void watch(const ToolButton& button, bool wanted) {
    if (wanted && !*button.shown) {
        showToolButton(button);
        *button.shown = true;
    }
}

// ---------------------------------------------------------------------------
// Toolbar
// ---------------------------------------------------------------------------

double toolbarRowY() { return -viewHalfHeight(renderer, -kToolbarEyeDepth) - 0.92; }

void buildToolbar(void*) {
    double y = toolbarRowY();
    // The close button's half width uses -kToolbarEyeDepth, while help and menu use
    // +kToolbarEyeDepth.
    addToolbarButton("knopka_close", -viewHalfWidth(renderer, -kToolbarEyeDepth) - 0.92 - 0.1, y, closeButtonAction);
    addToolbarButton("knopka_help", 2.9 - viewHalfWidth(renderer, kToolbarEyeDepth) + 0.1, y, helpButtonAction);
    addToolbarButton("knopka_menu", 0.92 - viewHalfWidth(renderer, kToolbarEyeDepth) + 0.1, y, menuButtonAction);
    addToolbarButton("knopka_left", kArrowX, kArrowY, previousPageAction);
    addToolbarButton("knopka_right", kArrowX, kArrowY, nextPageAction);
}

// Each watcher shows its button when the same condition its state function checks becomes true.
void watchBackButton(void*) { watch(kBackButton, undoAvailable); }
void watchClearButton(void*) { watch(kClearButton, !isPageBlank(*settings)); }
void watchResetButton(void*) { watch(kResetButton, hasCustomColours(*settings)); }
void watchColourButton(void*) { watch(kColourButton, !noColourChosen); }

// Drops every entry; the back button then sees undoAvailable false and leaves.
void forgetUndo() {
    undoAvailable = false;
    undoHistory.clear();
}

void undoLastPaint() {
    if (undoHistory.empty()) return;
    ColourEntry last = undoHistory.back();
    // Restores the earlier colour with number 0.
    paintRegion(*settings, last.key, last.r, last.g, last.b, 0);
    undoHistory.pop_back();
    // Marks the changed free picture as not yet kept.
    freePictureUnkept = true;
    // The last undo turns undo off, so the back button leaves.
    if (undoHistory.empty()) undoAvailable = false;
}
