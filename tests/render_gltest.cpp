// The window and the frame through the real renderer: fixed state, view
// geometry, the colour read back under the mouse, meshes opaque and
// transparent, shared textures and the selection pass.
#include "resources/resources.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "support/test_support.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

namespace {

// Each test starts from testRenderer, a temporary directory holding the archive path, and two
// empty roots: sceneRoot for the scene and cursorRoot for what is drawn over it. The mouse starts
// at the window centre, so reads at the centre look straight down the view axis, where the quads
// centred on the origin lie.
class RenderTest : public ::testing::Test {
protected:
    // Temporary directory made in SetUp and removed with everything in it by TearDown.
    std::string dir;
    // Archive path inside dir; each test writes it with writeTestArchive before any model is
    // loaded from it.
    std::string pak;

    void SetUp() override {
        testRenderer();
        dir = makeTempDir("render");
        pak = dir + "/test.pak";
        sceneRoot = createNode();
        cursorRoot = createNode();
        // Cleared so that the dialog state a previous test left behind cannot hide the mouse from
        // the main screen.
        dialogOpen = innerDialogOpen = false;
        mouseX = renderer->width / 2;
        mouseY = renderer->height / 2;
    }
    void TearDown() override {
        destroyTree(sceneRoot);
        destroyTree(cursorRoot);
        sceneRoot = cursorRoot = nullptr;
        // Cleared only after both trees are freed, because the picker's hovered node and its lists
        // may still name nodes that were just deleted.
        picker.hovered = nullptr;
        picker.candidates.clear();
        picker.shown.clear();
        removeTree(dir);
    }
    // Frees children before their parent, then runs destroyNode before delete, the same pairing
    // the reference test uses on a node it made itself.
    static void destroyTree(SceneNode* node) {
        for (SceneNode* child : node->children) destroyTree(child);
        destroyNode(node);
        delete node;
    }
    // Creates a node, loads the named model entry from the test archive into it and hangs it under
    // parent; the node is returned so tests can colour, turn or unload it.
    SceneNode* modelNode(SceneNode* parent, const char* entry) {
        SceneNode* node = createNode();
        loadModel(node, pak.c_str(), entry);
        addChild(parent, node);
        return node;
    }
    // Draws the scene layer and its transparent pass, as the frame does before the read-back.
    void drawScene() {
        // Both buffers are cleared so the read-back sees only this draw and no depth is left over
        // from the last one.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        // Moves the model's z = 0 plane 100 units in front of the eye; that is the depth the tests
        // pass to viewHalfWidth when they turn units into pixels.
        glTranslatef(0.0f, 0.0f, -100.0f);
        drawNode(sceneRoot);
        // Transparent meshes are only queued while drawNode walks the tree; without this flush
        // they would never reach the buffer.
        flushDeferredMeshes();
    }
    void centre(uint8_t rgb[3]) { readBackPixel(renderer->width / 2, renderer->height / 2, rgb); }
};

// A tolerance of 2 out of 255 absorbs rounding: half of 255 is 127.5, which can read back as 127
// or 128.
void expectColour(const uint8_t rgb[3], int r, int g, int b, const char* what) {
    EXPECT_NEAR(r, rgb[0], 2) << what;
    EXPECT_NEAR(g, rgb[1], 2) << what;
    EXPECT_NEAR(b, rgb[2], 2) << what;
}

}  // namespace

