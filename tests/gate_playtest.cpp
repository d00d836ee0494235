// Links out of the real game wait for a grown-up. A stand-in xdg-open first
// on PATH records every call. A click on a link of the settings menu or of
// the about box only opens the grown-up gate: no browser, the game runs on.
// Closing the gate or Escape leave the player where they were (the link can
// be clicked again at once); a wrong answer leaves the gate open with a new
// sum; the right answer calls the browser once with the page's address and
// the game ends normally, saving.
//
// The test answers as a grown-up does: it reads the sum's three words off the
// screen and types the value on the keypad (tests/support/gate_reading.h).
// The sum is drawn with rand(), seeded from the clock, so every run meets
// other sums.
//
// With TINTARIA_GATE_SHOTS set to a folder, the test also saves a screenshot
// of the open gate there for each language it meets.
#include "dialogs/dialogs.h"
#include "store/store.h"
#include "support/gate_reading.h"
#include "support/play_harness.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// How a grown-up (or a child) leaves the gate: a wrong answer leaves it open, and the close button then does.
enum GateLeave { LEAVE_CLOSE_BUTTON, LEAVE_ESCAPE, LEAVE_WRONG_ANSWER, LEAVE_RIGHT_ANSWER };

// One opening of the gate: the interface language it is opened in, the link clicked, how it is left.
struct GateVisit {
    int language;
    int link;
    GateLeave leave;
};

struct GateCase {
    const char* name;  // also the test's name
    bool throughAbout;  // the links of the about box, else the settings menu's
    std::vector<GateVisit> visits;  // the last one answers rightly
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// Dialog coordinates (x right, z up) and the eye-facing scene depth of each plane: panels at 81.5
// (the menu) and 82.5 (the about box), their pieces 0.2 in front; the gate's are in gate_reading.h.
const double kMenuPieces = 81.7, kAboutPieces = 82.7;
const double kMenuLink[2] = {-1.324, -0.73};
const double kAboutButton[2] = {2.246, -0.73};
const double kFlagX[5] = {-2.401, -1.17, 0.061, 1.292, 2.523}, kFlagZ = -2.582;
const double kAboutLinkX[2] = {-2.0, 2.45}, kAboutLinkZ = -0.25;  // links 3 and 4
const char* const kLanguageCodes[5] = {"en", "de", "es", "ru", "fr"};

const GateCase kGateCases[] = {
    {"ThroughTheSettingsMenu",
     false,
     {{0, 3, LEAVE_CLOSE_BUTTON},
      {1, 3, LEAVE_WRONG_ANSWER},
      {2, 3, LEAVE_ESCAPE},
      {3, 3, LEAVE_CLOSE_BUTTON},
      {4, 3, LEAVE_RIGHT_ANSWER}}},
    {"ThroughTheAboutBox",
     true,
     {{3, 4, LEAVE_CLOSE_BUTTON}, {3, 3, LEAVE_WRONG_ANSWER}, {3, 4, LEAVE_ESCAPE}, {3, 4, LEAVE_RIGHT_ANSWER}}},
};

void PrintTo(const GateCase& c, std::ostream* out) { *out << c.name; }

std::string caseName(const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; }

class GateTest : public PlayHarness, public ::testing::WithParamInterface<GateCase> {
protected:
    GateWords words[5];  // by language
    std::string browserCalls;
    std::string previousPath;
    int language = 0;

    void SetUp() override {
        PlayHarness::SetUp();
        for (int l = 0; l < 5; ++l) {
            std::string failure;
            ASSERT_TRUE(loadGateWords(dir + "/lang" + kLanguageCodes[l] + ".pak", &words[l], &failure)) << failure;
        }

        // The browser: a stand-in that records its arguments, one line a call.
        std::string bin = dir + "/bin";
        browserCalls = dir + "/browser-calls";
        ASSERT_EQ(0, mkdir(bin.c_str(), 0700));
        std::string script = "#!/bin/sh\nprintf '%s %s\\n' \"$#\" \"$*\" >> '" + browserCalls + "'\n";
        ASSERT_TRUE(writeFileBytes(bin + "/xdg-open", std::vector<uint8_t>(script.begin(), script.end())));
        ASSERT_EQ(0, chmod((bin + "/xdg-open").c_str(), 0700));
        const char* path = getenv("PATH");
        previousPath = path ? path : "/usr/bin:/bin";
        setenv("PATH", (bin + ":" + previousPath).c_str(), 1);
    }

