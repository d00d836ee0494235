// Dialogs through the real scene: opening and closing with their timing,
// the modal flags and the keys, the settings menu's switches and language
// row, the confirmations, the colour dialog, the grown-up gate in front of
// the web links (its sums, its keypad, its pause, and how often a child
// pressing at random gets through), and the web-link addresses.
#include "dialogs/dialogs.h"
#include "game/game.h"
#include "shell/shell.h"
#include "store/store.h"
#include "support/scene_harness.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace {

using Sounds = std::vector<std::string>;

class DialogTest : public SceneHarness {
protected:
    void SetUp() override {
        SceneHarness::SetUp();
        selectPage(*settings, 7);
        createScene();
        frame();
    }
    // The container of the dialog opened last.
    SceneNode* topDialog() { return gameLayer->children.back(); }
    // A dialog's panel: the container's child after the backdrop (or its first for inner dialogs).
    SceneNode* panelOf(SceneNode* container, bool inner = false) { return container->children[inner ? 0 : 1]; }
    SceneNode* toolbarButton(int index) { return sceneRoot->children[1]->children[index]; }
    // Frames of 16 ms adding up to at least ms.
    void wait(int ms) { frames((ms + 15) / 16); }
    // The child of parent whose first running action is the callback (with that iparam1 unless it is -1).
    static SceneNode* childActing(SceneNode* parent, ActionCallbackFn callback, int iparam1 = -1) {
        for (SceneNode* child : parent->children)
            if (!child->runner.running.empty() && child->runner.running.front().callback == callback &&
                (iparam1 < 0 || child->runner.running.front().iparam1 == iparam1))
                return child;
        return nullptr;
    }
    // The gate's key that presses the key (GATE_KEY_0 + digit, GATE_KEY_BACK, GATE_KEY_OK).
    static SceneNode* gateKey(SceneNode* gatePanel, int key) { return childActing(gatePanel, answerGate, key); }
    // Clicks the digits of the value on the gate's keys.
    void typeDigits(SceneNode* gatePanel, int value) {
        for (char d : std::to_string(value)) click(gateKey(gatePanel, GATE_KEY_0 + (d - '0')));
    }
    // Types the value and presses the tick.
    void typeOnGate(SceneNode* gatePanel, int value) {
        typeDigits(gatePanel, value);
        click(gateKey(gatePanel, GATE_KEY_OK));
    }
    static void countPass(void* passes) { ++*static_cast<int*>(passes); }
    // Whether a node once under parent is closing or already taken away (and deleted: not to be read then).
    static bool closingOrGone(const SceneNode* parent, const SceneNode* node) {
        for (const SceneNode* child : parent->children)
            if (child == node) return node->closing || node->closed;
        return true;
    }
};

}  // namespace

TEST_F(DialogTest, ExitConfirmationIgnoresEarlyKeysThenReturnEndsTheGame) {
    frame(nullptr, false, GAME_KEY_ESCAPE);
    EXPECT_TRUE(dialogOpen) << "Escape opened the exit confirmation in the same frame";
    EXPECT_EQ(Sounds{"button.wav"}, takePlayed());
    EXPECT_TRUE(dialogTransition);

    wait(96);
    frame(nullptr, false, GAME_KEY_RETURN);
    EXPECT_FALSE(sceneRoot->closing) << "Return within the first 150 ms is ignored";
    wait(100);
    EXPECT_FALSE(dialogTransition);
    frame(nullptr, false, GAME_KEY_RETURN);
    EXPECT_TRUE(sceneRoot->closing) << "Return confirms: the game ends";
    EXPECT_TRUE(cursorRoot->closing);
    EXPECT_TRUE(takePlayed().empty()) << "without a sound";
}