// Half height is depth × tan(22.5°): 100 × 0.4142 = 41.42. Half width is that times 16/9, giving
// 73.64, and a depth of -39 gives -16.15.
TEST_F(RenderTest, ViewGeometryFollowsTheDesktopAspect) {
    ASSERT_EQ(16 * renderer->height, 9 * renderer->width) << "the test display is 16:9";
    EXPECT_NEAR(41.42, viewHalfHeight(renderer, 100), 0.01);
    EXPECT_NEAR(73.64, viewHalfWidth(renderer, 100), 0.01);
    EXPECT_NEAR(-16.15, viewHalfHeight(renderer, -39), 0.01) << "the sign of the depth is kept";

    // The identity model-view, so unProject below maps window coordinates through the projection
    // alone.
    float projection[16], modelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_TRUE(perspectiveMatrix(45, 4.0f / 3.0f, 0.1f, 250, projection));
    int viewport[4] = {0, 0, 1024, 768};
    Renderer fourThree = Renderer();
    // The corner is worked out for a 4:3 viewport and stored in a default Renderer. The width then
    // follows that corner rather than the display: 41.42 × 4/3 = 55.23.
    ASSERT_TRUE(unProject(0, 0, -1, modelView, projection, viewport, fourThree.nearCorner));
    EXPECT_NEAR(55.23, viewHalfWidth(&fourThree, 100), 0.01);
}

// Each call is degenerate: aspect zero, near equal to far, and a field of view of zero. Push and
// pop give back the projection the other tests use.
TEST_F(RenderTest, DegeneratePerspectiveLeavesTheMatrixAlone) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    GLfloat before[16], after[16];
    glGetFloatv(GL_PROJECTION_MATRIX, before);
    setPerspective(45, 0.0f, 0.1f, 250);
    setPerspective(45, 1.0f, 5.0f, 5.0f);
    setPerspective(0, 1.0f, 0.1f, 250);
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(before[i], after[i]) << i;
}

// Green sits at the centre, a magenta brush covers the same spot in cursorRoot, and a blue band
// runs from y = 30 to 50. A green result shows the colour is read before the cursor layer is
// drawn.
TEST_F(RenderTest, FrameReadsTheSceneColourUnderTheMouseNotTheCursor) {
    ASSERT_TRUE(writeTestArchive(pak, {{"green", modelBytes({quadMesh(-10, -10, 10, 10, 0)})},
                                       {"top", modelBytes({quadMesh(-80, 30, 80, 50, 0)})}}));
    setColor(modelNode(sceneRoot, "green"), 0.0, 1.0, 0.0);
    setColor(modelNode(cursorRoot, "green"), 1.0, 0.0, 1.0);  // the brush over the same spot
    setColor(modelNode(sceneRoot, "top"), 0.0, 0.0, 1.0);

    renderFrame();
    EXPECT_NEAR(0.0, pickedColor[0], 0.01);
    EXPECT_NEAR(1.0, pickedColor[1], 0.01);
    EXPECT_NEAR(0.0, pickedColor[2], 0.01);

    // At depth 100 the top row is at y ≈ +41.42 units, which falls inside the blue band from 30 to
    // 50.
    mouseY = 0;  // the topmost row is inside the window too
    renderFrame();
    EXPECT_NEAR(1.0, pickedColor[2], 0.01);
    // The bottom row is at y ≈ -41.42 units, below both quads.
    mouseY = renderer->height - 1;
    renderFrame();
    EXPECT_NEAR(0.0, pickedColor[0] + pickedColor[1] + pickedColor[2], 0.01) << "the bottom row is clear";
}

TEST_F(RenderTest, OpaqueOverrideIgnoresAlphaAndRestoresTheCurrentColour) {
    ASSERT_TRUE(writeTestArchive(pak, {{"quad", modelBytes({quadMesh(-10, -10, 10, 10, 0)})}}));
    SceneNode* node = modelNode(sceneRoot, "quad");
    setColor(node, 1.0, 0.0, 0.0);
    setAlpha(node, 0.2);
    EXPECT_EQ(0.2, node->meshes[0]->a);
    EXPECT_EQ(1.0, node->meshes[0]->r);
    // A known current colour is set so that afterwards the test can check the draw put it back;
    // its blue value of 0.3 is the one compared.
    glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    drawScene();
    uint8_t rgb[3];
    centre(rgb);
    expectColour(rgb, 255, 0, 0, "fully opaque red");
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    EXPECT_FLOAT_EQ(0.3f, current[2]) << "the colour before the draw is back";
}

