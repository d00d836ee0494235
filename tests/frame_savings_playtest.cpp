// Frames that would repeat the screen are not drawn: the same session played
// with the savings on and off shows the same screens, a window the window
// system uncovers or shows again is drawn again, and taps (the pointer jumps
// and the button goes down at once) act where they land.
#include "game/game.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "store/store.h"
#include "support/play_harness.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The tubes of a nine-colour page in colour-by-number mode, top to bottom.
const double kNumberTubeX = -9.857, kNumberTubeZ = 77.0;
const double kNumberTubeY9[9] = {5.282, 3.929, 2.576, 1.224, -0.129, -1.482, -2.835, -4.188, -5.541};

struct Shot {
    std::string moment;
    Screenshot picture;
    int pointerX, pointerY;  // where the brush's tip was
};

// How the game's process draws: the savings on or off, and stand-ins for the window's back buffer (0: the
// window's own; 1: one whose content is lost at every present; 2: a swap chain of two).
struct Drawing {
    bool savings;
    int standIns;
};

#if defined(__SANITIZE_ADDRESS__)
// The sanitized build's window samples itself: it has no stand-ins for its back buffer.
const int kMostStandIns = 0;
#else
const int kMostStandIns = 2;
#endif

// The test's switch, set in the game's process between start-up and the loop.
void setTheDrawing(void* drawing) {
    const Drawing* d = static_cast<const Drawing*>(drawing);
    frameSavings.enabled = d->savings;
    if (d->standIns > 0 && !simulateWindowBuffers(renderer, d->standIns)) {
        fprintf(stderr, "no stand-ins for the window's back buffer\n");
        _exit(3);
    }
}

// Where the X pointer is now.
bool pointerNow(int* x, int* y) {
    FILE* p = popen("xdotool getmouselocation", "r");
    if (!p) return false;
    bool read = fscanf(p, "x:%d y:%d", x, y) == 2;
    pclose(p);
    return read;
}

void writePpm(const std::string& path, const Screenshot& shot) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fprintf(f, "P6 %d %d 255\n", shot.width, shot.height);
    fwrite(shot.rgb.data(), 1, shot.rgb.size(), f);
    fclose(f);
}