TEST_F(DialogTest, EscapeClosesOnlyTheTopmostDialogAndWaitsForItsClosing) {
    openSettingsMenu();
    frame();
    SceneNode* menu = topDialog();
    wait(200);
    runOnce(buildAbout, 0);
    frame();
    EXPECT_TRUE(innerDialogOpen);
    wait(200);

    frame(nullptr, false, GAME_KEY_ESCAPE);
    EXPECT_FALSE(innerDialogOpen) << "the about box closed";
    EXPECT_TRUE(dialogOpen) << "the menu beneath stays";
    wait(100);
    frame(nullptr, false, GAME_KEY_ESCAPE);
    EXPECT_TRUE(dialogOpen) << "Escape during the about box's closing is ignored";
    wait(500);
    frame(nullptr, false, GAME_KEY_ESCAPE);
    EXPECT_FALSE(dialogOpen) << "then Escape closes the menu";
    wait(600);
    EXPECT_TRUE(closingOrGone(gameLayer, menu));
}

TEST_F(DialogTest, PanelGrowsAlongAQuarterSineAndGrowsOnWhileFading) {
    runOnce(buildExitDialog, 0);
    frame(nullptr, false, 0, 0);  // built now, first tick with no time
    SceneNode* container = topDialog();
    SceneNode* panel = panelOf(container);
    EXPECT_EQ(0.0, panel->transform.sx);
    frame(nullptr, false, 0, 250);
    EXPECT_NEAR(sin(M_PI / 4), panel->transform.sx, 1e-9);
    EXPECT_EQ(1.0, panel->transform.sy) << "depth is never scaled";
    frame(nullptr, false, 0, 250);
    EXPECT_NEAR(1.0, panel->transform.sx, 1e-9);
    frame(nullptr, false, 0, 16);
    EXPECT_EQ(1.0, panel->transform.sx) << "settled";

    activateGroup(&container->actions, 1);
    frame(nullptr, false, 0, 250);
    EXPECT_NEAR(1 + sin(M_PI / 4), panel->transform.sx, 1e-9);
    EXPECT_NEAR(0.5, panel->alpha, 1e-9);
    EXPECT_TRUE(dialogTransition);
}

TEST_F(DialogTest, ButtonsGrowUnderThePointerOnlyAtTheirLevel) {
    runOnce(buildExitDialog, 0);
    frame();
    SceneNode* ok = panelOf(topDialog())->children[0];
    for (int i = 0; i < 5; ++i) frame(ok, false, 0, 10);
    EXPECT_NEAR(1 + 50 / 1100.0, ok->transform.sx, 1e-9);
    for (int i = 0; i < 20; ++i) frame(nullptr);
    EXPECT_EQ(1.0, ok->transform.sx) << "back to 1, never below";

    innerDialogOpen = true;  // a dialog on top silences this one
    for (int i = 0; i < 5; ++i) frame(ok, false, 0, 10);
    EXPECT_EQ(1.0, ok->transform.sx);
}

TEST_F(DialogTest, MenuSwitchesTakeEffectAndCheckboxesFollowTheirSetting) {
    openSettingsMenu();
    frame();
    wait(200);
    SceneNode* panel = panelOf(topDialog());
    SceneNode* soundBox = panel->children[0];
    SceneNode* soundTick = panel->children[1];
    EXPECT_EQ(1.0, soundTick->alpha) << "sound is on";

    click(soundBox);
    EXPECT_FALSE(settings->soundOn);
    EXPECT_EQ(0.0, soundTick->alpha) << "the tick follows on the next frame";

    undoAvailable = true;
    settings->numbersMode = false;
    frame();
    EXPECT_TRUE(pageRebuildRequested) << "a new mode rebuilds the picture";
    EXPECT_FALSE(undoAvailable);

    settings->detailedPictures = true;
    frame();
    EXPECT_TRUE(keepPalette);
    EXPECT_EQ(&findPage(7)->detailed, currentPageVariant) << "the other variant of the same picture";

    takePlayed();
    settings->musicOn = true;
    frame();
    EXPECT_EQ(Sounds{"music.wav"}, takePlayed()) << "music starts when switched on";
}