// The white quad lies at z = -1 and the glass at z = 1, which is nearer the eye. Red at half
// opacity over white gives red 0.5 + 0.5 = 1 → 255 and green 0 + 0.5 × 1 = 0.5 → about 128.
TEST_F(RenderTest, TransparentMeshWaitsForTheDeferredPassAndBlends) {
    ASSERT_TRUE(writeTestArchive(pak, {{"back", modelBytes({quadMesh(-10, -10, 10, 10, -1)})},
                                       {"glass", modelBytes({quadMesh(-5, -5, 5, 5, 1, "none", true)})},
                                       {"late", modelBytes({quadMesh(-2, -2, 2, 2, 0)})}}));
    modelNode(sceneRoot, "back");
    SceneNode* glass = modelNode(sceneRoot, "glass");
    setColorAlpha(glass, 1.0, 0.0, 0.0, 0.5);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -100.0f);
    drawNode(sceneRoot);
    uint8_t rgb[3];
    centre(rgb);
    expectColour(rgb, 255, 255, 255, "not drawn during the traversal");
    // Only the glass is queued; the opaque back quad was drawn during the traversal.
    ASSERT_EQ(1u, deferredMeshes.meshes.size());
    flushDeferredMeshes();
    centre(rgb);
    expectColour(rgb, 255, 128, 128, "blended at half opacity");
    EXPECT_TRUE(deferredMeshes.meshes.empty());
    // Blending must be off after the flush, or later opaque draws would be mixed with the buffer.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Depth writes were off: an opaque mesh behind the glass still draws.
    SceneNode* late = modelNode(sceneRoot, "late");
    setColor(late, 0.0, 0.0, 1.0);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -100.0f);
    // The late quad at z = 0 lies behind the glass at z = 1 but in front of the back quad. It can
    // only win the depth test at the centre if the glass left the back quad's depth there.
    drawNode(late);
    centre(rgb);
    expectColour(rgb, 0, 0, 255, "the glass left no depth behind");
}

// The four-texel image is two red texels then two blue. Each of the two quads that name it takes a
// texture reference, which is why the count is 3 even though there is one texture.
TEST_F(RenderTest, MeshesNamingOneImageShareOneTextureUntilTheLastIsFreed) {
    const uint32_t pixels[4] = {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF};
    std::vector<MeshSource> two = {quadMesh(-10, -10, 0, 10, 0, "img"), quadMesh(0, -10, 10, 10, 0, "img")};
    std::vector<MeshSource> wide = {quadMesh(-1, -1, 1, 1, 0, "wide")};
    std::vector<uint32_t> widePixels(256 * 128, 0x00FF00);
    ASSERT_TRUE(writeTestArchive(pak, {{"img", bmpImage(4, 1, pixels)},
                                       {"wide", bmpImage(256, 128, widePixels.data())},
                                       {"two", modelBytes(two)},
                                       {"wide model", modelBytes(wide)},
                                       {"single", modelBytes({quadMesh(-1, -1, 1, 1, 0, "img")})},
                                       {"broken", modelBytes({quadMesh(-1, -1, 1, 1, 0, "two")})}}));
    SceneNode* node = modelNode(sceneRoot, "two");
    ASSERT_EQ(2, node->meshCount);
    unsigned texture = node->meshes[0]->texture;
    ASSERT_NE(0u, texture);
    EXPECT_EQ(texture, node->meshes[1]->texture);
    EXPECT_EQ(3, archiveReferences(pak.c_str())) << "one for the model, one per texture reference";

    drawScene();
    // Within the left quad (x from -10 to 0 units), a quarter and three quarters across.
    float pixelsPerUnit = renderer->width / 2 / viewHalfWidth(renderer, 100);
    uint8_t left[3], right[3];
    readBackPixel(renderer->width / 2 - (int)lroundf(7.5f * pixelsPerUnit), renderer->height / 2, left);
    readBackPixel(renderer->width / 2 - (int)lroundf(2.5f * pixelsPerUnit), renderer->height / 2, right);
    expectColour(left, 255, 0, 0, "the image's left texel");
    expectColour(right, 0, 0, 255, "the image's right texel");

    // A 256 × 128 image keeps its non-square size as a texture.
    SceneNode* other = modelNode(sceneRoot, "wide model");
    glBindTexture(GL_TEXTURE_2D, other->meshes[0]->texture);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(256, w);
    EXPECT_EQ(128, h);

    // The entry "two" exists in the archive but holds a model, so the mesh is left without a
    // texture.
    SceneNode* broken = modelNode(sceneRoot, "broken");  // names an entry that is no image
    EXPECT_EQ(0u, broken->meshes[0]->texture);

    SceneNode* single = modelNode(sceneRoot, "single");
    EXPECT_EQ(texture, single->meshes[0]->texture);
    // Unloading the first model drops its mesh references, but the single model's mesh still holds
    // the same texture.
    unloadModel(node);
    EXPECT_TRUE(glIsTexture(texture)) << "another mesh still uses it";
    unloadModel(single);
    EXPECT_FALSE(glIsTexture(texture)) << "deleted with the last mesh";
    EXPECT_EQ(4, archiveReferences(pak.c_str())) << "the wide and the broken model hold two each";
}

