// Dialogs: the pieces every modal screen is made of (backdrop, growing panel,
// buttons, checkboxes), the confirmations and the settings menu, help and
// about, the language row, web links and printing with the grown-up gate in
// front of them, and the colour dialog.
#pragma once

#include "scene/scene.h"

#include <string>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// Who may press a button: a top-level dialog's control, an inner dialog's, or the grown-up gate's (which
// stands over either, and while it is open the controls beneath it wait).
enum ControlLevel { LEVEL_DIALOG = 1, LEVEL_INNER_DIALOG = 2, LEVEL_GATE = 3 };

// Dialog panels: top-level ones, inner ones one unit nearer so they cover the menu, and the grown-up gate
// nearer still, over the about box.
enum { DIALOG_CLOSE_MS = 500 };
const double DIALOG_PANEL_DEPTH = -81.5;
const double INNER_PANEL_DEPTH = -82.5;
const double GATE_PANEL_DEPTH = -83.5;

// The grown-up gate's sum, first × second + third, written in words, and its value.
struct GateQuestion {
    int first, second, third;
    int answer;
};

// The keys of the gate's keypad: the ten digits, one back, and the tick that answers.
enum { GATE_KEY_0 = 0, GATE_KEY_BACK = 10, GATE_KEY_OK = 11, GATE_KEY_COUNT = 12 };
// At most this many digits are typed: every value of the sum has two or three.
enum { GATE_ANSWER_DIGITS = 3 };

// What the gate asks and what has been typed; it outlives the dialog, so that a pause does too.
struct GateState {
    GateQuestion question;
    int typed;          // the digits typed so far, as a number
    int typedCount;     // how many digits (0 to GATE_ANSWER_DIGITS)
    int wrongAnswers;   // in a row, since the last pause or pass
    bool paused;        // the keypad is shut until pausedUntil (frameTicks)
    unsigned pausedUntil;
};

// What a key press on the gate came to.
enum GateOutcome {
    GATE_TYPED,   // a digit typed or taken back (or the tick with nothing typed)
    GATE_WRONG,   // a wrong answer: a new sum, nothing typed
    GATE_PAUSED,  // a wrong answer that shuts the keypad for a minute
    GATE_PASSED,  // the right answer
    GATE_SHUT     // the keypad is shut: nothing happened
};

// What runs once a grown-up has passed the gate (user data: the caller's).
typedef void (*GatePassedFn)(void* userData);

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// A panel is in the first 150 ms of opening or in its closing: no dialog control reacts.
extern bool dialogTransition;
// The grown-up gate is open: only its own controls react.
extern bool gateOpen;
// The gate's sum, typing and pause (one gate at a time).
extern GateState gateState;

// ---------------------------------------------------------------------------
// Pieces (each returns the group that takes it away)
// ---------------------------------------------------------------------------

// A darkening veil over the whole view, under the parent (currentNode when null).
GroupLink addDialogBackdrop(SceneNode* parent);
// A panel growing from its centre at (x, y, z) under currentNode: frame image from "langall.pak",
// content from the language archive when localised.
SceneNode* addDialogPanel(const char* frameKey, const char* contentKey, double x, double y, double z, bool localised);
// An image button that grows under the pointer; the click callback is an endless action with the three ints.
GroupLink addDialogButton(SceneNode* parent, const char* imageKey, double x, double y, double z,
                          ActionCallbackFn click, SceneNode* clickData, int level, bool localised, int32_t i1,
                          int32_t i2, int32_t i3, double hoverScale);
// A tick box bound to a switch of the settings.
GroupLink addCheckbox(SceneNode* parent, double x, double y, double z, bool* value);

// ---------------------------------------------------------------------------
// Ready-made dialog actions
// ---------------------------------------------------------------------------

// Close or cancel a top-level dialog (user data: the node whose group 1 or 2 closes it).
void closeDialog(void* node);
void cancelDialog(void* node);
// Close an inner dialog (user data: its container).
void closeInnerDialog(void* node);
// Closes currentNode once elapsed exceeds param1, ending the transition.
void dialogCloseTimer(void* userData);
// Panel growth and shrink-out (params: the panel's position).
void panelAppear(void* userData);
void panelDisappear(void* userData);
// Hover growth of a button (iparam1 level, param1 hover scale).
void buttonHover(void* userData);
// Fades a piece out over 500 ms.
void fadeOutItem(void* userData);
// Backdrop fades.
void backdropFadeIn(void* userData);
void backdropFadeOut(void* userData);
// Checkbox: the unchecked node toggles, the checked node shows the value (user data: the bool).
void checkboxToggle(void* value);
void checkboxShow(void* value);
// Activates group iparam1 of the user-data node once elapsed exceeds param1.
void activateGroupAfterDelay(void* node);