TEST_F(DialogTest, ChoosingALanguageRebuildsTheMenuKeepingTheBackdrop) {
    openSettingsMenu();
    frame();
    wait(200);
    SceneNode* container = topDialog();
    SceneNode* backdrop = container->children[0];
    SceneNode* oldPanel = panelOf(container);
    // The flags are the panel's last children; German is a button (index 1 of the row).
    SceneNode* german = nullptr;
    for (SceneNode* child : oldPanel->children)
        if (!child->runner.running.empty() && child->runner.running.front().callback == selectLanguage &&
            child->runner.running.front().iparam1 == 1)
            german = child;
    ASSERT_NE(nullptr, german);
    click(german);
    EXPECT_EQ(1, getLanguage(*settings));
    wait(250);
    ASSERT_EQ(3u, container->children.size()) << "a new panel grows while the old one fades";
    EXPECT_EQ(backdrop, container->children[0]);
    EXPECT_TRUE(dialogOpen);
    wait(300);
    EXPECT_TRUE(closingOrGone(container, oldPanel));
}

TEST_F(DialogTest, ClearConfirmationEmptiesThePictureAndRebuildsItKeepingTheTubes) {
    paintRegion(*settings, 11, 0, 0, 0, 0);
    runOnce(buildClearDialog, 0);
    frame();
    wait(200);
    frame(nullptr, false, GAME_KEY_RETURN);
    EXPECT_TRUE(isPageBlank(*settings));
    EXPECT_FALSE(dialogOpen);
    EXPECT_TRUE(pageRebuildRequested);
    EXPECT_TRUE(keepPalette);
    EXPECT_TRUE(keepBrushColour);
}

TEST_F(DialogTest, ColourDialogTakesTheColourUnderThePointerOnRelease) {
    noColourChosen = false;
    selectedTube = 2;
    runOnce(buildColourDialog, 2);
    frame();
    wait(200);
    SceneNode* palette = panelOf(topDialog())->children[2];

    pickedColor[0] = 0.25;
    pickedColor[1] = 0.5;
    pickedColor[2] = 0.75;
    leftButtonDown = true;
    frame(palette);
    frame(nullptr);  // moved off while held: the press is forgotten
    leftButtonDown = false;
    frame(nullptr);
    EXPECT_FALSE(hasCustomColours(*settings));

    leftButtonDown = true;  // pressed elsewhere, brought onto the image held
    frame(palette);
    leftButtonDown = false;
    frame(palette);  // released over it: the swatches pass the colour on over the next frames
    frames(2);
    double colour[3];
    paletteColour(*settings, 2, colour);
    EXPECT_DOUBLE_EQ(0.25, colour[0]);
    EXPECT_DOUBLE_EQ(0.75, colour[2]);
    EXPECT_DOUBLE_EQ(0.5, brushColour[1]);
    EXPECT_FALSE(dialogOpen);
}