namespace {

// Per node: whether its watcher saw it hovered in the last frame.
struct HoverSeen {
    // The two filtered answers are kept apart from plain hovering so the dialog tests can tell
    // them apart.
    bool hovered, inGame, inDialog;
};

// Copies the three hover queries, as they stand while this node's action runs, into the record
// given as user data.
void watchHover(void* user) {
    HoverSeen* seen = static_cast<HoverSeen*>(user);
    seen->hovered = isHovered();
    seen->inGame = isHoveredInGame();
    seen->inDialog = isHoveredInDialog();
}

// Registering pickableFrameCallback offers the node to the picker. The watcher action is put in
// group 0, and that group is activated so the watcher runs.
SceneNode* pickableNode(SceneNode* parent, const std::string& pak, const char* entry, HoverSeen* seen) {
    SceneNode* node = createNode();
    loadModel(node, pak.c_str(), entry);
    addFrameCallback(node, pickableFrameCallback, nullptr);
    ActionDesc watcher = ActionDesc();
    initAction(&watcher, 1, true, 0);
    setActionCallback(&watcher, watchHover, seen);
    addGroup(&node->actions);
    addAction(&node->actions, watcher);
    activateGroup(&node->actions, 0);
    addChild(parent, node);
    return node;
}



// The quad at z = 5 is nearer the eye than the two at z = 0. It is hidden, yet still picked, and
// the two at equal depth decide a tie by draw order.
TEST_F(RenderTest, NearestPickableWinsEvenWhenHiddenAndTheFirstWinsATie) {
    ASSERT_TRUE(writeTestArchive(pak, {{"far", modelBytes({quadMesh(-10, -10, 10, 10, 0)})},
                                       {"near", modelBytes({quadMesh(-10, -10, 10, 10, 5)})},
                                       {"same", modelBytes({quadMesh(-10, -10, 10, 10, 0)})}}));
    HoverSeen far = {}, nearSeen = {}, tie = {};
    pickableNode(sceneRoot, pak, "far", &far);
    SceneNode* hidden = pickableNode(sceneRoot, pak, "near", &nearSeen);
    hidden->visible = false;
    pickableNode(sceneRoot, pak, "same", &tie);

    renderFrame();  // the pass at the end of this frame ...
    renderFrame();  // ... is what the watchers see in the next
    EXPECT_TRUE(nearSeen.hovered) << "a hidden node nearer to the eye is hit";
    EXPECT_FALSE(far.hovered);
    EXPECT_FALSE(tie.hovered);

    // After closing, the hidden node is no longer offered, so the far quad, which is drawn first,
    // wins over its equal.
    closeNode(hidden);
    renderFrame();  // the closing node is no candidate from now on
    renderFrame();
    EXPECT_TRUE(far.hovered) << "at equal depth the node drawn first wins";
    EXPECT_FALSE(tie.hovered);
    EXPECT_TRUE(far.inGame);
    EXPECT_FALSE(far.inDialog);

    // Only the dialog answers change here, so a single frame is enough; the picked node stays the
    // same.
    dialogOpen = true;
    renderFrame();
    EXPECT_FALSE(far.inGame) << "the main screen ignores the mouse under a dialog";
    EXPECT_TRUE(far.inDialog);
    innerDialogOpen = true;
    renderFrame();
    EXPECT_FALSE(far.inDialog) << "a dialog on top silences the one below";

    // Five pixels from the left edge is about 73 units left of centre, outside every ±10 quad.
    mouseX = 5;  // away from every node
    renderFrame();
    renderFrame();
    EXPECT_FALSE(far.hovered);
    EXPECT_EQ(nullptr, picker.hovered);
}

TEST_F(RenderTest, NodeWithoutModelNeverBecomesACandidate) {
    HoverSeen seen = {};
    SceneNode* node = createNode();
    addFrameCallback(node, pickableFrameCallback, nullptr);
    addChild(sceneRoot, node);
    renderFrame();
    renderFrame();
    EXPECT_EQ(nullptr, picker.hovered);
    EXPECT_FALSE(seen.hovered);
}

// A second load adds its mesh beside the first rather than replacing it, and a missing entry adds
// no mesh. destroyNode gives back every reference taken, which brings the count to zero.
TEST_F(RenderTest, ModelReferencesAreHeldPerLoadAndReleasedOnDestroy) {
    ASSERT_TRUE(writeTestArchive(pak, {{"quad", modelBytes({quadMesh(-1, -1, 1, 1, 0, "")})}}));
    SceneNode* node = createNode();
    loadModel(node, pak.c_str(), "quad");
    loadModel(node, pak.c_str(), "quad");
    loadModel(node, pak.c_str(), "no such entry");
    EXPECT_EQ(2, node->meshCount);
    EXPECT_TRUE(node->loaded);
    EXPECT_EQ(5, archiveReferences(pak.c_str())) << "three models, two texture look-ups";
    destroyNode(node);
    delete node;
    EXPECT_EQ(0, archiveReferences(pak.c_str())) << "every load released, the archive freed";
}

TEST_F(RenderTest, BillboardTurnsMeshesToTheViewerAndLightFollowsItsNode) {
    ASSERT_TRUE(writeTestArchive(pak, {{"quad", modelBytes({quadMesh(-10, -10, 10, 10, 0)})}}));
    SceneNode* turned = modelNode(sceneRoot, "quad");
    // Turned 90° about y, the quad lies edge-on to the viewer and covers no pixels.
    setRotation(turned, 0.0, 90.0, 0.0);  // edge-on to the viewer
    setColor(turned, 1.0, 1.0, 0.0);
    drawScene();
    uint8_t rgb[3];
    centre(rgb);
    expectColour(rgb, 0, 0, 0, "edge-on: nothing to see");

    // The billboard callback turns the meshes back to face the viewer, so the same quad shows
    // yellow at the centre again.
    addFrameCallback(turned, billboardFrameCallback, nullptr);
    drawScene();
    centre(rgb);
    expectColour(rgb, 255, 255, 0, "billboarded: facing the viewer at the same place");

    SceneNode* lamp = createNode();
    setPosition(lamp, 3.0, 4.0, 5.0);
    ActionDesc place = ActionDesc();
    initAction(&place, 1, true, -1);
    setActionParams(&place, lightAtNodeAction, 1, 0, 0, 0);
    addGroup(&lamp->actions);
    addAction(&lamp->actions, place);
    activateGroup(&lamp->actions, 0);
    addChild(sceneRoot, lamp);
    drawScene();
    GLfloat position[4];
    // OpenGL stores a light position in eye coordinates: the node at (3, 4, 5) under the -100 z
    // translation becomes (3, 4, -95).
    glGetLightfv(GL_LIGHT1, GL_POSITION, position);
    EXPECT_FLOAT_EQ(3.0f, position[0]);
    EXPECT_FLOAT_EQ(4.0f, position[1]);
    EXPECT_FLOAT_EQ(-95.0f, position[2]) << "at the node, in eye coordinates";
    EXPECT_FLOAT_EQ(1.0f, position[3]) << "a positional light";
}

TEST_F(RenderTest, LightingCallbackLightsChildrenWithTheSceneLight) {
    MeshSource away = quadMesh(-10, -10, 10, 10, 0);
    // Every third value from index 2 is a normal's z, so each normal points to -z, away from a
    // light that shines from the viewer.
    for (size_t i = 2; i < away.normals.size(); i += 3) away.normals[i] = -1.0f;  // turned from the light
    ASSERT_TRUE(writeTestArchive(pak, {{"quad", modelBytes({away})}}));
    setupLight();
    GLfloat light[4] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT1, GL_POSITION, light);  // OpenGL's default: from the viewer
    SceneNode* node = modelNode(sceneRoot, "quad");
    setColor(node, 0.5, 0.5, 0.5);
    drawScene();
    uint8_t unlit[3];
    centre(unlit);
    addFrameCallback(sceneRoot, lightingFrameCallback, nullptr);
    drawScene();
    uint8_t lit[3];
    centre(lit);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "switched off again after the child";
    // Lit from behind: only the ambient terms, (global 0.2 + light 0.22) × 0.5.
    EXPECT_NEAR(128, unlit[0], 2);
    EXPECT_NEAR(54, lit[0], 2);
}

