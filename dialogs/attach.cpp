// Where the dialogs meet the game at start-up.
#include "dialogs/dialogs.h"

#include "game/game.h"
#include "shell/shell.h"
#include "store/store.h"

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static void openExit(int) { runOnce(buildExitDialog, 0); }
static void openHelp(int) { runOnce(buildHelp, 0); }
// The menu goes through openSettingsMenu rather than runOnce, so its container and backdrop can
// stay while the panel is rebuilt.
static void openMenu(int) { openSettingsMenu(); }
static void openClear(int) { runOnce(buildClearDialog, 0); }
// Passes the tube it is given on to runOnce with the colour dialog's builder, where the other
// openers pass 0.
static void openColour(int tube) { runOnce(buildColourDialog, tube); }

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

void attachDialogs() {
    // Starts with no dialog, inner dialog, transition or gate in force, and with an empty gate
    // state, so no control is blocked at start-up.
    dialogOpen = innerDialogOpen = dialogTransition = gateOpen = false;
    gateState = GateState();
    palettePressLatch = false;
    // The five openers fill ToolbarScreens in the order its fields are declared, so this order
    // must follow that declaration.
    toolbarScreens = ToolbarScreens{openExit, openHelp, openMenu, openClear, openColour};
    if (settings->showHelpAtStart) runOnce(buildHelp, 0);
}