TEST_F(DialogTest, MenuLinkOpensTheGrownUpGateWhichTwoWrongAnswersShutForAMinute) {
    openSettingsMenu();
    frame();
    wait(200);
    SceneNode* panel = panelOf(topDialog());
    SceneNode* link = childActing(panel, followWebLink);
    SceneNode* about = childActing(panel, openAbout);
    ASSERT_TRUE(link && about);
    takePlayed();
    click(link);
    EXPECT_TRUE(gateOpen);
    EXPECT_TRUE(innerDialogOpen) << "over the menu the gate is its inner dialog";
    EXPECT_FALSE(sceneRoot->closing) << "a click on a link ends nothing";
    EXPECT_EQ(Sounds{"button.wav"}, takePlayed());
    SceneNode* gate = topDialog();
    size_t dialogs = gameLayer->children.size();
    wait(200);

    click(link);
    click(about);
    EXPECT_EQ(dialogs, gameLayer->children.size()) << "the menu's controls wait under the gate";

    SceneNode* gatePanel = panelOf(gate, true);
    SceneNode* notice = gatePanel->children[gatePanel->children.size() - 2];
    SceneNode* nine = gateKey(gatePanel, GATE_KEY_0 + 9);
    EXPECT_EQ(0.0, notice->alpha) << "no pause yet";
    for (int wrong = 1; wrong <= 2; ++wrong) {
        SCOPED_TRACE(wrong);
        GateQuestion before = gateState.question;
        int answer = before.answer == 99 ? 98 : 99;
        takePlayed();
        typeOnGate(gatePanel, answer);
        EXPECT_EQ((Sounds{"button.wav", "button.wav", "scena_false.wav"}), takePlayed());
        EXPECT_TRUE(gateOpen) << "a wrong answer leaves the gate open";
        EXPECT_EQ(0, gateState.typedCount);
    }
    EXPECT_FALSE(sceneRoot->closing);
    EXPECT_EQ(1.0, notice->alpha) << "the gate says it is shut";
    EXPECT_EQ(0.0, nine->alpha) << "the keypad gives way to the notice";
    click(nine);
    EXPECT_EQ(0, gateState.typedCount) << "the keys do nothing during the pause";
    EXPECT_TRUE(takePlayed().empty());

    // Closing and opening the gate again does not end the pause.
    click(childActing(gatePanel, closeGrownUpGate));
    EXPECT_FALSE(gateOpen);
    wait(600);
    EXPECT_TRUE(closingOrGone(gameLayer, gate));
    click(link);
    ASSERT_TRUE(gateOpen);
    gate = topDialog();
    gatePanel = panelOf(gate, true);
    wait(200);
    EXPECT_EQ(1.0, gatePanel->children[gatePanel->children.size() - 2]->alpha);
    typeOnGate(gatePanel, gateState.question.answer);
    EXPECT_TRUE(gateOpen) << "not even the right answer passes during the pause";
    EXPECT_FALSE(sceneRoot->closing);

    // A minute after the second wrong answer the keypad opens again.
    frame(nullptr, false, 0, 60000);
    frame();
    EXPECT_EQ(0.0, gatePanel->children[gatePanel->children.size() - 2]->alpha);
    EXPECT_EQ(1.0, gateKey(gatePanel, GATE_KEY_OK)->alpha);
    typeOnGate(gatePanel, gateState.question.answer == 99 ? 98 : 99);
    EXPECT_TRUE(gateOpen);
    EXPECT_EQ(0.0, gatePanel->children[gatePanel->children.size() - 2]->alpha) << "one wrong answer, no pause";
    click(childActing(gatePanel, closeGrownUpGate));
    EXPECT_FALSE(innerDialogOpen);
    EXPECT_TRUE(dialogOpen) << "the menu stays";
    wait(600);
    click(about);
    EXPECT_TRUE(innerDialogOpen) << "the menu answers again";
}

TEST_F(DialogTest, AGrownUpGetsThroughInEveryLanguageAndTheCallersActionRuns) {
    for (int language = 0; language < LANGUAGE_COUNT; ++language) {
        SCOPED_TRACE(language);
        setLanguage(*settings, language);
        openSettingsMenu();
        frame();
        wait(200);
        int passes = 0;
        openGrownUpGate(countPass, &passes);
        frame();
        ASSERT_TRUE(gateOpen);
        SceneNode* gate = topDialog();
        SceneNode* gatePanel = panelOf(gate, true);
        wait(200);
        // The sum's words come from the language's archive.
        const GateQuestion q = gateState.question;
        EXPECT_EQ(q.first * q.second + q.third, q.answer);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(1u, gatePanel->children[i]->archiveNames.size());
            EXPECT_EQ(languageArchive(*settings), gatePanel->children[i]->archiveNames[0]);
        }
        takePlayed();
        // A grown-up's slip, taken back with the back key; in the last language on the keyboard.
        bool keyboard = language == LANGUAGE_COUNT - 1;
        if (keyboard) {
            frame(nullptr, false, '7');
            frame(nullptr, false, 8);  // Backspace
            for (char d : std::to_string(q.answer)) frame(nullptr, false, d);
        } else {
            typeDigits(gatePanel, 7);
            click(gateKey(gatePanel, GATE_KEY_BACK));
            typeDigits(gatePanel, q.answer);
        }
        EXPECT_EQ(q.answer, gateState.typed);
        EXPECT_EQ(0, passes) << "typing alone passes nothing";
        if (keyboard)
            frame(nullptr, false, GAME_KEY_RETURN);
        else
            click(gateKey(gatePanel, GATE_KEY_OK));
        EXPECT_EQ(1, passes) << "the right answer runs the action behind the gate";
        EXPECT_FALSE(gateOpen);
        EXPECT_FALSE(innerDialogOpen);
        EXPECT_TRUE(dialogOpen) << "the menu stays";
        EXPECT_FALSE(sceneRoot->closing);
        wait(600);
        EXPECT_TRUE(closingOrGone(gameLayer, gate));
        frame(nullptr, false, GAME_KEY_ESCAPE);
        EXPECT_FALSE(dialogOpen);
        wait(600);
    }
}