TEST_F(RenderTest, TintedMeshLeavesNoTintOnTheNextUnderTheLight) {
    ASSERT_TRUE(writeTestArchive(pak, {{"left", modelBytes({quadMesh(-10, -10, 0, 10, 0)})},
                                       {"right", modelBytes({quadMesh(0, -10, 10, 10, 0)})}}));
    setupLight();
    GLfloat light[4] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT1, GL_POSITION, light);
    addFrameCallback(sceneRoot, lightingFrameCallback, nullptr);
    setColor(modelNode(sceneRoot, "left"), 0.2, 0.5, 0.95);
    modelNode(sceneRoot, "right");  // no colour of its own: plain white
    drawScene();
    uint8_t rgb[3];
    // Forty pixels right of centre lies in the right-hand quad. If the left quad's tint carried
    // over, this white mesh would read back tinted.
    readBackPixel(renderer->width / 2 + 40, renderer->height / 2, rgb);
    expectColour(rgb, 255, 255, 255, "the white mesh after a tinted one");
}

// Frame savings: a scene that stands still draws nothing, and what a timed action changes with no input
// reaches the screen within two frames.
int framesSinceChange = -1;

// Does nothing until the action's elapsed time passes param1, then turns the node green once and
// starts the frame count. finishAction stops it running again.
void turnGreenAfterADelay(void*) {
    if (currentAction->elapsed <= currentAction->param1) return;
    setColor(currentNode, 0.0, 1.0, 0.0);
    framesSinceChange = 0;
    finishAction(currentAction);
}

