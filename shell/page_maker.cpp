// The page maker: the pictures the game was opened with (a file manager's
// "Open With", or `tintaria FILE...`) become family pages, one after another.
// Each is made by tintaria-page in a child process, so that a picture that
// makes the tool fail, hang or crash takes nothing of the game with it: the
// game reads the tool's output without waiting, and the tool writes nothing
// but the page's archive in the pages folder (settings and progress are the
// game's alone). While a page is made a dialog in the game's own style says
// so, with a bar that grows with the tool's progress (or sways gently until
// the first progress comes); it waits for any other dialog to close first.
// When the page is made the pages folder is read again, the dialog closes and
// the new page opens; when it is not, the dialog turns into a message with an
// OK button, the tool's own message goes to standard error, and the game goes
// on. Escape stops the tool while it works, and so does a time limit.
//
// tintaria-page add --for-game FILE writes, on standard output, lines
// "progress <0-100>" while it works and "page <id> <archive path>" once the
// page is made; it ends with status 0 then, or with another status and its
// message ("tintaria-page: ...") on standard error.
#include "shell/shell.h"

#include "audio/audio.h"
#include "dialogs/dialogs.h"
#include "game/game.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "store/store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

enum MakerState {
    MAKER_IDLE,     // no picture is being made: the next waiting one starts
    MAKER_MAKING,   // its tool runs
    MAKER_MADE,     // the page is made and read; it opens once the dialog has been seen
    MAKER_FAILED    // no page came of it: the message waits for OK
};

// The one picture made at a time, and those waiting.
struct PageMaker {
    std::vector<std::string> waiting;  // absolute paths, in the order given
    size_t next = 0;                   // the first not yet begun
    MakerState state = MAKER_IDLE;
    std::string picture;               // the picture being made, or that failed
    ChildProcess tool;
    unsigned toolStarted = 0;          // SDL ticks
    int percent = -1;                  // its last progress line; -1 before the first
    int pageId = 0;                    // from its page line; 0 before it
    bool dialogRequested = false;      // runOnce was asked for the dialog, which builds at the next frame
    SceneNode* dialog = nullptr;       // the dialog's container while it shows this picture
    SceneNode* panel = nullptr;
    SceneNode* fill[3] = {nullptr, nullptr, nullptr};  // the bar's left end, middle and right end
    unsigned dialogOpened = 0;         // SDL ticks
    bool dialogTurned = false;         // the dialog shows the failure
    GroupLink okButton = {nullptr, 0};
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

static PageMaker maker;

static const char kToolName[] = "tintaria-page";
static const char kUsage[] = "usage: tintaria [FILE...]\n";

// A tool that has not finished after this long is stopped: a picture never holds the game for longer.
static const unsigned kMostMakingMs = 5 * 60 * 1000;
// A made page opens once its dialog has been seen this long: the panel has grown, the bar has filled, and a
// child has had a moment to see what is happening before the new page takes the screen.
static const unsigned kLeastShownMs = 1500;
// A line of the tool longer than this is none of its lines.
static const size_t kMostLineBytes = 4096;

// The dialog: the confirmations' frame, the bar's fill where their buttons stand (its left end's centre at
// kFillStartX), and the OK button in the middle of that row.
static const double kFillStartX = -2.89, kFillLength = 6.18, kSwayLength = 1.5;
static const double kBarY = -0.1, kButtonY = -0.2, kBarZ = -1.633, kOkX = 0.187;
static const double kHover = 1.1;
static const double kSwayPeriodMs = 2600.0;
static const double kFillEaseMs = 250.0;
static const char* const kFillKeys[3] = {"family_bar_left", "family_bar_middle", "family_bar_right"};

// ---------------------------------------------------------------------------
// Internal helpers: words
// ---------------------------------------------------------------------------

// The text with its control characters (but tabs) shown as '?': the tool's words go to a terminal.
static std::string printable(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if ((unsigned char)c < 0x20 && c != '\t') c = '?';
    return out;
}

// ---------------------------------------------------------------------------
// Internal helpers: the tool
// ---------------------------------------------------------------------------

static void takeToolLine(const std::string& text) {
    PageToolLine line = parsePageToolLine(text);
    if (line.kind == TOOL_LINE_PROGRESS) maker.percent = line.percent;
    if (line.kind == TOOL_LINE_PAGE) maker.pageId = line.pageId;
}

// Takes the tool's whole lines; at its end (ended) the last one without a newline too. A line too long to be
// one of the tool's is dropped.
static void takeToolLines(bool ended) {
    std::string& output = maker.tool.output;
    size_t end;
    while ((end = output.find('\n')) != std::string::npos) {
        if (end <= kMostLineBytes) takeToolLine(output.substr(0, end));
        output.erase(0, end + 1);
    }
    if (output.size() > kMostLineBytes || (ended && !output.empty())) {
        if (output.size() <= kMostLineBytes) takeToolLine(output);
        output.clear();
    }
}

// Reports on standard error why the picture became no page: the tool's own message, line by line with the
// game's prefix, or what the game saw when the tool said nothing.
static void reportFailure(const std::string& seen) {
    bool said = false;
    const std::string& errors = maker.tool.errors;
    for (size_t at = 0; at < errors.size();) {
        size_t end = errors.find('\n', at);
        if (end == std::string::npos) end = errors.size();
        std::string line = errors.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) {
            fprintf(stderr, "tintaria: %s\n", printable(line).c_str());
            said = true;
        }
        at = end + 1;
    }
    if (!said || !seen.empty())
        fprintf(stderr, "tintaria: no page was made of %s%s%s\n", printable(maker.picture).c_str(),
                seen.empty() ? "" : ": ", seen.c_str());
}

