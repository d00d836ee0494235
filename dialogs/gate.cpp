// The grown-up gate: before something takes the player out of the game (a
// link to the web site, or whatever a caller puts behind it), a dialog asks
// the child to fetch a grown-up and the grown-up to work out a small sum
// written in words of the player's language, "seven × thirteen + four", and
// to type its value on a keypad of ten digits, then press the tick (the
// keyboard's digits, Backspace and Return do the same).
//
// Why a child does not get through by guessing: the words are a grown-up's
// reading, the value has two or three digits typed on ten keys, and the sum
// is drawn so that every value it can have is equally likely (no value comes
// up more often than one time in a hundred, so not even typing the same
// number every time helps). A wrong answer draws a new sum; after two wrong
// answers the keypad stays shut for a minute, and the gate says so. The pause
// outlives the dialog: closing and opening the gate again does not end it.
//
// The right answer closes the gate and runs the action waiting behind it; the
// close button or Escape closes it and leaves the player where they were.
//
// The gate opens over the dialog whose button opened it: over the settings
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

// Where a piece of the gate stands on its panel.
struct GatePlace {
    double x, y, z;
};

// A key of the keypad: what it does, where, its image, and the keyboard key that does the same.
struct GateKeyPlace {
    int key;  // GATE_KEY_0 + digit, GATE_KEY_BACK or GATE_KEY_OK
    GatePlace at;
    const char* image;
    int keySymbol;
};