// With frame savings on, a scene that has not changed is skipped, and quietFrames counts those
// frames. wholeFrames counts frames drawn in full.
TEST_F(RenderTest, ATimedChangeWithNoInputIsShownWithinTwoFramesAndAStillSceneDrawsNothing) {
    ASSERT_TRUE(writeTestArchive(pak, {{"quad", modelBytes({quadMesh(-10, -10, 10, 10, 0)})}}));
    SceneNode* node = modelNode(sceneRoot, "quad");
    setColor(node, 1.0, 0.0, 0.0);
    frameSavings.enabled = true;
    // The first frames of a process compile the driver's drawing code: the clock starts after them.
    for (int frame = 0; frame < 5; ++frame) renderFrame();
    // Resets the frame clock so the action's delay counts from here and not from the warm-up
    // frames.
    frameTicks = SDL_GetTicks();  // the action's clock starts now, not at the process's start
    addGroup(&node->actions);
    ActionDesc change = ActionDesc();
    initAction(&change, 1, true, 0);
    setActionParams(&change, turnGreenAfterADelay, 300.0, 0.0, 0.0);
    addAction(&node->actions, change);
    activateGroup(&node->actions, 0);
    frameSavings.enabled = true;
    framesSinceChange = -1;

    unsigned long quietBefore = frameSavings.quietFrames;
    int shownAfter = -1;
    // Two hundred frames of at least 16 ms each give about 3.2 s, well past the delay of 300.
    // framesSinceChange is 0 in the frame that made the change and goes up after each check, so
    // shownAfter = 1 means the next frame.
    for (int frame = 0; frame < 200 && shownAfter < 0; ++frame) {
        renderFrame();
        if (framesSinceChange >= 0 && pickedColor[1] > 0.99 && pickedColor[0] < 0.01) shownAfter = framesSinceChange;
        if (framesSinceChange >= 0) ++framesSinceChange;
        SDL_Delay(16);
    }
    // More than five quiet frames pass while the red quad waits out the delay.
    EXPECT_GT(frameSavings.quietFrames - quietBefore, 5u) << "the red quad standing still was not drawn again";
    ASSERT_GE(shownAfter, 0) << "the change never reached the screen";
    EXPECT_LE(shownAfter, 1) << "frames after the one that made the change";

    unsigned long wholeBefore = frameSavings.wholeFrames;
    for (int frame = 0; frame < 10; ++frame) renderFrame();
    EXPECT_EQ(wholeBefore, frameSavings.wholeFrames) << "the green quad standing still";
    // Asking for a whole frame forces exactly one full draw even though nothing in the scene
    // changed.
    requestWholeFrame();  // as an uncovered window asks
    renderFrame();
    EXPECT_EQ(wholeBefore + 1, frameSavings.wholeFrames);
}

}  // namespace