bool sameShot(const Screenshot& a, const Screenshot& b) {
    return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

class FrameSavingsTest : public PlayHarness {
protected:
    void startInProcess(const Settings* s, Drawing drawing) {
        ASSERT_NO_FATAL_FAILURE(startInProcessWith(s, 1280, 720, setTheDrawing, &drawing));
    }

    // Moves the pointer there as a hand does, in steps over a few frames.
    void park(int x, int y) {
        int fromX = 0, fromY = 0;
        ASSERT_TRUE(pointerNow(&fromX, &fromY));
        for (int step = 1; step <= 8; ++step) {
            ASSERT_TRUE(moveTo(fromX + (x - fromX) * step / 8, fromY + (y - fromY) * step / 8));
            waitMs(30);
        }
    }

    // Waits until the screen has stopped changing: three screenshots over 1.2 s agree. A region's fade
    // ends in steps of one level a few hundred ms apart, which a shorter look could take for stillness.
    void waitForAStillScreen(const char* moment, Screenshot* still) {
        Screenshot last;
        ASSERT_TRUE(takeScreenshot(&last));
        int agreeing = 0;
        for (int waited = 0; waited < 30000 && agreeing < 2; waited += 600) {
            waitMs(600);
            ASSERT_TRUE(takeScreenshot(still));
            agreeing = sameShot(last, *still) ? agreeing + 1 : 0;
            last = *still;
        }
        ASSERT_EQ(2, agreeing) << "the screen kept changing at " << moment;
    }

    void settledShot(const char* moment, std::vector<Shot>* shots) {
        Shot shot = {moment, Screenshot(), 0, 0};
        ASSERT_NO_FATAL_FAILURE(waitForAStillScreen(moment, &shot.picture));
        ASSERT_TRUE(pointerNow(&shot.pointerX, &shot.pointerY));
        shots->push_back(shot);
    }

public:
    // Help, menu, both kinds of click with their fades and wobble, a finished page with its
    // celebration, a page turn and the colour dialog, each captured once the screen stands still.
    // The page starts painted but for the two regions the session paints.
    void playTheSession(Drawing drawing, std::vector<Shot>* shots) {
        Settings* s = defaultSettings();
        s->musicOn = false;
        s->numbersMode = true;
        selectPage(*s, 1);
        // The page stands painted but for regions 11 and 21, which the session paints.
        const PageEntry* page = findPage(1);
        ASSERT_TRUE(page != nullptr);
        for (const TestRegion& r : page1) {
            if (r.key == 11 || r.key == 21) continue;
            const uint8_t* c = page->palette[r.colourNumber];
            paintRegion(*s, r.key, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, r.colourNumber);
        }
        ASSERT_NO_FATAL_FAILURE(startInProcess(s, drawing));
        delete s;
        ASSERT_NO_FATAL_FAILURE(park(40, 300));
        ASSERT_NO_FATAL_FAILURE(settledShot("help screen", shots));
        ASSERT_TRUE(pressKey("Escape"));
        ASSERT_NO_FATAL_FAILURE(settledShot("main screen", shots));  // the help gone, the tubes grown

        sceneClick(0.92 - 39 * 0.41421356237309503 * width / height + 0.1, toolbarRowY(), 61);  // the gear
        ASSERT_NO_FATAL_FAILURE(park(40, 300));
        ASSERT_NO_FATAL_FAILURE(settledShot("settings menu", shots));
        ASSERT_TRUE(pressKey("Escape"));
        ASSERT_NO_FATAL_FAILURE(settledShot("menu closed", shots));

        clickTube(kNumberTubeX, kNumberTubeY9[0], kNumberTubeZ, true);
        int x, y;
        regionPoint(regionWithKey(11), &x, &y);
        ASSERT_TRUE(clickAt(x, y));
        ASSERT_NO_FATAL_FAILURE(settledShot("a region painted", shots));
        ASSERT_NO_FATAL_FAILURE(park(x + 20, y - 15));
        ASSERT_NO_FATAL_FAILURE(settledShot("the brush moved over the painting", shots));
        regionPoint(regionWithKey(21), &x, &y);
        ASSERT_TRUE(clickAt(x, y));  // a wrong number: a boop, and tube 2 wobbles
        ASSERT_NO_FATAL_FAILURE(settledShot("a wrong click", shots));

        // The last region, with its own tube, starts the celebration.
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            clickTube(kNumberTubeX, kNumberTubeY9[1], kNumberTubeZ, true);
            ASSERT_TRUE(clickAt(x, y));
            uint8_t seen[3];
            shown = waitForColour(x, y, page->palette[1], 16, 2000, seen);
        }
        ASSERT_TRUE(shown) << "tube 2 paints region 21";
        ASSERT_NO_FATAL_FAILURE(park(x, y));
        ASSERT_NO_FATAL_FAILURE(settledShot("page finished and celebrated", shots));

        ASSERT_TRUE(pressKey("Right"));
        ASSERT_NO_FATAL_FAILURE(settledShot("next page", shots));
        sceneClick(-7.5, toolbarRowY(), 61);  // the colour dialog
        ASSERT_NO_FATAL_FAILURE(park(width / 2 + 40, height / 2 + 20));
        ASSERT_NO_FATAL_FAILURE(settledShot("colour dialog", shots));
        ASSERT_TRUE(pressKey("Escape"));
        ASSERT_NO_FATAL_FAILURE(settledShot("colour dialog closed", shots));
        ASSERT_EQ(0, quitWithEscapeAndReturn(&game));
    }

    void paintInFreeMode(Drawing drawing, std::vector<Shot>* shots) {
        Settings* s = defaultSettings();
        s->musicOn = false;
        s->showHelpAtStart = false;
        s->numbersMode = false;
        selectPage(*s, 1);
        ASSERT_NO_FATAL_FAILURE(startInProcess(s, drawing));
        delete s;
        ASSERT_NO_FATAL_FAILURE(waitForTheSheet());
        Screenshot grown;
        ASSERT_NO_FATAL_FAILURE(waitForAStillScreen("the tubes grow", &grown));
        clickTube(-11.54, 2.575, 75, false);  // the red tube
        int x, y;
        regionPoint(regionWithKey(21), &x, &y);
        ASSERT_TRUE(clickAt(x, y));
        regionPoint(regionWithKey(11), &x, &y);
        ASSERT_TRUE(clickAt(x, y));
        ASSERT_NO_FATAL_FAILURE(settledShot("two regions painted freely", shots));
        // Only the brush moves now: the frames draw its old and new places.
        regionPoint(regionWithKey(21), &x, &y);
        ASSERT_NO_FATAL_FAILURE(park(x + 25, y + 10));
        ASSERT_NO_FATAL_FAILURE(settledShot("the brush moved over the painting", shots));
        sceneClick(4.3, toolbarRowY(), 61);  // back: the last one is undone
        ASSERT_NO_FATAL_FAILURE(settledShot("one undone", shots));
        ASSERT_EQ(0, quitWithEscapeAndReturn(&game));
    }

protected:
    // The two runs' screens agree to the last pixel, the brush's soft edge among them.
    void expectTheSameScreens(const std::vector<Shot>& on, const std::vector<Shot>& off) {
        ASSERT_EQ(on.size(), off.size());
        for (size_t i = 0; i < on.size(); ++i) {
            const Screenshot& a = on[i].picture;
            const Screenshot& b = off[i].picture;
            EXPECT_EQ(on[i].pointerX, off[i].pointerX) << on[i].moment;
            EXPECT_EQ(on[i].pointerY, off[i].pointerY) << on[i].moment;
            ASSERT_EQ(a.width, b.width);
            ASSERT_EQ(a.height, b.height);
            long differing = 0;
            int largest = 0;
            for (size_t at = 0; at < a.rgb.size(); at += 3) {
                int d = 0;
                for (int c = 0; c < 3; ++c) d = std::max(d, std::abs((int)a.rgb[at + c] - (int)b.rgb[at + c]));
                differing += d != 0;
                largest = std::max(largest, d);
            }
            EXPECT_EQ(0, differing) << on[i].moment << ": pixels differ, by up to " << largest << " levels";
            if (differing) {
                mkdir(TINTARIA_BINARY_DIR "/screenshots", 0755);
                std::string base = std::string(TINTARIA_BINARY_DIR "/screenshots/savings-") + std::to_string(i);
                writePpm(base + "-on.ppm", a);
                writePpm(base + "-off.ppm", b);
            }
        }
    }

    // Plays the script with the savings off, then with them on in each of the ways given, and compares
    // the screens.
    void playAllWays(void (FrameSavingsTest::*script)(Drawing, std::vector<Shot>*), std::vector<Drawing> ways) {
        std::vector<Shot> off;
        ASSERT_NO_FATAL_FAILURE((this->*script)(Drawing{false, 0}, &off));
        for (const Drawing& way : ways) {
            if (way.standIns > kMostStandIns) continue;
            killGame(&game);
            std::vector<Shot> on;
            SCOPED_TRACE("stand-ins for the back buffer: " + std::to_string(way.standIns));
            ASSERT_NO_FATAL_FAILURE((this->*script)(way, &on));
            expectTheSameScreens(on, off);
        }
    }
};

