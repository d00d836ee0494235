// Progress reaches the settings file while the real game is played: regions
// painted survive a kill that gives the game no chance to save, the signals
// that ask a program to end save and end it within a second (a second such
// signal ends it at once, by that signal), the window
// system's close request still changes nothing, and a save the system refused
// is made at the next change once the system allows it.
#include "store/store.h"
#include "support/play_harness.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

const uint8_t kRed[3] = {255, 0, 0};

class SavingTest : public PlayHarness {
protected:
    // Free mode on page 1: after a click on the red tube every region clicked turns red.
    void startPaintingInRed() {
        Settings* s = playerOnPage1(false);
        ASSERT_NO_FATAL_FAILURE(startWith(s));
        delete s;
        ASSERT_NO_FATAL_FAILURE(waitForTheSheet());
        ASSERT_NO_FATAL_FAILURE(clickTube(-11.54, 2.575, 75, false));
    }

    // Clicks the region and waits until it shows red.
    void paint(int key) {
        int x, y;
        regionPoint(regionWithKey(key), &x, &y);
        ASSERT_TRUE(clickAt(x, y));
        uint8_t seen[3];
        ASSERT_TRUE(waitForColour(x, y, kRed, 16, 5000, seen))
            << "region " << key << " shows " << (int)seen[0] << "," << (int)seen[1] << "," << (int)seen[2];
    }

    // The regions of page 1 that the settings file holds as painted, of those asked about.
    std::vector<int> paintedInTheFile(const std::vector<int>& keys) {
        Settings* saved = savedSettings();
        std::vector<int> painted;
        if (currentPageId(*saved) == 1)
            for (int key : keys)
                if (isRegionPainted(*saved, key)) painted.push_back(key);
        delete saved;
        return painted;
    }
};

struct SignalCase {
    const char* name;  // also the test's name
    int signal;
};

// kill's default, Ctrl+C in a terminal, a closed terminal or ended session.
const SignalCase kSignalCases[] = {
    {"Terminate", SIGTERM},
    {"Interrupt", SIGINT},
    {"HangUp", SIGHUP},
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }
std::string caseName(const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; }

class EndingSignalTest : public SavingTest, public ::testing::WithParamInterface<SignalCase> {};

}  // namespace

TEST_F(SavingTest, RegionsPaintedSurviveAKillAndShowAtTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(startPaintingInRed());
    ASSERT_NO_FATAL_FAILURE(paint(11));
    ASSERT_NO_FATAL_FAILURE(paint(21));
    waitMs(3000);
    killGame(&game);  // SIGKILL: nothing runs after it

    EXPECT_EQ((std::vector<int>{11, 21}), paintedInTheFile({11, 21}));
    ASSERT_NO_FATAL_FAILURE(startWith(nullptr));
    ASSERT_NO_FATAL_FAILURE(waitForTheSheet());
    for (int key : {11, 21}) {
        int x, y;
        regionPoint(regionWithKey(key), &x, &y);
        uint8_t seen[3];
        EXPECT_TRUE(waitForColour(x, y, kRed, 16, 5000, seen))
            << "region " << key << " shows " << (int)seen[0] << "," << (int)seen[1] << "," << (int)seen[2];
    }
}

TEST_P(EndingSignalTest, SavesAndEndsTheGameWithinASecond) {
    ASSERT_NO_FATAL_FAILURE(startPaintingInRed());
    int x, y;
    regionPoint(regionWithKey(11), &x, &y);
    ASSERT_TRUE(clickAt(x, y));
    waitMs(100);  // a few frames: the click has been taken, the once-a-second save has most likely not come
    ASSERT_EQ(0, kill(game.pid, GetParam().signal)) << strerror(errno);
    EXPECT_EQ(0, waitForGameExit(&game, 1000)) << "status 0 within a second (-1: still running)";
    EXPECT_EQ((std::vector<int>{11}), paintedInTheFile({11}));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest, ::testing::ValuesIn(kSignalCases), caseName);

// Both requests are made while the game is stopped, so that they arrive together
// when it goes on: the first asks for the ordinary ending, the second finds it
// asked for already and must not wait for it.
TEST_F(SavingTest, ASecondSignalEndsTheGameAtOnceByThatSignal) {
    ASSERT_NO_FATAL_FAILURE(startPaintingInRed());
    ASSERT_EQ(0, kill(game.pid, SIGSTOP)) << strerror(errno);
    ASSERT_EQ(0, kill(game.pid, SIGTERM)) << strerror(errno);
    ASSERT_EQ(0, kill(game.pid, SIGINT)) << strerror(errno);
    ASSERT_EQ(0, kill(game.pid, SIGCONT)) << strerror(errno);
    int status = waitForGameExit(&game, 1000);
    EXPECT_TRUE(status == 128 + SIGTERM || status == 128 + SIGINT) << "ended by a signal, not by the game: " << status;
}

TEST_F(SavingTest, TheWindowSystemsCloseRequestChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(startPaintingInRed());
    ASSERT_TRUE(sendCloseRequest()) << "the game's window takes close requests";
    waitMs(2000);
    ASSERT_EQ(-1, waitForGameExit(&game, 0)) << "the game still runs";
    ASSERT_NO_FATAL_FAILURE(paint(11)) << "and still plays";
}

// Held to a file size below the settings', the game cannot save: a write past
// the limit fails. Once the limit is lifted the next change saves everything.
TEST_F(SavingTest, ARefusedSaveIsMadeAtTheNextChange) {
    ASSERT_NO_FATAL_FAILURE(startPaintingInRed());
    std::vector<uint8_t> before = readWholeFile(settingsFileOf(game));
    struct rlimit previous;
    ASSERT_EQ(0, prlimit(game.pid, RLIMIT_FSIZE, nullptr, &previous)) << strerror(errno);
    struct rlimit tight = previous;
    tight.rlim_cur = 16;
    ASSERT_EQ(0, prlimit(game.pid, RLIMIT_FSIZE, &tight, nullptr)) << strerror(errno);

    ASSERT_NO_FATAL_FAILURE(paint(11));
    waitMs(2500);
    EXPECT_EQ(before, readWholeFile(settingsFileOf(game))) << "the save was refused; the file is as it was";

    ASSERT_EQ(0, prlimit(game.pid, RLIMIT_FSIZE, &previous, nullptr)) << strerror(errno);
    ASSERT_NO_FATAL_FAILURE(paint(21));
    waitMs(2500);
    EXPECT_EQ((std::vector<int>{11, 21}), paintedInTheFile({11, 21}));
    EXPECT_EQ(-1, waitForGameExit(&game, 0)) << "the game played on";
}