// ---------------------------------------------------------------------------
// Confirmations and the settings menu
// ---------------------------------------------------------------------------

// Builders for runOnce.
void buildExitDialog(void* userData);
void buildClearDialog(void* userData);
void buildClearAllDialog(void* userData);
void buildSettingsMenu(void* userData);
// Opens the settings menu: container and backdrop stay while the panel is rebuilt.
void openSettingsMenu();
// Menu buttons.
void openAbout(void* userData);
void openClearAll(void* userData);
// OK actions (user data: the dialog container).
void confirmExit(void* userData);
void confirmClear(void* container);
void confirmClearAll(void* container);
// Watchers of the menu's switches.
void musicWatcher(void* userData);
void numbersModeWatcher(void* userData);
void detailWatcher(void* userData);

// ---------------------------------------------------------------------------
// Help and about
// ---------------------------------------------------------------------------

void buildHelp(void* userData);
// Mode buttons of the help screen (iparam1: mode 1 to 3; user data: the container).
void chooseHelpMode(void* container);
// Places the help screen's marker behind the current mode.
void helpSelector(void* userData);
void buildAbout(void* userData);

// ---------------------------------------------------------------------------
// Languages
// ---------------------------------------------------------------------------

// One place of the menu's language row: a flag button, or the marked flag of the current language.
GroupLink addLanguageItem(SceneNode* panel, int index, double x, double y, double z);
// Click action of a flag (iparam1: language index; user data: the menu panel).
void selectLanguage(void* panel);

// ---------------------------------------------------------------------------
// Web links
// ---------------------------------------------------------------------------

// A button that opens a page of the product's site and then ends the program.
GroupLink addWebLink(SceneNode* parent, const char* imageKey, double x, double y, double z, int link,
                     double hoverScale, int level, bool localised);
// Click action of a link button (iparam1 link, iparam3 level): asks the grown-up gate first.
void followWebLink(void* userData);
// The address of a link (3 or 4) for a language index, with its tracking query.
std::string webLinkAddress(int link, int language);
// Opens the link's page in the browser and ends the program, saving the settings.
void leaveForWebLink(int link);

// ---------------------------------------------------------------------------
// Grown-up gate
// ---------------------------------------------------------------------------

// Opens the gate over the dialogs now open; once a grown-up has answered it, it closes and calls
// passed(userData). Nothing is called when it is closed unanswered.
void openGrownUpGate(GatePassedFn passed, void* userData);
// Builder for runOnce: the gate with the action openGrownUpGate left, or, when the value is a link number
// (3 or 4), with that link behind it.
void buildGrownUpGate(void* userData);
// A new sum from rand(): each value it can have (two or three digits) as likely as every other.
GateQuestion pickGateQuestion();
// A new sum and nothing typed; the count of wrong answers and the pause stay.
void startGateState(GateState* state);
// Whether the keypad is shut at the time now (milliseconds, as frameTicks).
bool gatePaused(const GateState& state, unsigned now);
// A press of a key of the keypad at the time now: types, takes back or answers (see GateOutcome).
GateOutcome pressGateKey(GateState* state, int key, unsigned now);
// Click action of a key (iparam1 the key, iparam2 the keyboard key doing the same; user data: the gate's
// container): the right answer closes the gate and runs what waited behind it.
void answerGate(void* container);
// Shows the gate's state on its panel (user data: the panel): the sum's words, the typed digits, the pause.
void gateWatcher(void* panel);
// The gate's close button and Escape (user data: the gate's container).
void closeGrownUpGate(void* container);

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------

// Click action of the menu's printer button: the grown-up gate, then the choice of what to print, then the
// page goes to the printer while a message over the menu says how it went.
void openPrinting(void* userData);

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

// Lets the toolbar open the dialogs, and opens the help screen when the settings ask for it.
void attachDialogs();
