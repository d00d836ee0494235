// What reaches the window, looked at on the screen itself: a change redraws
// only its rectangles and the window shows what whole frames show, whatever
// the window's back buffer keeps; a still screen spoiled without an expose
// event comes back. The screen is shared: these tests run alone.
#include "resources/resources.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "support/game_process.h"
#include "support/test_support.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
// Last: Xlib's macros (None, Status, ...) would break the headers above.
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace {

class WindowTest : public ::testing::Test {
protected:
    std::string dir;
    std::string pak;

    void SetUp() override {
        testRenderer();
        dir = makeTempDir("window");
        pak = dir + "/test.pak";
        sceneRoot = createNode();
        cursorRoot = createNode();
        mouseX = renderer->width / 2;
        mouseY = renderer->height / 2;
    }
    void TearDown() override {
        destroyTree(sceneRoot);
        destroyTree(cursorRoot);
        sceneRoot = cursorRoot = nullptr;
        picker.hovered = nullptr;
        picker.candidates.clear();
        picker.shown.clear();
        frameSavings.enabled = true;
        removeTree(dir);
    }
    static void destroyTree(SceneNode* node) {
        for (SceneNode* child : node->children) destroyTree(child);
        destroyNode(node);
        delete node;
    }
    SceneNode* modelNode(SceneNode* parent, const char* entry) {
        SceneNode* node = createNode();
        loadModel(node, pak.c_str(), entry);
        addChild(parent, node);
        return node;
    }
};

// A scene of a backdrop, two quads, a pane of glass over one of them and the brush (with a pane of its own),
// changed a step at a time.
struct ChangingScene {
    SceneNode* red;
    SceneNode* blue;
    SceneNode* glass;
    SceneNode* brush;
};

const int kChangeSteps = 5;

// Step 0 stands still; the others change one thing each, never much of the window.
void changeTheScene(const ChangingScene& scene, int step) {
    switch (step) {
    case 1: setColor(scene.red, 1.0, 0.5, 0.0); break;             // recoloured under the glass
    case 2: setPosition(scene.blue, 30.0, -20.0, 0.0); break;      // moved
    case 3: setPosition(scene.brush, -25.0, 5.0, 0.0); break;       // the brush moved
    case 4: setColorAlpha(scene.glass, 0.0, 1.0, 0.0, 0.3); break;  // the glass tinted
    default: break;
    }
}

// What the window shows after each step, drawn with the savings on or off.
std::vector<Screenshot> playTheChanges(const ChangingScene& scene, bool savings, unsigned long* partial,
                                       unsigned long long* mostPixels) {
    std::vector<Screenshot> shots;
    setColor(scene.red, 1.0, 0.0, 0.0);
    setPosition(scene.blue, 20.0, -20.0, 0.0);
    setPosition(scene.brush, -30.0, 5.0, 0.0);
    setColorAlpha(scene.glass, 1.0, 1.0, 1.0, 0.5);
    frameSavings.enabled = savings;
    requestWholeFrame();
    renderFrame();
    renderFrame();
    unsigned long partialBefore = frameSavings.partialFrames;
    *mostPixels = 0;
    for (int step = 0; step < kChangeSteps; ++step) {
        changeTheScene(scene, step);
        unsigned long long pixelsBefore = frameSavings.pixelsDrawn;
        renderFrame();
        *mostPixels = std::max(*mostPixels, frameSavings.pixelsDrawn - pixelsBefore);
        Screenshot shot;
        EXPECT_TRUE(takeScreenshot(&shot));
        shots.push_back(shot);
    }
    *partial = frameSavings.partialFrames - partialBefore;
    return shots;
}

// Each change redraws only its rectangles, and the window shows to the last pixel what whole frames show:
// with the window's own back buffer, with one whose content is lost at every present, and with a swap
// chain of two (the driver's buffer age 2).
TEST_F(WindowTest, AChangeRedrawsItsRectanglesAndTheWindowShowsWhatWholeFramesShow) {
    ASSERT_TRUE(writeTestArchive(pak, {{"back", modelBytes({quadMesh(-70, -40, 70, 40, -2)})},
                                       {"quad", modelBytes({quadMesh(-4, -4, 4, 4, 0)})},
                                       {"glass", modelBytes({quadMesh(-8, -2, 8, 2, 1, "none", true)})}}));
    setColor(modelNode(sceneRoot, "back"), 0.5, 0.5, 0.5);
    ChangingScene scene = {modelNode(sceneRoot, "quad"), modelNode(sceneRoot, "quad"), nullptr, nullptr};
    scene.glass = modelNode(scene.red, "glass");
    setColor(scene.blue, 0.0, 0.0, 1.0);
    scene.brush = modelNode(cursorRoot, "quad");
    setColor(scene.brush, 1.0, 0.0, 1.0);
    // A brush with a transparent part: it blends in the frame that draws the brush, never a frame late.
    setColorAlpha(modelNode(scene.brush, "glass"), 0.0, 1.0, 1.0, 0.5);

    struct WindowKind {
        int standIns;
        const char* name;
    };
    const WindowKind windows[] = {{0, "the window's back buffer"},
                              {1, "a back buffer lost at every present"},
                              {2, "a swap chain of two"}};
    for (const WindowKind& window : windows) {
        // Stand-ins take the place of a window of finished pixels: a window that samples itself (the
        // sanitized build's) has none.
        if (window.standIns > 0 && !renderer->sampleFramebuffer) continue;
        ASSERT_TRUE(simulateWindowBuffers(renderer, window.standIns)) << window.name;
        unsigned long partial = 0, wholePartial = 0;
        unsigned long long mostPixels = 0, wholePixels = 0;
        std::vector<Screenshot> changed = playTheChanges(scene, true, &partial, &mostPixels);
        std::vector<Screenshot> whole = playTheChanges(scene, false, &wholePartial, &wholePixels);
        EXPECT_EQ((unsigned long)(kChangeSteps - 1), partial) << window.name << ": frames drawn in rectangles";
        EXPECT_LT(mostPixels, (unsigned long long)renderer->width * renderer->height / 8) << window.name;
        EXPECT_EQ(0u, wholePartial) << window.name;
        ASSERT_EQ(changed.size(), whole.size());
        for (size_t step = 0; step < changed.size(); ++step)
            EXPECT_TRUE(changed[step].rgb == whole[step].rgb) << window.name << ", step " << step;
        simulateWindowBuffers(renderer, 0);
    }
    frameSavings.enabled = true;
}

// A window whose content is spoiled without an expose event (as some drivers leave it after a resume)
// shows the still scene again within a few seconds.
TEST_F(WindowTest, AStillScreenReachesTheWindowAgainWithinAFewSeconds) {
    ASSERT_TRUE(writeTestArchive(pak, {{"quad", modelBytes({quadMesh(-20, -20, 20, 20, 0)})}}));
    setColor(modelNode(sceneRoot, "quad"), 0.0, 1.0, 0.0);
    frameSavings.enabled = true;
    requestWholeFrame();
    for (int frame = 0; frame < 5; ++frame) renderFrame();
    Screenshot still;
    ASSERT_TRUE(takeScreenshot(&still));

    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display != nullptr);
    Window window = (Window)glXGetCurrentDrawable();
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, 0xFF00FF);
    XFillRectangle(display, window, gc, 0, 0, (unsigned)renderer->width, (unsigned)renderer->height);
    XSync(display, False);
    XFreeGC(display, gc);
    XCloseDisplay(display);
    Screenshot spoiled;
    ASSERT_TRUE(takeScreenshot(&spoiled));
    ASSERT_FALSE(spoiled.rgb == still.rgb) << "the window was spoiled";

    unsigned long refreshesBefore = frameSavings.refreshes;
    unsigned start = SDL_GetTicks();
    bool healed = false;
    while (!healed && SDL_GetTicks() - start < 10000) {
        for (int frame = 0; frame < 30; ++frame) {
            renderFrame();
            SDL_Delay(16);
        }
        Screenshot now;
        ASSERT_TRUE(takeScreenshot(&now));
        healed = now.rgb == still.rgb;
    }
    EXPECT_TRUE(healed) << "the still scene did not come back within 10 s";
    EXPECT_GT(frameSavings.refreshes, refreshesBefore);
}

}  // namespace
