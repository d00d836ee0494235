// The grown-up gate: before a link takes the player out of the game to the
// web site, a small dialog asks the child to fetch a grown-up and the grown-up
// to answer a sum from three big number buttons. The right answer follows the
// link; a wrong answer, the close button or Escape closes the gate and leaves
// the player where they were, with nothing opened and nothing ended.
//
// The gate opens over the dialog whose link was clicked: over the settings
// menu it acts as its inner dialog; over the about box (already an inner
// dialog) the about box's controls wait for it through `gateOpen`.
#include "dialogs/dialogs.h"

#include "audio/audio.h"
#include "shell/shell.h"
#include "store/store.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// Where a number of the gate stands on its panel.
struct GatePlace {
    double x, y, z;
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

bool gateOpen = false;

// Whether the gate stands over an inner dialog (the about box), which stays open when the gate closes.
static bool gateOverInnerDialog = false;

// What a caller of askGrownUp runs once the gate is passed, in place of a link (the gate's link is then 0).
static void (*gatePassedAction)(void* userData) = nullptr;
static void* gatePassedData = nullptr;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The sum: a first number from 11 to 19 and a second from 3 to 9, more than a young child adds by chance.
static const int kFirstLowest = 11, kFirstCount = 9;
static const int kSecondLowest = 3, kSecondCount = 7;
// The wrong answers lie this far from the right one: near enough that only the sum tells them apart.
static const int kWrongOffsets[] = {-10, -2, -1, 1, 2, 10};
static const int kWrongOffsetCount = sizeof kWrongOffsets / sizeof kWrongOffsets[0];

// The panel's pieces; the content image draws the signs of the sum around the two numbers.
static const GatePlace kFirstNumber = {-1.9, -0.1, 0.1};
static const GatePlace kSecondNumber = {0.32, -0.1, 0.1};
static const GatePlace kAnswerButtons[3] = {{-2.45, -0.2, -1.75}, {0.0, -0.2, -1.75}, {2.45, -0.2, -1.75}};
static const GatePlace kCloseButton = {3.15, -0.2, 2.25};
static const double kHover = 1.1;

static ActionDesc endless(ActionCallbackFn callback, void* userData) {
    ActionDesc action = ActionDesc();
    initAction(&action, 1, true, 0);
    setActionCallback(&action, callback, userData);
    return action;
}

// Loads the digit models that show value (0 to 99) onto a node: one digit in the middle, or two side by side.
static void loadNumber(SceneNode* node, int value) {
    char key[32];
    if (value < 10) {
        snprintf(key, sizeof key, "gate_digit%d", value);
        loadModel(node, "langall.pak", key);
        return;
    }
    snprintf(key, sizeof key, "gate_digit%d_tens", value / 10 % 10);
    loadModel(node, "langall.pak", key);
    snprintf(key, sizeof key, "gate_digit%d_ones", value % 10);
    loadModel(node, "langall.pak", key);
}

// A number of the sum on the panel: no control, it only fades with the gate.
static GroupLink addSumNumber(SceneNode* panel, int value, const GatePlace& at) {
    SceneNode* node = createNode();
    loadNumber(node, value);
    setPosition(node, at.x, at.y, at.z);
    addGroup(&node->actions);
    addGroup(&node->actions);
    addAction(&node->actions, endless(fadeOutItem, nullptr));
    addChild(panel, node);
    return GroupLink{&node->actions, 1};
}

static void closeGate(SceneNode* container) {
    gateOpen = false;
    innerDialogOpen = gateOverInnerDialog;
    playSound("button.wav", false);
    activateGroup(&container->actions, 1);
}

// ---------------------------------------------------------------------------
// Grown-up gate
// ---------------------------------------------------------------------------

GateQuestion pickGateQuestion() {
    GateQuestion q = GateQuestion();
    q.first = kFirstLowest + rand() % kFirstCount;
    q.second = kSecondLowest + rand() % kSecondCount;
    int sum = q.first + q.second;
    int wrongA = rand() % kWrongOffsetCount;
    int wrongB = (wrongA + 1 + rand() % (kWrongOffsetCount - 1)) % kWrongOffsetCount;
    q.right = rand() % 3;
    q.answers[q.right] = sum;
    q.answers[(q.right + 1) % 3] = sum + kWrongOffsets[wrongA];
    q.answers[(q.right + 2) % 3] = sum + kWrongOffsets[wrongB];
    return q;
}

void buildGrownUpGate(void*) {
    SceneNode* container = currentNode;
    int link = currentAction->iparam1;
    gateOverInnerDialog = innerDialogOpen;
    gateOpen = true;
    innerDialogOpen = true;  // over the settings menu, the gate is its inner dialog
    GateQuestion question = pickGateQuestion();

    SceneNode* panel = addDialogPanel("gate_dialog", "gate", 0, GATE_PANEL_DEPTH, 0, true);
    std::vector<GroupLink> pieces;
    pieces.push_back(addSumNumber(panel, question.first, kFirstNumber));
    pieces.push_back(addSumNumber(panel, question.second, kSecondNumber));
    for (int i = 0; i < 3; ++i) {
        const GatePlace& at = kAnswerButtons[i];
        pieces.push_back(addDialogButton(panel, "gate_button", at.x, at.y, at.z, answerGate, container, LEVEL_GATE,
                                         false, i == question.right, link, 0, kHover));
        loadNumber(panel->children.back(), question.answers[i]);  // the button just attached shows its answer
    }
    pieces.push_back(addDialogButton(panel, "button_close", kCloseButton.x, kCloseButton.y, kCloseButton.z,
                                     closeGrownUpGate, container, LEVEL_GATE, false, 0, 0, 0, kHover));

    addGroup(&container->actions);
    addLink(&container->actions, &panel->actions, 1);
    for (const GroupLink& piece : pieces) addLink(&container->actions, piece.set, piece.group);
    ActionDesc timer = endless(dialogCloseTimer, nullptr);
    timer.param1 = DIALOG_CLOSE_MS;
    addAction(&container->actions, timer);
}

void askGrownUp(void (*onPassed)(void* userData), void* userData) {
    gatePassedAction = onPassed;
    gatePassedData = userData;
    runOnce(buildGrownUpGate, 0);
}

void answerGate(void* container) {
    if (dialogTransition || !gateOpen || !isHovered() || !leftClicked) return;
    if (currentAction->iparam1 && currentAction->iparam2 == 0 && gatePassedAction) {
        // The caller's action: the gate closes and leaves the screen to it.
        void (*action)(void*) = gatePassedAction;
        gatePassedAction = nullptr;
        closeGate(static_cast<SceneNode*>(container));
        action(gatePassedData);
        return;
    }
    if (currentAction->iparam1) {
        // As a link always did once followed: the browser opens and the game ends, no sound, nothing closed.
        leaveForWebLink(currentAction->iparam2);
        return;
    }
    closeGate(static_cast<SceneNode*>(container));
}

void closeGrownUpGate(void* container) {
    if (dialogTransition || !gateOpen) return;
    if (!((isHovered() && leftClicked) || (isKeyPressed(GAME_KEY_ESCAPE) && consumeKey()))) return;
    closeGate(static_cast<SceneNode*>(container));
}