static void fail(const std::string& seen) {
    reportFailure(seen);
    maker.state = MAKER_FAILED;
}

static void startNextPicture() {
    maker.picture = maker.waiting[maker.next++];
    maker.tool = ChildProcess();
    maker.percent = -1;
    maker.pageId = 0;
    std::string program = platformCompanionProgram(kToolName);
    std::string failure;
    if (!platformStartChild({program, "add", "--for-game", maker.picture}, &maker.tool, &failure)) {
        fail(std::string(kToolName) + ": " + failure + " (" + program + ")");
        return;
    }
    maker.toolStarted = SDL_GetTicks();
    maker.state = MAKER_MAKING;
}

// The tool has ended: its page is read with the others, or the picture failed.
static void finishTool() {
    takeToolLines(true);
    std::string tool = kToolName;
    if (maker.tool.endSignal != 0) {
        fail(tool + " was ended by signal " + std::to_string(maker.tool.endSignal));
        return;
    }
    if (maker.tool.exitStatus != 0) {
        // Its own message says why; without one, its status is all there is to tell.
        fail(maker.tool.errors.empty() ? tool + " ended with status " + std::to_string(maker.tool.exitStatus) : "");
        return;
    }
    if (maker.pageId == 0) {
        fail(tool + " succeeded but named no page");
        return;
    }
    rescanFamilyPages();
    if (!findPage(maker.pageId)) {
        fail(tool + " made page " + std::to_string(maker.pageId) + ", which is not among the family pages");
        return;
    }
    maker.percent = 100;
    maker.state = MAKER_MADE;
}

// ---------------------------------------------------------------------------
// Internal helpers: the dialog
// ---------------------------------------------------------------------------

static ActionDesc endless(ActionCallbackFn callback, void* userData) {
    ActionDesc action = ActionDesc();
    initAction(&action, 1, true, 0);
    setActionCallback(&action, callback, userData);
    return action;
}

