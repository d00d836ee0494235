// Taps as a touch screen's pointer emulation or a graphics tablet reports
// them: the pointer jumps and the button goes down at once. Each tap acts on
// what is under the place it landed, on small and large screens and when
// frames take longer than their period.
#include "game/game.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "store/store.h"
#include "support/play_harness.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const double kNumberTubeX = -9.857, kNumberTubeZ = 77.0;
const double kNumberTubeY9[9] = {5.282, 3.929, 2.576, 1.224, -0.129, -1.482, -2.835, -4.188, -5.541};

// Four of the free colours: where their slots stand and what they paint.
struct FreeTube {
    double x, y, z;
    uint8_t rgb[3];
};
const FreeTube kFreeTubes[4] = {
    {-11.54, -1.703, 75, {102, 0, 153}},
    {-9.983, -1.554, 75, {0, 204, 255}},
    {-11.54, -3.128, 75, {0, 204, 153}},
    {-9.983, -2.979, 75, {102, 153, 102}},
};

struct Screen {
    int width, height;
    int extraFrameMs;  // every frame takes this much longer than it needs
};

void slowFrameCallback(int phase, void* userData) {
    static unsigned lastFrame = 0;
    if (phase != PHASE_BEFORE_CHILD || frameTicks == lastFrame) return;
    lastFrame = frameTicks;
    usleep((useconds_t)(*static_cast<int*>(userData)) * 1000);
}

void slowDown(void* data) {
    static int extraMs;
    extraMs = *static_cast<int*>(data);
    if (extraMs > 0) addFrameCallback(sceneRoot, slowFrameCallback, &extraMs);
}

// One XTest burst: the pointer jumps and the button goes down and up.
bool tap(int x, int y) { return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}); }

class TapTest : public PlayHarness, public ::testing::WithParamInterface<Screen> {
protected:

    void start(bool numbers) {
        Settings* s = defaultSettings();
        s->showHelpAtStart = false;
        s->musicOn = false;
        s->numbersMode = numbers;
        selectPage(*s, 1);
        Screen screen = GetParam();
        startInProcessWith(s, screen.width, screen.height, slowDown, &screen.extraFrameMs);
        delete s;
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NO_FATAL_FAILURE(waitForTheSheet());
        waitMs(1500);  // the tubes grow in
    }

    // The gap after a tap: a few frames at the game's pace; on the slow screens a frame takes longer, and
    // two taps can fall into one frame.
    int gapMs() const { return 120; }
};

// Twenty times a tube, then a region of its number: forty taps, each on a target other than the last.
TEST_P(TapTest, InColourByNumberModeEveryTapPaintsWhereItLands) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    std::vector<int> tapped;
    for (size_t i = 0; i < page1.size() && tapped.size() < 20; ++i) {
        const TestRegion& r = page1[i];
        int tx, ty, rx, ry;
        ASSERT_NO_FATAL_FAILURE(tubePoint(kNumberTubeX, kNumberTubeY9[r.colourNumber], kNumberTubeZ, true, &tx, &ty));
        regionPoint(r, &rx, &ry);
        ASSERT_TRUE(tap(tx, ty));
        waitMs(gapMs());
        ASSERT_TRUE(tap(rx, ry));
        waitMs(gapMs());
        tapped.push_back(r.key);
    }
    ASSERT_EQ(20u, tapped.size());
    waitMs(500);
    ASSERT_EQ(0, quitWithEscapeAndReturn(&game));
    Settings* saved = savedSettings();
    ASSERT_TRUE(saved != nullptr);
    selectPage(*saved, 1);
    for (int key : tapped) EXPECT_TRUE(isRegionPainted(*saved, key)) << "region " << key;
    delete saved;
}

// Twenty times a free colour, then a region, the colours taken in turn: each region holds the colour of
// the tube tapped just before it, not the region or tube tapped before that.
TEST_P(TapTest, InFreeModeEveryTapPaintsWithTheTubeTappedJustBefore) {
    ASSERT_NO_FATAL_FAILURE(start(false));
    std::vector<std::pair<int, int>> painted;  // region key, free tube
    for (size_t i = 0; i < page1.size() && painted.size() < 20; ++i) {
        int t = (int)(painted.size() % 4);
        const FreeTube& tube = kFreeTubes[t];
        int tx, ty, rx, ry;
        ASSERT_NO_FATAL_FAILURE(tubePoint(tube.x, tube.y, tube.z, false, &tx, &ty));
        regionPoint(page1[i], &rx, &ry);
        ASSERT_TRUE(tap(tx, ty));
        waitMs(gapMs());
        ASSERT_TRUE(tap(rx, ry));
        waitMs(gapMs());
        painted.push_back(std::make_pair(page1[i].key, t));
    }
    ASSERT_EQ(20u, painted.size());
    waitMs(500);
    ASSERT_EQ(0, quitWithEscapeAndReturn(&game));
    Settings* saved = savedSettings();
    ASSERT_TRUE(saved != nullptr);
    selectPage(*saved, 1);
    for (const std::pair<int, int>& p : painted) {
        double rgb[3];
        regionColour(*saved, p.first, rgb);
        const uint8_t* want = kFreeTubes[p.second].rgb;
        EXPECT_TRUE(isRegionPainted(*saved, p.first)) << "region " << p.first;
        for (int c = 0; c < 3; ++c)
            // The file keeps a colour to within a 256th; the four colours lie far further apart.
            EXPECT_NEAR(want[c] / 255.0, rgb[c], 0.01) << "region " << p.first << " took the colour of another tap";
    }
    delete saved;
}

INSTANTIATE_TEST_SUITE_P(Screens, TapTest,
                         ::testing::Values(Screen{1280, 720, 0}, Screen{1920, 1080, 0}, Screen{1280, 720, 200}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                    (info.param.extraFrameMs ? "_slow_frames" : "");
                         });

}  // namespace