// The child presses keys at random, as fast as the gate takes them, for many
// tries; whenever the keypad is shut the clock jumps past the pause. Every
// pass opens the gate again.
TEST_F(DialogTest, AChildPressingAtRandomOnTheRealGateGetsThroughLessThanOnceInAHundredTries) {
    srand(20261213);
    openSettingsMenu();
    frame();
    wait(200);
    int passes = 0, tries = 0, pauses = 0;
    SceneNode* gatePanel = nullptr;
    for (int press = 0; press < 6000; ++press) {
        if (!gateOpen) {
            openGrownUpGate(countPass, &passes);
            frame();
            gatePanel = panelOf(topDialog(), true);
            wait(200);
        }
        if (gatePaused(gateState, frameTicks)) {
            ++pauses;
            frame(nullptr, false, 0, 60000);
        }
        int before = passes;
        takePlayed();
        click(gateKey(gatePanel, rand() % GATE_KEY_COUNT));
        Sounds played = takePlayed();
        tries += (int)std::count(played.begin(), played.end(), "scena_false.wav") + (passes - before);
    }
    EXPECT_GE(tries, 200) << "the tick was pressed with digits typed often enough to tell";
    EXPECT_GE(pauses, 50);
    EXPECT_LT(passes * 100, tries) << passes << " passes in " << tries << " tries";
}

TEST_F(DialogTest, GrownUpGateOverTheAboutBoxTakesEscapeAndHoldsTheAboutBox) {
    openSettingsMenu();
    frame();
    wait(200);
    runOnce(buildAbout, 0);
    frame();
    wait(200);
    SceneNode* about = topDialog();
    SceneNode* aboutClose = childActing(panelOf(about, true), closeInnerDialog);
    SceneNode* twitter = childActing(panelOf(about, true), followWebLink, 4);
    ASSERT_TRUE(aboutClose && twitter);
    click(twitter);
    ASSERT_TRUE(gateOpen);
    SceneNode* gate = topDialog();
    wait(200);

    for (int i = 0; i < 5; ++i) frame(aboutClose, false, 0, 10);
    EXPECT_EQ(1.0, aboutClose->transform.sx) << "the about box's buttons do not grow under the gate";
    click(aboutClose);
    EXPECT_TRUE(gateOpen) << "nor do they react";
    EXPECT_TRUE(innerDialogOpen);

    frame(nullptr, false, GAME_KEY_ESCAPE);
    EXPECT_FALSE(gateOpen) << "Escape closes the gate";
    EXPECT_TRUE(innerDialogOpen) << "and only the gate";
    EXPECT_TRUE(dialogOpen);
    wait(600);
    EXPECT_TRUE(closingOrGone(gameLayer, gate));
    EXPECT_FALSE(about->closing);
    frame(nullptr, false, GAME_KEY_ESCAPE);
    EXPECT_FALSE(innerDialogOpen) << "then Escape closes the about box";
}

