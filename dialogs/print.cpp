// Printing from the settings menu. The menu's printer button asks a grown-up
// first (the grown-up gate, as links out of the game do); once answered, a
// choice over the menu shows two big pictures: the picture as it is painted,
// or the numbered white page with its legend, to colour with crayons. A click
// on one hands that drawing of the current page to the print job
// (shell/printing.cpp), and a message over the menu says that the page is
// going to the printer; when the job has ended the message says how (sent, no
// printer, failed) with an OK button, and the player is back in the menu.
//
// The choice and the message are inner dialogs of the menu, as the about box
// and the clear-all confirmation are: the menu's controls wait beneath them.
#include "dialogs/dialogs.h"

#include "audio/audio.h"
#include "game/game.h"
#include "shell/shell.h"
#include "store/store.h"

#include <cstdio>
#include <vector>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// What the message shows: the job being sent, or how it ended.
enum PrintMessage { MESSAGE_SENDING, MESSAGE_SENT, MESSAGE_NO_PRINTER, MESSAGE_FAILED };

// The message on the screen, while there is one.
struct PrintMessageDialog {
    SceneNode* container = nullptr;
    SceneNode* panel = nullptr;
    PrintMessage shown = MESSAGE_SENDING;
    GroupLink okButton = {nullptr, 0};
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

static PrintMessageDialog message;

// The content image of each message, by PrintMessage.
static const char* const kMessageContents[] = {"print_sending", "print_sent", "print_noprinter", "print_failed"};

// The choice: its two picture buttons (by PageImageKind order: painted, numbered) and its close button.
static const double kChoiceCardX[2] = {-1.85, 2.25}, kChoiceCardZ = 0.0;
static const char* const kChoiceCards[2] = {"print_painted", "print_numbered"};
static const double kChoiceCloseX = 4.05, kChoiceCloseZ = 2.45;
// The message's OK button, where the confirmations' buttons stand, in the middle of their row.
static const double kOkX = 0.187, kOkZ = -1.633;
static const double kPieceDepth = -0.2;
static const double kCardHover = 1.05, kHover = 1.1;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static ActionDesc endless(ActionCallbackFn callback, void* userData) {
    ActionDesc action = ActionDesc();
    initAction(&action, 1, true, 0);
    setActionCallback(&action, callback, userData);
    return action;
}

static void addCloseGroup(SceneNode* container, SceneNode* panel, const std::vector<GroupLink>& pieces) {
    addGroup(&container->actions);
    addLink(&container->actions, &panel->actions, 1);
    for (const GroupLink& piece : pieces) addLink(&container->actions, piece.set, piece.group);
    ActionDesc timer = endless(dialogCloseTimer, nullptr);
    timer.param1 = DIALOG_CLOSE_MS;
    addAction(&container->actions, timer);
}

// Click action of the message's OK button (user data: the message's container): a click, Return or Escape.
static void acknowledgePrintMessage(void* container) {
    if (dialogTransition || message.container != container) return;
    bool key = (isKeyPressed(GAME_KEY_RETURN) || isKeyPressed(GAME_KEY_ESCAPE)) && consumeKey();
    if (!key && !(isHovered() && leftClicked)) return;
    playSound("button.wav", false);
    innerDialogOpen = false;
    activateGroup(message.okButton.set, message.okButton.group);
    activateGroup(&message.container->actions, 1);
    message = PrintMessageDialog();
}

// The message shows how the job ended: that content, and the OK button.
static void showOutcome(PrintMessage shown) {
    message.shown = shown;
    unloadModel(message.panel);
    loadModel(message.panel, "langall.pak", "dialog_background");
    loadModel(message.panel, languageArchive(*settings), kMessageContents[shown]);
    message.okButton = addDialogButton(message.panel, "family_button_ok", kOkX, kPieceDepth, kOkZ,
                                       acknowledgePrintMessage, message.container, LEVEL_INNER_DIALOG, true, 0, 0, 0,
                                       kHover);
}

static PrintMessage messageOf(PrintOutcome outcome) {
    if (outcome == PRINT_SENT) return MESSAGE_SENT;
    if (outcome == PRINT_NO_PRINTER) return MESSAGE_NO_PRINTER;
    return MESSAGE_FAILED;
}

// Endless action of the message (user data: its container): waits for the job's outcome, then shows it.
static void followPrintJob(void* container) {
    if (message.container != container || message.shown != MESSAGE_SENDING) return;
    PrintOutcome outcome;
    if (takePrintOutcome(&outcome)) showOutcome(messageOf(outcome));
}

// Builder for runOnce (value: the PrintMessage to show first): the message over the menu.
static void buildPrintMessage(void*) {
    SceneNode* container = currentNode;
    PrintMessage first = (PrintMessage)currentAction->iparam1;
    innerDialogOpen = true;
    message = PrintMessageDialog();
    message.container = container;
    message.panel = addDialogPanel("dialog_background", kMessageContents[MESSAGE_SENDING], 0, INNER_PANEL_DEPTH, 0,
                                   true);
    SceneNode* follower = createNode();
    addGroup(&follower->actions);
    addAction(&follower->actions, endless(followPrintJob, container));
    activateGroup(&follower->actions, 0);
    addChild(message.panel, follower);
    if (first != MESSAGE_SENDING) showOutcome(first);
    addCloseGroup(container, message.panel, {});
}

// Click action of a picture of the choice (iparam1: the PageImageKind; user data: the choice's container):
// hands the page's shapes of that kind to the print job and opens the message in the choice's place.
static void choosePrintKind(void* container) {
    if (dialogTransition || !innerDialogOpen || gateOpen || !isHovered() || !leftClicked) return;
    playSound("button.wav", false);
    innerDialogOpen = false;
    activateGroup(&static_cast<SceneNode*>(container)->actions, 1);
    PageShapes shapes;
    PageImageKind kind = currentAction->iparam1 ? PageImageKind::numbered : PageImageKind::painted;
    PrintMessage first = MESSAGE_SENDING;
    if (!takePageShapes(kind, &shapes)) {
        fprintf(stderr, "tintaria: the page could not be read for printing\n");
        first = MESSAGE_FAILED;
    } else if (!startPrinting(shapes)) {
        fprintf(stderr, "tintaria: a page is still being sent to the printer\n");
        first = MESSAGE_FAILED;
    }
    runOnce(buildPrintMessage, first);
}

// Builder for runOnce: the choice between the painted picture and the numbered page, over the menu.
static void buildPrintChoice(void*) {
    SceneNode* container = currentNode;
    innerDialogOpen = true;
    SceneNode* panel = addDialogPanel("dialog_background", "print_choice", 0, INNER_PANEL_DEPTH, 0, true);
    std::vector<GroupLink> pieces;
    for (int kind = 0; kind < 2; ++kind)
        pieces.push_back(addDialogButton(panel, kChoiceCards[kind], kChoiceCardX[kind], kPieceDepth, kChoiceCardZ,
                                         choosePrintKind, container, LEVEL_INNER_DIALOG, false, kind, 0, 0,
                                         kCardHover));
    pieces.push_back(addDialogButton(panel, "button_close", kChoiceCloseX, kPieceDepth, kChoiceCloseZ,
                                     closeInnerDialog, container, LEVEL_INNER_DIALOG, false, 0, 0, 0, kHover));
    addCloseGroup(container, panel, pieces);
}

// What the grown-up gate runs once answered.
static void showPrintChoice(void*) { runOnce(buildPrintChoice, 0); }

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------

void openPrinting(void*) {
    if (dialogTransition || !isHoveredInDialog() || !leftClicked) return;
    playSound("button.wav", false);
    openGrownUpGate(showPrintChoice, nullptr);
}