// With the window's own back buffer, one whose content is lost at every present, and a swap chain of two.
TEST_F(FrameSavingsTest, ASessionShowsTheSameScreensWithTheSavingsOnAndOff) {
    playAllWays(&FrameSavingsTest::playTheSession, {{true, 0}, {true, 1}, {true, 2}});
}

// With the window's own back buffer, one whose content is lost at every present, and a swap chain of two.
TEST_F(FrameSavingsTest, FreePaintingAndUndoShowTheSameScreensWithTheSavingsOnAndOff) {
    playAllWays(&FrameSavingsTest::paintInFreeMode, {{true, 0}, {true, 1}, {true, 2}});
}

// A window the window system uncovers, or hides and shows again, has lost what it showed: the game, its
// picture standing still, draws it again.
TEST_F(FrameSavingsTest, AnUncoveredOrShownAgainWindowIsDrawnAgain) {
    Settings* s = defaultSettings();
    s->musicOn = false;
    s->showHelpAtStart = false;
    ASSERT_NO_FATAL_FAILURE(startInProcess(s, Drawing{true, 0}));
    delete s;
    ASSERT_NO_FATAL_FAILURE(waitForTheSheet());
    Screenshot before, after;
    ASSERT_NO_FATAL_FAILURE(waitForAStillScreen("the start", &before));

    pid_t cover = fork();
    if (cover == 0) {
        execlp("xmessage", "xmessage", "-geometry", "1280x720+0+0", "covering the game", (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(cover, 0);
    waitMs(1500);
    Screenshot covered;
    ASSERT_TRUE(takeScreenshot(&covered));
    kill(cover, SIGTERM);
    waitpid(cover, nullptr, 0);
    EXPECT_FALSE(sameShot(before, covered)) << "the cover showed";
    ASSERT_NO_FATAL_FAILURE(waitForAStillScreen("uncovered", &after));
    EXPECT_TRUE(sameShot(before, after)) << "the uncovered window shows the game again";

    ASSERT_TRUE(xdotool({"search", "--name", "tintaria", "windowunmap", "--sync"}));
    waitMs(500);
    ASSERT_TRUE(xdotool({"search", "--name", "tintaria", "windowmap", "--sync"}));
    ASSERT_NO_FATAL_FAILURE(waitForAStillScreen("shown again", &after));
    EXPECT_TRUE(sameShot(before, after)) << "the window shown again shows the game";
}

}  // namespace