TEST(GrownUpGate, NoValueOfTheSumComesUpOnceInAHundred) {
    srand(7);
    const int draws = 100000;
    std::map<int, int> seen;
    for (int draw = 0; draw < draws; ++draw) {
        GateQuestion q = pickGateQuestion();
        ASSERT_EQ(q.first * q.second + q.third, q.answer);
        ASSERT_TRUE(q.first >= 2 && q.first <= 9 && q.third >= 2 && q.third <= 9) << "words from two to nine";
        ASSERT_TRUE(q.second >= 11 && q.second <= 19) << "words from eleven to nineteen";
        ASSERT_TRUE(q.answer >= 10 && q.answer <= 999) << "two or three digits";
        ++seen[q.answer];
    }
    int most = 0;
    for (const auto& value : seen) most = std::max(most, value.second);
    EXPECT_GT(seen.size(), 100u);
    // Typing the same number every time gets through at most this often.
    EXPECT_LT(most, draws / 100) << "the most frequent value came " << most << " times in " << draws;
}

// The chance that a child pressing the twelve keys at random types the answer
// before the tick, worked out exactly: the display holds at most three digits,
// and for a given number of digits every string of them is as likely, so the
// chance of one answer of n digits is P(n digits shown at the tick) / 10^n.
TEST(GrownUpGate, ARandomPresserGetsThroughLessThanOnceInAHundredTries) {
    // Lengths 0 to 3 before each press; a try is the tick pressed with digits shown.
    double atTick[GATE_ANSWER_DIGITS + 1] = {0, 0, 0, 0};
    double now[GATE_ANSWER_DIGITS + 1] = {1, 0, 0, 0};
    const double p = 1.0 / GATE_KEY_COUNT;
    for (int press = 0; press < 2000; ++press) {
        double next[GATE_ANSWER_DIGITS + 1] = {0, 0, 0, 0};
        for (int n = 0; n <= GATE_ANSWER_DIGITS; ++n) {
            next[std::min(n + 1, (int)GATE_ANSWER_DIGITS)] += now[n] * 10 * p;
            next[std::max(n - 1, 0)] += now[n] * p;  // back
            if (n == 0) next[0] += now[n] * p;        // the tick with nothing typed is no try
            else atTick[n] += now[n] * p;
        }
        std::copy(next, next + GATE_ANSWER_DIGITS + 1, now);
    }
    double tried = atTick[1] + atTick[2] + atTick[3];
    ASSERT_NEAR(1.0, tried, 1e-9) << "every run of presses ends in a try";
    srand(11);
    double chance = 0;
    const int draws = 20000;
    for (int draw = 0; draw < draws; ++draw) {
        int answer = pickGateQuestion().answer;
        int digits = answer >= 100 ? 3 : 2;
        chance += atTick[digits] / std::pow(10.0, digits) / draws;
    }
    EXPECT_LT(chance, 0.01) << "chance per try " << chance;
    EXPECT_LT(chance, 0.002) << "in fact far below: " << chance;

    // The same child on the gate's own rules, with its pause.
    srand(5);
    GateState state = GateState();
    startGateState(&state);
    unsigned clock = 1000;
    int tries = 0, passes = 0, shut = 0;
    for (int press = 0; press < 300000; ++press, clock += 16) {
        GateOutcome outcome = pressGateKey(&state, rand() % GATE_KEY_COUNT, clock);
        if (outcome == GATE_SHUT) {
            ++shut;
            clock += 60000;
        }
        if (outcome == GATE_WRONG || outcome == GATE_PAUSED || outcome == GATE_PASSED) ++tries;
        if (outcome == GATE_PASSED) {
            ++passes;
            startGateState(&state);
        }
    }
    EXPECT_GT(tries, 10000);
    EXPECT_GT(shut, 1000);
    EXPECT_LT(passes * 100, tries) << passes << " passes in " << tries << " tries";
}

