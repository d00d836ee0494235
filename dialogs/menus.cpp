// The exit, clear and clear-all confirmations and the settings menu.
#include "dialogs/dialogs.h"

#include "audio/audio.h"
#include "game/game.h"
#include "shell/shell.h"
#include "store/store.h"

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// A confirmation: its text image, where its OK and Cancel buttons stand, and what OK does.
struct Confirmation {
    // Image key of the panel's content, passed to addDialogPanel beside the shared
    // "dialog_background".
    const char* text;
    // Y coordinate given to both the OK and the Cancel button, so the two always stand in one row.
    double buttonY;
    // Runs each frame as the OK button's action. It also chooses the button's user data:
    // confirmExit gets null, the others get the dialog's container.
    ActionCallbackFn confirm;
    // True for a dialog opened over another one. It sets innerDialogOpen instead of dialogOpen,
    // uses the inner depth and level, skips the backdrop and closes with closeInnerDialog.
    bool inner;
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static const double kOkX = -1.323, kCancelX = 1.696, kButtonZ = -1.633;
// Hover scale given to every button built in this file.
static const double kHover = 1.1;
static const double kMenuDepth = -0.2;
// Wait before the menu's container runs its builder group again after a language change.
static const double kMenuChangeDelayMs = 250.0;

static const Confirmation kExit = {"menu_exit", -0.2, confirmExit, false};
static const Confirmation kClear = {"menu_clear", -0.171, confirmClear, false};
// The clear-all confirmation is opened from the settings menu, so it is inner and leaves the
// menu's own backdrop and dialogOpen alone.
static const Confirmation kClearAll = {"menu_clearall", -0.171, confirmClearAll, true};

// The menu's switches, top to bottom on the panel.
struct MenuCheckbox {
    // Pointer to a Settings member. The checkbox gets the address of that field inside the live
    // *settings, so toggling it writes the setting directly.
    bool Settings::*value;
    double z;
};
// The order here is the order of the checkboxes in the panel's group 4 links. Each one stands at
// kCheckboxX with its own z.
static const MenuCheckbox kMenuCheckboxes[] = {
    {&Settings::soundOn, 0.924},
    {&Settings::musicOn, 0.292},
    {&Settings::numbersMode, 2.272},
    {&Settings::detailedPictures, 1.589},
};
static const double kCheckboxX = -3.202;
// One x per language index. All of them share kLanguageZ, so the items form one row.
static const double kLanguageX[LANGUAGE_COUNT] = {-2.401, -1.17, 0.061, 1.292, 2.523};
static const double kLanguageZ = -2.582;
// The printer button, left of the web link in its row.
static const double kPrintX = -3.35, kPrintZ = -0.73;

// Builds a repeating action with init argument 0. The one-shot builders in openSettingsMenu and
// catalogue.cpp pass -1 instead.
static ActionDesc endless(ActionCallbackFn callback, void* userData) {
    ActionDesc action = ActionDesc();
    initAction(&action, 1, true, 0);
    setActionCallback(&action, callback, userData);
    return action;
}

// Goes into the group that was added last, which is the close group in each caller. It adds
// dialogCloseTimer with DIALOG_CLOSE_MS in param1.
static void addCloseTimer(SceneNode* node) {
    ActionDesc timer = endless(dialogCloseTimer, nullptr);
    timer.param1 = DIALOG_CLOSE_MS;
    addAction(&node->actions, timer);
}

// Makes the node's latest group also activate the given group of another set.
static void linkTo(SceneNode* node, const GroupLink& link) { addLink(&node->actions, link.set, link.group); }

// Runs as a runOnce builder, so currentNode is the new container. Its group 0 is taken already,
// which makes the group added below group 1, the group confirmClear activates to close.
static void buildConfirmation(const Confirmation& c) {
    SceneNode* container = currentNode;
    // Stays null for inner dialogs, whose backdrop is never linked.
    GroupLink backdrop = {nullptr, 0};
    if (c.inner) {
        innerDialogOpen = true;
    } else {
        dialogOpen = true;
        backdrop = addDialogBackdrop(nullptr);
    }
    SceneNode* panel =
        addDialogPanel("dialog_background", c.text, 0, c.inner ? INNER_PANEL_DEPTH : DIALOG_PANEL_DEPTH, 0, true);
    int level = c.inner ? LEVEL_INNER_DIALOG : LEVEL_DIALOG;
    // confirmExit never reads its data. The clear confirmations need the container to activate its
    // close group.
    SceneNode* okData = c.confirm == confirmExit ? nullptr : container;
    GroupLink ok = addDialogButton(panel, "button_ok", kOkX, c.buttonY, kButtonZ, c.confirm, okData, level, true, 0,
                                   0, 0, kHover);
    GroupLink cancel = addDialogButton(panel, "button_cancel", kCancelX, c.buttonY, kButtonZ,
                                       c.inner ? closeInnerDialog : closeDialog, container, level, true, 0, 0, 0, kHover);
    // Close group: it hides the panel (its group 1), then the backdrop, both buttons and the close
    // timer.
    addGroup(&container->actions);
    addLink(&container->actions, &panel->actions, 1);
    if (!c.inner) linkTo(container, backdrop);
    linkTo(container, ok);
    linkTo(container, cancel);
    addCloseTimer(container);
}

// OK of a confirmation: a click on it, or Return.
static bool confirmRequested() {
    // Clicks and keys are ignored while a dialog is opening or closing.
    if (dialogTransition) return false;
    // consumeKey runs only when Return is down, because of the short-circuit, so other keys stay
    // for other handlers.
    return (isHovered() && leftClicked) || (isKeyPressed(GAME_KEY_RETURN) && consumeKey());
}

// In colour-by-number mode the cleared picture is rebuilt, keeping the tubes and the chosen colour.
static void rebuildAfterClearing() {
    // In free mode nothing is requested here, so the page is not rebuilt.
    if (settings->numbersMode) {
        pageRebuildRequested = true;
        keepBrushColour = true;
        keepPalette = true;
    }
}

// Each watcher keeps the last value it saw in iparam1. Seeding it with the current setting means
// nothing fires on the first frame.
static SceneNode* watcherNode() {
    SceneNode* node = createNode();
    addGroup(&node->actions);
    ActionDesc music = endless(musicWatcher, nullptr);
    music.iparam1 = settings->musicOn;
    ActionDesc numbers = endless(numbersModeWatcher, nullptr);
    numbers.iparam1 = settings->numbersMode;
    ActionDesc detail = endless(detailWatcher, nullptr);
    detail.iparam1 = settings->detailedPictures;
    addAction(&node->actions, music);
    addAction(&node->actions, numbers);
    addAction(&node->actions, detail);
    activateGroup(&node->actions, 0);
    return node;
}

// Whether the watched switch changed since the watcher last looked; remembers the new value.
static bool switchChanged(bool now) {
    // Example: iparam1 is 0 and musicOn is now true, so iparam1 becomes 1 and this returns true.
    // On the next frame the values match and it returns false.
    if ((currentAction->iparam1 != 0) == now) return false;
    currentAction->iparam1 = now;
    return true;
}

// ---------------------------------------------------------------------------
// Confirmations
// ---------------------------------------------------------------------------

void buildExitDialog(void*) { buildConfirmation(kExit); }
void buildClearDialog(void*) { buildConfirmation(kClear); }
void buildClearAllDialog(void*) { buildConfirmation(kClearAll); }

void confirmExit(void*) {
    // requestQuit is the only effect here. The dialog is not closed and no sound is played.
    if (confirmRequested()) requestQuit();
}

// Runs every frame as the OK action. It does nothing until confirmRequested is true.
void confirmClear(void* container) {
    if (!confirmRequested()) return;
    playSound("button.wav", false);
    // The rebuild flags are set before the paint is cleared. Activating group 1 then closes the
    // dialog.
    rebuildAfterClearing();
    clearCurrentPainted(*settings);
    activateGroup(&static_cast<SceneNode*>(container)->actions, 1);
    dialogOpen = false;
    // Undo history refers to paint that no longer exists.
    forgetUndo();
}

void confirmClearAll(void* container) {
    if (!confirmRequested()) return;
    playSound("button.wav", false);
    rebuildAfterClearing();
    clearAllPainted(*settings);
    activateGroup(&static_cast<SceneNode*>(container)->actions, 1);
    // Only the inner flag is cleared, because the settings menu below stays open.
    innerDialogOpen = false;
    forgetUndo();
}

// ---------------------------------------------------------------------------
// Settings menu
// ---------------------------------------------------------------------------

void openSettingsMenu() {
    // Group 0 of the container holds a one-shot action that runs buildSettingsMenu with the
    // container as currentNode. Group 1, added after the node joins gameLayer, removes the
    // backdrop and starts the close delay.
    SceneNode* container = createNode();
    GroupLink backdrop = addDialogBackdrop(container);
    addGroup(&container->actions);
    ActionDesc build = ActionDesc();
    initAction(&build, 1, true, -1);
    setActionCallback(&build, buildSettingsMenu, nullptr);
    addAction(&container->actions, build);
    activateGroup(&container->actions, 0);
    addChild(gameLayer, container);
    addGroup(&container->actions);
    linkTo(container, backdrop);
    ActionDesc closer = endless(closeAfterDelayAction, nullptr);
    closer.param1 = DIALOG_CLOSE_MS;
    addAction(&container->actions, closer);
}

// Adds three groups to the panel. Group 2 closes the menu by activating the container's group 1
// and the panel's group 4. Group 3 runs group 4 and then rebuilds the menu after
// kMenuChangeDelayMs. Group 4 hides the panel and every piece.
void buildSettingsMenu(void*) {
    SceneNode* container = currentNode;
    dialogOpen = true;
    SceneNode* panel = addDialogPanel("menu_dialog", "setup", 0, DIALOG_PANEL_DEPTH, 0, true);

    std::vector<GroupLink> pieces;
    for (const MenuCheckbox& box : kMenuCheckboxes)
        pieces.push_back(addCheckbox(panel, kCheckboxX, kMenuDepth, box.z, &(settings->*box.value)));
    // The watcher node lives under the panel, so the switches act while the menu is shown.
    addChild(panel, watcherNode());
    // The close button's user data is the panel, not the container.
    pieces.push_back(addDialogButton(panel, "button_close", 3.374, kMenuDepth, 2.256, cancelDialog, panel,
                                     LEVEL_DIALOG, false, 0, 0, 0, kHover));
    pieces.push_back(addDialogButton(panel, "setup_button_about", 2.246, kMenuDepth, -0.73, openAbout, nullptr,
                                     LEVEL_DIALOG, true, 0, 0, 0, kHover));
    pieces.push_back(addDialogButton(panel, "setup_button_clearall", 2.246, kMenuDepth, 0.659, openClearAll, nullptr,
                                     LEVEL_DIALOG, true, 0, 0, 0, kHover));
    // Web link number 3 with a hover scale of 1.05. Its image is not taken from the language
    // archive.
    pieces.push_back(addWebLink(panel, "button_facebook", -1.324, kMenuDepth, -0.73, 3, 1.05, LEVEL_DIALOG, false));
    pieces.push_back(addDialogButton(panel, "setup_button_print", kPrintX, kMenuDepth, kPrintZ, openPrinting, nullptr,
                                     LEVEL_DIALOG, false, 0, 0, 0, kHover));
    for (int i = 0; i < LANGUAGE_COUNT; ++i)
        pieces.push_back(addLanguageItem(panel, i, kLanguageX[i], kMenuDepth, kLanguageZ));

    ActionSet* set = &panel->actions;
    addGroup(set);  // 2: close
    addLink(set, &container->actions, 1);
    addLink(set, set, 4);
    addGroup(set);  // 3: rebuild in another language
    addLink(set, set, 4);
    addCloseTimer(panel);
    // Activates group 0 of the container (iparam1) after param1 milliseconds, which runs the
    // builder again.
    ActionDesc rebuild = endless(activateGroupAfterDelay, container);
    rebuild.iparam1 = 0;
    rebuild.param1 = kMenuChangeDelayMs;
    addAction(set, rebuild);
    addGroup(set);  // 4: take away
    addLink(set, set, 1);
    for (const GroupLink& piece : pieces) addLink(set, piece.set, piece.group);
}

void openAbout(void*) {
    // Reacts only to a left click over the button inside the dialog while no transition runs. Only
    // then is the about box built.
    if (dialogTransition || !isHoveredInDialog() || !leftClicked) return;
    playSound("button.wav", false);
    runOnce(buildAbout, 0);
}

void openClearAll(void*) {
    if (dialogTransition || !isHoveredInDialog() || !leftClicked) return;
    playSound("button.wav", false);
    runOnce(buildClearAllDialog, 0);
}

void musicWatcher(void*) {
    // Music starts only when the switch turns on. Turning it off does nothing here.
    if (switchChanged(settings->musicOn) && settings->musicOn) playSound("music.wav", true);
}

void numbersModeWatcher(void*) {
    // Switching numbers mode rebuilds the page and drops undo, because the undo history refers to
    // the old page.
    if (!switchChanged(settings->numbersMode)) return;
    pageRebuildRequested = true;
    forgetUndo();
}

// selectPageBuilder requests the other variant of the current page. keepPalette makes the loader
// leave the palette as it is.
void detailWatcher(void*) {
    if (!switchChanged(settings->detailedPictures)) return;
    selectPageBuilder();
    keepPalette = true;
    forgetUndo();
}