// What runs once the gate has been passed.
struct GatePassage {
    GatePassedFn passed;
    void* userData;
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

bool gateOpen = false;
GateState gateState = GateState();

// Whether the gate stands over an inner dialog (the about box), which stays open when the gate closes.
static bool gateOverInnerDialog = false;
// The action behind the gate now open, and the link it follows when it is a web link's.
static GatePassage gatePassage = {nullptr, nullptr};
static int gateLink = 0;

// The sum: first × second + third, the first and third from 2 to 9, the second from 11 to 19. Each number has
// its word in every language.
static const int kFactorLowest = 2, kFactorHighest = 9;
static const int kTeenLowest = 11, kTeenHighest = 19;
// A pause after this many wrong answers in a row, of this many milliseconds.
static const int kWrongAnswersBeforePause = 2;
static const unsigned kPauseMs = 60000;

// The panel's pieces. The content image draws the signs of the sum, its slate and the answer's box.
static const GatePlace kWordPlaces[3] = {{-3.55, -0.1, 1.075}, {-0.25, -0.1, 1.075}, {3.05, -0.1, 1.075}};
static const double kDisplayX = 0.0, kDisplayZ = -0.15, kDisplayPitch = 0.66;
static const GateKeyPlace kKeys[] = {
    {GATE_KEY_0 + 1, {-2.8, -0.2, -1.55}, "gate_key", '1'}, {GATE_KEY_0 + 2, {-1.4, -0.2, -1.55}, "gate_key", '2'},
    {GATE_KEY_0 + 3, {0.0, -0.2, -1.55}, "gate_key", '3'},  {GATE_KEY_0 + 4, {1.4, -0.2, -1.55}, "gate_key", '4'},
    {GATE_KEY_0 + 5, {2.8, -0.2, -1.55}, "gate_key", '5'},  {GATE_KEY_0 + 6, {-2.8, -0.2, -2.95}, "gate_key", '6'},
    {GATE_KEY_0 + 7, {-1.4, -0.2, -2.95}, "gate_key", '7'}, {GATE_KEY_0 + 8, {0.0, -0.2, -2.95}, "gate_key", '8'},
    {GATE_KEY_0 + 9, {1.4, -0.2, -2.95}, "gate_key", '9'},  {GATE_KEY_0 + 0, {2.8, -0.2, -2.95}, "gate_key", '0'},
    {GATE_KEY_BACK, {-4.35, -0.2, -2.25}, "gate_back", 8},  // Backspace
    {GATE_KEY_OK, {4.35, -0.2, -2.25}, "gate_ok", GAME_KEY_RETURN},
};
static const int kKeyCount = sizeof kKeys / sizeof kKeys[0];
static const GatePlace kCloseButton = {4.7, -0.2, 3.2};
// The notice of the pause covers the sum and the keypad, in front of them.
static const GatePlace kNotice = {0.0, -0.3, 0.0};
static const double kHover = 1.1;

// The panel's children, in the order the builder attaches them; the watcher finds the pieces by these places.
enum {
    GATE_CHILD_WORDS = 0,
    GATE_CHILD_DISPLAY = GATE_CHILD_WORDS + 3,
    GATE_CHILD_KEYS = GATE_CHILD_DISPLAY + GATE_ANSWER_DIGITS,
    GATE_CHILD_CLOSE = GATE_CHILD_KEYS + kKeyCount,
    GATE_CHILD_NOTICE,
    GATE_CHILD_WATCHER,
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static ActionDesc endless(ActionCallbackFn callback, void* userData) {
    ActionDesc action = ActionDesc();
    initAction(&action, 1, true, 0);
    setActionCallback(&action, callback, userData);
    return action;
}

static int sumValue(int first, int second, int third) { return first * second + third; }

static int digitCount(int value) {
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

// Every value the sum can have, each once, in rising order.
static std::vector<int> sumValues() {
    std::vector<bool> seen(kFactorHighest * kTeenHighest + kFactorHighest + 1, false);
    for (int a = kFactorLowest; a <= kFactorHighest; ++a)
        for (int b = kTeenLowest; b <= kTeenHighest; ++b)
            for (int c = kFactorLowest; c <= kFactorHighest; ++c) seen[sumValue(a, b, c)] = true;
    std::vector<int> values;
    for (size_t v = 0; v < seen.size(); ++v)
        if (seen[v]) values.push_back((int)v);
    return values;
}

static void showWord(SceneNode* node, int number) {
    char key[32];
    snprintf(key, sizeof key, "gate_number%d", number);
    unloadModel(node);
    loadModel(node, languageArchive(*settings), key);
}

// The typed digits in the answer's box, from the left; places with no digit stay empty.
static void showTyped(SceneNode* const digits[GATE_ANSWER_DIGITS], const GateState& state) {
    int value = state.typed;
    for (int i = GATE_ANSWER_DIGITS - 1; i >= 0; --i) {
        unloadModel(digits[i]);
        if (i >= state.typedCount) continue;
        char key[32];
        snprintf(key, sizeof key, "gate_digit%d", value % 10);
        value /= 10;
        loadModel(digits[i], "langall.pak", key);
    }
}

// A piece with no control that only fades with the gate.
static SceneNode* addGatePiece(SceneNode* panel, const GatePlace& at, std::vector<GroupLink>* pieces) {
    SceneNode* node = createNode();
    setPosition(node, at.x, at.y, at.z);
    addGroup(&node->actions);
    addGroup(&node->actions);
    addAction(&node->actions, endless(fadeOutItem, nullptr));
    addChild(panel, node);
    pieces->push_back(GroupLink{&node->actions, 1});
    return node;
}

static void closeGate(SceneNode* container) {
    gateOpen = false;
    innerDialogOpen = gateOverInnerDialog;
    activateGroup(&container->actions, 1);
}

static void followLinkBehindGate(void* link) { leaveForWebLink(*static_cast<int*>(link)); }

// ---------------------------------------------------------------------------
// The gate's rules
// ---------------------------------------------------------------------------

GateQuestion pickGateQuestion() {
    // First the value, each as likely as every other; then one of the sums that give it.
    std::vector<int> values = sumValues();
    int value = values[(size_t)rand() % values.size()];
    std::vector<GateQuestion> sums;
    for (int a = kFactorLowest; a <= kFactorHighest; ++a)
        for (int b = kTeenLowest; b <= kTeenHighest; ++b)
            for (int c = kFactorLowest; c <= kFactorHighest; ++c)
                if (sumValue(a, b, c) == value) sums.push_back(GateQuestion{a, b, c, value});
    return sums[(size_t)rand() % sums.size()];
}

void startGateState(GateState* state) {
    state->question = pickGateQuestion();
    state->typed = state->typedCount = 0;
}

bool gatePaused(const GateState& state, unsigned now) {
    return state.paused && (int)(state.pausedUntil - now) > 0;
}

GateOutcome pressGateKey(GateState* state, int key, unsigned now) {
    if (gatePaused(*state, now)) return GATE_SHUT;
    state->paused = false;
    if (key >= GATE_KEY_0 && key <= GATE_KEY_0 + 9) {
        if (state->typedCount < GATE_ANSWER_DIGITS) {
            state->typed = state->typed * 10 + (key - GATE_KEY_0);
            ++state->typedCount;
        }
        return GATE_TYPED;
    }
    if (key == GATE_KEY_BACK) {
        if (state->typedCount > 0) {
            state->typed /= 10;
            --state->typedCount;
        }
        return GATE_TYPED;
    }
    if (key != GATE_KEY_OK || state->typedCount == 0) return GATE_TYPED;  // nothing typed is no answer
    // A leading zero makes another answer: "072" is not 72.
    bool right = state->typed == state->question.answer && state->typedCount == digitCount(state->question.answer);
    if (right) {
        state->wrongAnswers = 0;
        state->typed = state->typedCount = 0;
        return GATE_PASSED;
    }
    startGateState(state);
    if (++state->wrongAnswers < kWrongAnswersBeforePause) return GATE_WRONG;
    state->wrongAnswers = 0;
    state->paused = true;
    state->pausedUntil = now + kPauseMs;
    return GATE_PAUSED;
}

// ---------------------------------------------------------------------------
// Grown-up gate
// ---------------------------------------------------------------------------

void openGrownUpGate(GatePassedFn passed, void* userData) {
    gatePassage = GatePassage{passed, userData};
    runOnce(buildGrownUpGate, 0);
}

void buildGrownUpGate(void*) {
    SceneNode* container = currentNode;
    int link = currentAction->iparam1;
    if (link > 0) {
        gateLink = link;
        gatePassage = GatePassage{followLinkBehindGate, &gateLink};
    }
    gateOverInnerDialog = innerDialogOpen;
    gateOpen = true;
    innerDialogOpen = true;  // over the settings menu, the gate is its inner dialog
    startGateState(&gateState);

    SceneNode* panel = addDialogPanel("gate_dialog", "gate", 0, GATE_PANEL_DEPTH, 0, true);
    std::vector<GroupLink> pieces;
    for (const GatePlace& at : kWordPlaces) addGatePiece(panel, at, &pieces);
    for (int i = 0; i < GATE_ANSWER_DIGITS; ++i)
        addGatePiece(panel, GatePlace{kDisplayX + (i - 1) * kDisplayPitch, -0.1, kDisplayZ}, &pieces);
    for (const GateKeyPlace& k : kKeys) {
        pieces.push_back(addDialogButton(panel, k.image, k.at.x, k.at.y, k.at.z, answerGate, container, LEVEL_GATE,
                                         false, k.key, k.keySymbol, 0, kHover));
        if (k.key <= GATE_KEY_0 + 9) {
            char digit[32];
            snprintf(digit, sizeof digit, "gate_digit%d", k.key - GATE_KEY_0);
            loadModel(panel->children.back(), "langall.pak", digit);  // the key just attached shows its digit
        }
    }
    pieces.push_back(addDialogButton(panel, "button_close", kCloseButton.x, kCloseButton.y, kCloseButton.z,
                                     closeGrownUpGate, container, LEVEL_GATE, false, 0, 0, 0, kHover));
    SceneNode* notice = addGatePiece(panel, kNotice, &pieces);
    loadModel(notice, languageArchive(*settings), "gate_wait");
    setAlpha(notice, 0);

    // The watcher shows the state: the sum's words, the typed digits, and the pause. It starts from nothing
    // shown, so its first tick shows everything.
    SceneNode* watcher = createNode();
    addGroup(&watcher->actions);
    ActionDesc watch = endless(gateWatcher, panel);
    watch.iparam1 = watch.iparam2 = watch.iparam3 = -1;
    addAction(&watcher->actions, watch);
    activateGroup(&watcher->actions, 0);
    addChild(panel, watcher);

    addGroup(&container->actions);
    addLink(&container->actions, &panel->actions, 1);
    for (const GroupLink& piece : pieces) addLink(&container->actions, piece.set, piece.group);
    ActionDesc timer = endless(dialogCloseTimer, nullptr);
    timer.param1 = DIALOG_CLOSE_MS;
    addAction(&container->actions, timer);
}

void gateWatcher(void* panelData) {
    if (!gateOpen) return;  // the gate is going: its pieces only fade
    SceneNode* panel = static_cast<SceneNode*>(panelData);
    ActionDesc* a = currentAction;
    const GateQuestion& q = gateState.question;
    int paused = gatePaused(gateState, frameTicks) ? 1 : 0;
    int sum = (q.first * 100 + q.second) * 100 + q.third;
    int typed = gateState.typedCount * 1000 + gateState.typed;
    if (sum != a->iparam2) {
        const int numbers[3] = {q.first, q.second, q.third};
        for (int i = 0; i < 3; ++i) showWord(panel->children[GATE_CHILD_WORDS + i], numbers[i]);
        a->iparam2 = sum;
    }
    if (typed != a->iparam3) {
        showTyped(&panel->children[GATE_CHILD_DISPLAY], gateState);
        a->iparam3 = typed;
    }
    if (paused != a->iparam1) {
        // While the gate is shut the sum and the keypad give way to the notice of the pause.
        for (int i = GATE_CHILD_WORDS; i < GATE_CHILD_CLOSE; ++i) setAlpha(panel->children[i], paused ? 0 : 1);
        setAlpha(panel->children[GATE_CHILD_NOTICE], paused ? 1 : 0);
        a->iparam1 = paused;
    }
}

void answerGate(void* container) {
    if (dialogTransition || !gateOpen) return;
    int keySymbol = currentAction->iparam2;
    if (!((isHovered() && leftClicked) || (isKeyPressed(keySymbol) && consumeKey()))) return;
    switch (pressGateKey(&gateState, currentAction->iparam1, frameTicks)) {
    case GATE_SHUT: return;
    case GATE_TYPED: playSound("button.wav", false); return;
    case GATE_WRONG:
    case GATE_PAUSED: playSound("scena_false.wav", false); return;
    case GATE_PASSED: break;
    }
    // The gate goes first, so that what waited behind it finds the dialogs as they were before it.
    GatePassage passage = gatePassage;
    gatePassage = GatePassage{nullptr, nullptr};
    playSound("button.wav", false);
    closeGate(static_cast<SceneNode*>(container));
    if (passage.passed) passage.passed(passage.userData);
}

void closeGrownUpGate(void* container) {
    if (dialogTransition || !gateOpen) return;
    if (!((isHovered() && leftClicked) || (isKeyPressed(GAME_KEY_ESCAPE) && consumeKey()))) return;
    gatePassage = GatePassage{nullptr, nullptr};
    playSound("button.wav", false);
    closeGate(static_cast<SceneNode*>(container));
}