TEST(GrownUpGate, KeysTypeTakeBackAndAnswer) {
    struct Case {
        const char* what;
        std::vector<int> keys;  // GATE_KEY_BACK = 10, GATE_KEY_OK = 11; -1 stands for the answer's digits
        std::vector<GateOutcome> outcomes;
        int typedCount;         // after the keys
    };
    const int B = GATE_KEY_BACK, K = GATE_KEY_OK;
    const Case cases[] = {
        {"the answer", {-1, K}, {GATE_PASSED}, 0},
        {"the tick with nothing typed", {K}, {GATE_TYPED}, 0},
        {"a fourth digit is not taken", {1, 2, 3, 4}, {GATE_TYPED, GATE_TYPED, GATE_TYPED, GATE_TYPED}, 3},
        {"back on nothing", {B, 5, B, B}, {GATE_TYPED, GATE_TYPED, GATE_TYPED, GATE_TYPED}, 0},
        {"a leading zero is another answer", {0, -1, K}, {GATE_TYPED, GATE_WRONG}, 0},
        {"wrong, then right", {-2, K, -1, K}, {GATE_WRONG, GATE_PASSED}, 0},
        {"two wrong", {-2, K, -2, K, -1, K}, {GATE_WRONG, GATE_PAUSED, GATE_SHUT}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        srand(3);
        GateState state = GateState();
        startGateState(&state);
        std::vector<GateOutcome> outcomes;
        for (int key : c.keys) {
            std::vector<int> presses = {key};
            if (key < 0) {
                // The answer's digits, or for -2 those of a number that is not the answer.
                int value = key == -1 ? state.question.answer : state.question.answer + 1;
                std::string digits = std::to_string(value);
                presses.clear();
                for (char d : digits) presses.push_back(d - '0');
            }
            for (int press : presses) {
                GateOutcome outcome = pressGateKey(&state, press, 1000);
                bool typing = press <= 9 && key < 0;  // the digits of a number are not listed one by one
                if (!typing) outcomes.push_back(outcome);
            }
        }
        EXPECT_EQ(c.outcomes, outcomes);
        EXPECT_EQ(c.typedCount, state.typedCount);
    }
}

TEST(GrownUpGate, ThePauseLastsAMinuteAcrossTheClocksWrap) {
    for (unsigned start : {1000u, 0xFFFFFFFFu - 30000u}) {
        SCOPED_TRACE(start);
        GateState state = GateState();
        startGateState(&state);
        for (int wrong = 0; wrong < 2; ++wrong) {
            for (char d : std::to_string(state.question.answer + 1)) pressGateKey(&state, d - '0', start);
            pressGateKey(&state, GATE_KEY_OK, start);
        }
        EXPECT_TRUE(gatePaused(state, start));
        EXPECT_TRUE(gatePaused(state, start + 59999));
        EXPECT_EQ(GATE_SHUT, pressGateKey(&state, 1, start + 59999));
        EXPECT_FALSE(gatePaused(state, start + 60000));
        EXPECT_EQ(GATE_TYPED, pressGateKey(&state, 1, start + 60000));
    }
}

TEST(WebLinks, AddressCarriesThePathAndTheLanguageCampaign) {
    struct Case {
        int link, language;
        const char* ending;
    } cases[] = {
        {3, 1, "/facebook/?utm_source=tintaria&utm_medium=win-ad&utm_term=main&utm_content=1.0.0&utm_campaign=de"},
        {4, 3, "/twitter/?utm_source=tintaria&utm_medium=win-ad&utm_term=main&utm_content=1.0.0&utm_campaign=ru"},
        {3, 0, "/facebook/?utm_source=tintaria&utm_medium=win-ad&utm_term=main&utm_content=1.0.0&utm_campaign=en"},
    };
    for (const Case& c : cases) {
        std::string address = webLinkAddress(c.link, c.language);
        std::string ending = c.ending;
        ASSERT_GT(address.size(), ending.size());
        EXPECT_EQ(ending, address.substr(address.size() - ending.size()));
        EXPECT_EQ(0u, address.find("https://")) << address;
    }
}