// Puts the fill's three pieces along the trough: its left end's centre offset along it, its middle length long.
static void placeFill(double offset, double length) {
    if (length < 0.001) length = 0.001;  // a middle of no length would be a scale of 0
    setPosition(maker.fill[0], offset, 0, 0);
    setPosition(maker.fill[1], offset, 0, 0);
    setScale(maker.fill[1], length, 1, 1);
    setPosition(maker.fill[2], offset + length, 0, 0);
}

// Takes the dialog away (sound and all as every dialog closes); the state is the caller's.
static void closeMakerDialog(bool withSound) {
    if (!maker.dialog) return;
    if (withSound) playSound("button.wav", false);
    dialogOpen = false;
    if (maker.okButton.set) activateGroup(maker.okButton.set, maker.okButton.group);
    activateGroup(&maker.dialog->actions, 1);
    maker.dialog = maker.panel = nullptr;
    maker.okButton = GroupLink{nullptr, 0};
}

// Click action of the OK button (user data: the container): a click, Return or Escape closes the message.
static void acknowledgeFailure(void* container) {
    if (dialogTransition || maker.dialog != container || maker.state != MAKER_FAILED) return;
    bool key = (isKeyPressed(GAME_KEY_RETURN) || isKeyPressed(GAME_KEY_ESCAPE)) && consumeKey();
    if (!key && !(isHoveredInDialog() && leftClicked)) return;
    closeMakerDialog(true);
    maker.state = MAKER_IDLE;
}

// The dialog becomes the message: the failure's content, no bar, the OK button.
static void turnIntoMessage(SceneNode* container) {
    unloadModel(maker.panel);
    loadModel(maker.panel, "langall.pak", "dialog_background");
    loadModel(maker.panel, languageArchive(*settings), "family_failed");
    for (SceneNode* piece : maker.fill) activateGroup(&piece->actions, 1);
    maker.okButton = addDialogButton(maker.panel, "family_button_ok", kOkX, kButtonY, kBarZ, acknowledgeFailure,
                                     container, LEVEL_DIALOG, true, 0, 0, 0, kHover);
    maker.dialogTurned = true;
}

// Endless action of the bar (user data: the container): grows the fill with the progress, sways it until the
// first progress comes, turns the dialog into the message when the picture failed, and stops the tool on Escape.
static void followPageMaker(void* container) {
    ActionDesc* a = currentAction;
    double dt = a->elapsed;
    a->elapsed = 0;
    if (maker.dialog != container) return;  // closing
    if (maker.state == MAKER_FAILED) {
        if (!maker.dialogTurned) turnIntoMessage(maker.dialog);
        return;
    }
    if (maker.state == MAKER_MAKING && !dialogTransition && isKeyPressed(GAME_KEY_ESCAPE) && consumeKey()) {
        platformStopChild(&maker.tool);
        fprintf(stderr, "tintaria: stopped making a page of %s (Escape)\n", printable(maker.picture).c_str());
        closeMakerDialog(true);
        maker.state = MAKER_IDLE;
        return;
    }
    if (maker.percent < 0) {
        double t = (double)(SDL_GetTicks() - maker.dialogOpened);
        double swing = (1 - cos(2 * M_PI * t / kSwayPeriodMs)) / 2;
        placeFill(swing * (kFillLength - kSwayLength), kSwayLength);
        a->param1 = -1;
        return;
    }
    // The fill eases towards the progress from where it stood (from nothing after the sway).
    double target = kFillLength * maker.percent / 100.0;
    double shown = a->param1 < 0 ? 0 : a->param1;
    shown += (target - shown) * std::min(1.0, dt / kFillEaseMs);
    if (fabs(target - shown) < 0.005) shown = target;
    a->param1 = shown;
    placeFill(0, shown);
}