    void TearDown() override {
        setenv("PATH", previousPath.c_str(), 1);
        PlayHarness::TearDown();
    }

    std::vector<std::string> browserCallLines() {
        std::vector<uint8_t> bytes = readWholeFile(browserCalls);
        std::vector<std::string> lines;
        std::string text(bytes.begin(), bytes.end());
        for (size_t at = 0, end; at < text.size(); at = end + 1) {
            end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(at, end - at));
        }
        return lines;
    }

    GateSum readGate() {
        Screenshot shot;
        EXPECT_TRUE(takeScreenshot(&shot));
        GateSum sum = readGateSum(words[language], shot);
        EXPECT_TRUE(gateSumLegible(sum)) << "each word stands at its place; " << sum.misses << " points differ";
        return sum;
    }

    // Types the value's digits on the keypad and presses the tick.
    void typeAnswer(int value) {
        for (const GatePoint& at : gateAnswerPresses(value)) sceneClick(at.x, at.z, kGatePiecesDepth);
    }

    void openTheSettingsMenu() {
        uint8_t before[3];
        colourAt(kMenuLink[0], kMenuLink[1], kMenuPieces, before);
        sceneClick(0.92 - 39 * 0.41421356237309503 * width / height + 0.1, toolbarRowY(), 61);
        waitForChangeAt(kMenuLink[0], kMenuLink[1], kMenuPieces, before);
    }

    void switchLanguage(int to) {
        // Just above the flag, where the glow that marks the current language shows.
        uint8_t before[3];
        colourAt(kFlagX[to], kFlagZ + 0.55, kMenuPieces, before);
        sceneClick(kFlagX[to], kFlagZ, kMenuPieces);
        waitForChangeAt(kFlagX[to], kFlagZ + 0.55, kMenuPieces, before);
        language = to;
    }

    void openTheAboutBox() {
        uint8_t before[3];
        colourAt(kAboutLinkX[1], kAboutLinkZ, kAboutPieces, before);
        sceneClick(kAboutButton[0], kAboutButton[1], kMenuPieces);
        waitForChangeAt(kAboutLinkX[1], kAboutLinkZ, kAboutPieces, before);
    }

    // Clicks a link and waits until the gate has grown to its full size; the pointer then goes aside, where
    // neither it nor the brush covers the words.
    void clickLink(bool inAboutBox, int link, uint8_t rim[3]) {
        uint8_t before[3];
        colourAt(kGateRim.x, kGateRim.z, kGatePanelDepth, before);
        if (inAboutBox)
            sceneClick(kAboutLinkX[link - 3], kAboutLinkZ, kAboutPieces);
        else
            sceneClick(kMenuLink[0], kMenuLink[1], kMenuPieces);
        waitForChangeAt(kGateRim.x, kGateRim.z, kGatePanelDepth, before);
        ASSERT_TRUE(moveTo(width - 4, height - 4));
        waitMs(400);  // the keys shrink back from any hover
        colourAt(kGateRim.x, kGateRim.z, kGatePanelDepth, rim);
    }

    void saveGateShot(const char* suffix) {
        const char* folder = getenv("TINTARIA_GATE_SHOTS");
        if (!folder || !*folder) return;
        EXPECT_TRUE(saveScreenshot(std::string(folder) + "/gate-" + kLanguageCodes[language] + suffix + ".png"));
    }
};

}  // namespace