namespace {

// Zeroes the event before filling it, so fields the test does not set hold no stray values.
// Coordinates are narrowed to the Uint16 fields of SDL 1.2 mouse events.
SDL_Event motionTo(int x, int y) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.x = (Uint16)x;
    e.motion.y = (Uint16)y;
    return e;
}

SDL_Event leftButton(Uint8 type, int x, int y) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = (Uint16)x;
    e.button.y = (Uint16)y;
    return e;
}

// Two taps in one iteration (a slow frame): the second waits for the next iteration, so each press is
// decided where it happened, at the button event's own position rather than the last motion's (a touch
// screen's tap can land a pixel or two from where its motion said).
TEST(InputEventsTest, APressAfterAPressInTheSameIterationWaitsForTheNext) {
    // Events already queued are drained first, so only the six pushed below are taken.
    testRenderer();
    SDL_Event drain;
    while (SDL_PollEvent(&drain)) {
    }
    // Clears the click latch and button state that earlier input may have left set.
    leftClickLatch = leftButtonDown = false;
    SDL_Event events[] = {motionTo(10, 20),         leftButton(SDL_MOUSEBUTTONDOWN, 12, 21),
                          leftButton(SDL_MOUSEBUTTONUP, 12, 21), motionTo(300, 40),
                          leftButton(SDL_MOUSEBUTTONDOWN, 300, 40), leftButton(SDL_MOUSEBUTTONUP, 300, 40)};
    for (SDL_Event& e : events) ASSERT_EQ(0, SDL_PushEvent(&e));

    // The first iteration takes the first motion and the whole first tap. The position comes from
    // the button event at (12, 21), not from the motion to (10, 20).
    beginInputIteration();
    takeInputEvents();
    EXPECT_TRUE(leftClicked);
    EXPECT_EQ(12, mouseX);
    EXPECT_EQ(21, mouseY);

    // The second iteration starts at the motion to (300, 40) and takes the second tap.
    beginInputIteration();
    takeInputEvents();
    EXPECT_TRUE(leftClicked) << "the second tap is its own pulse";
    EXPECT_EQ(300, mouseX);
    EXPECT_EQ(40, mouseY);

    // The queue is empty by now, so no click pulse is left over.
    beginInputIteration();
    takeInputEvents();
    EXPECT_FALSE(leftClicked);
}

}  // namespace