// Builder for runOnce: the dialog for the picture being made (or that failed), its bar at the start.
static void buildMakerDialog(void*) {
    SceneNode* container = currentNode;
    maker.dialogRequested = false;
    maker.dialog = container;
    maker.dialogOpened = SDL_GetTicks();
    maker.dialogTurned = false;
    maker.okButton = GroupLink{nullptr, 0};
    dialogOpen = true;
    GroupLink backdrop = addDialogBackdrop(nullptr);
    maker.panel = addDialogPanel("dialog_background", "family_making", 0, DIALOG_PANEL_DEPTH, 0, true);

    SceneNode* bar = createNode();
    setPosition(bar, kFillStartX, kBarY, kBarZ);
    addGroup(&bar->actions);
    ActionDesc follow = endless(followPageMaker, container);
    follow.param1 = -1;
    addAction(&bar->actions, follow);
    activateGroup(&bar->actions, 0);
    addChild(maker.panel, bar);
    for (int i = 0; i < 3; ++i) {
        SceneNode* piece = createNode();
        loadModel(piece, "langall.pak", kFillKeys[i]);
        addGroup(&piece->actions);
        addGroup(&piece->actions);
        addAction(&piece->actions, endless(fadeOutItem, nullptr));
        addChild(bar, piece);
        maker.fill[i] = piece;
    }
    placeFill(0, 0);

    addGroup(&container->actions);
    addLink(&container->actions, &maker.panel->actions, 1);
    addLink(&container->actions, backdrop.set, backdrop.group);
    for (SceneNode* piece : maker.fill) addLink(&container->actions, &piece->actions, 1);
    ActionDesc timer = endless(dialogCloseTimer, nullptr);
    timer.param1 = DIALOG_CLOSE_MS;
    addAction(&container->actions, timer);
}

// Whether the screen is free for the maker's dialog: no other dialog open, opening or closing.
static bool screenFree() { return !dialogOpen && !innerDialogOpen && !dialogTransition && !gateOpen; }

// ---------------------------------------------------------------------------
// Page maker
// ---------------------------------------------------------------------------

bool queueFamilyPictures(const std::vector<std::string>& arguments) {
    bool options = true;
    for (const std::string& word : arguments) {
        if (options && word == "--") {
            options = false;
            continue;
        }
        if (options && word.size() > 1 && word[0] == '-') {
            fprintf(stderr, "tintaria: unknown option %s\n%s", printable(word).c_str(), kUsage);
            maker.waiting.clear();
            return false;
        }
        std::string path;
        if (!pictureArgumentPath(word, &path)) {
            fprintf(stderr, "tintaria: %s is no file on this computer; no page is made of it\n",
                    printable(word).c_str());
            continue;
        }
        maker.waiting.push_back(path);
    }
    return true;
}

void pollPageMaker() {
    if (!sceneRoot || sceneRoot->closing) return;
    if (maker.state == MAKER_IDLE && maker.next < maker.waiting.size()) startNextPicture();
    if (maker.state == MAKER_MAKING) {
        bool runs = platformPollChild(&maker.tool);
        takeToolLines(false);
        if (!runs) {
            finishTool();
        } else if (SDL_GetTicks() - maker.toolStarted > kMostMakingMs) {
            platformStopChild(&maker.tool);
            fail(std::string(kToolName) + " took more than " + std::to_string(kMostMakingMs / 60000) +
                 " minutes and was stopped");
        }
    }
    if (maker.state == MAKER_MADE && !maker.dialogRequested &&
        (!maker.dialog || SDL_GetTicks() - maker.dialogOpened >= kLeastShownMs)) {
        closeMakerDialog(false);
        maker.state = MAKER_IDLE;
        if (!openPageById(maker.pageId))
            fprintf(stderr, "tintaria: the new page %d is no longer among the family pages\n", maker.pageId);
    }
    bool shown = maker.dialog || maker.dialogRequested;
    if (!shown && (maker.state == MAKER_MAKING || maker.state == MAKER_FAILED) && screenFree()) {
        maker.dialogRequested = true;
        runOnce(buildMakerDialog, 0);
    }
}

void stopPageMaker() {
    platformStopChild(&maker.tool);
    maker = PageMaker();
}