TEST_P(GateTest, ALinkOpensOnlyOnceAGrownUpHasAnsweredTheSum) {
    const GateCase& c = GetParam();
    Settings* s = defaultSettings();
    s->showHelpAtStart = false;
    s->musicOn = false;
    setLanguage(*s, c.visits[0].language);
    language = c.visits[0].language;
    selectPage(*s, 1);
    ASSERT_NO_FATAL_FAILURE(startWith(s));
    delete s;
    ASSERT_NO_FATAL_FAILURE(waitForTheSheet());
    ASSERT_TRUE(pressKey("Right"));  // page 2: a change the game must save when it ends
    waitMs(800);
    ASSERT_NO_FATAL_FAILURE(openTheSettingsMenu());
    if (c.throughAbout) {
        ASSERT_NO_FATAL_FAILURE(openTheAboutBox());
    }

    for (const GateVisit& visit : c.visits) {
        SCOPED_TRACE(std::string(kLanguageCodes[visit.language]) + ", link " + std::to_string(visit.link) +
                     ", leave " + std::to_string(visit.leave));
        if (visit.language != language) {
            ASSERT_NO_FATAL_FAILURE(switchLanguage(visit.language));
        }
        uint8_t rim[3];
        ASSERT_NO_FATAL_FAILURE(clickLink(c.throughAbout, visit.link, rim));
        EXPECT_EQ(-1, waitForGameExit(&game, 0)) << "a click on the link alone ends nothing";
        EXPECT_TRUE(browserCallLines().empty()) << "a click on the link alone opens no browser";
        saveGateShot(c.throughAbout ? "-about" : "");

        GateSum sum = readGate();
        int value = gateSumValue(sum);

        switch (visit.leave) {
        case LEAVE_CLOSE_BUTTON: sceneClick(kGateClose.x, kGateClose.z, kGatePiecesDepth); break;
        case LEAVE_ESCAPE: ASSERT_TRUE(pressKey("Escape")); break;
        case LEAVE_WRONG_ANSWER: {
            typeAnswer(value + 1);
            waitMs(300);
            uint8_t still[3];
            colourAt(kGateRim.x, kGateRim.z, kGatePanelDepth, still);
            EXPECT_TRUE(memcmp(still, rim, 3) == 0) << "a wrong answer leaves the gate open";
            EXPECT_TRUE(browserCallLines().empty()) << "and opens no browser";
            ASSERT_TRUE(moveTo(width - 4, height - 4));
            waitMs(400);
            readGate();  // a new sum, in words again
            sceneClick(kGateClose.x, kGateClose.z, kGatePiecesDepth);
            break;
        }
        case LEAVE_RIGHT_ANSWER: typeAnswer(value); break;
        }
        if (visit.leave == LEAVE_RIGHT_ANSWER) {
            ASSERT_EQ(0, waitForGameExit(&game, 10000)) << "the game ends normally after the link";
            std::vector<std::string> calls;
            for (int waited = 0; waited < 5000 && (calls = browserCallLines()).empty(); waited += 100) waitMs(100);
            ASSERT_EQ(1u, calls.size()) << "the browser is called once";
            EXPECT_EQ("1 " + webLinkAddress(visit.link, visit.language), calls[0]);
            Settings* saved = savedSettings();
            EXPECT_EQ(2, currentPageId(*saved)) << "the settings were saved";
            EXPECT_EQ(visit.language, getLanguage(*saved));
            delete saved;
            return;
        }
        // The gate goes, the dialog beneath it stays: its link works again in the next round.
        waitForChangeAt(kGateRim.x, kGateRim.z, kGatePanelDepth, rim);
        waitMs(300);
        EXPECT_EQ(-1, waitForGameExit(&game, 0)) << "the game runs on";
        EXPECT_TRUE(browserCallLines().empty()) << "no browser";
    }
    FAIL() << "the last visit answers rightly";
}

INSTANTIATE_TEST_SUITE_P(Links, GateTest, ::testing::ValuesIn(kGateCases), caseName);
