// The frame, and the frame savings: every frame runs the whole traversal
// (actions tick, callbacks run, clicks and keys are decided), but what it
// draws is recorded first, and a frame that would put the same picture on the
// screen draws nothing. A frame in which only the brush moved takes the scene
// from an image of its last drawing instead of drawing it again: where the
// back buffer keeps the frame just shown, only the brush's old and new places
// are drawn.
#include "shell/shell.h"

#include "resources/resources.h"
#include "scene/scene.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

FrameSavings frameSavings = {true, true, 0, 0, 0, -1, -1, 0, 0, 0, false, 0, false, 0, 0, 0, 0, 0, 0, 0};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static bool hasExtension(const char* name) {
    const char* all = (const char*)glGetString(GL_EXTENSIONS);
    if (!all) return false;
    size_t length = strlen(name);
    for (const char* p = strstr(all, name); p; p = strstr(p + 1, name))
        if ((p == all || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
    return false;
}

static int powerOfTwoAtLeast(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// The texture that holds the scene layer's image, made on first use: window
// sized where the driver takes any size, else the next powers of two.
static bool prepareSceneImage() {
    FrameSavings& s = frameSavings;
    if (s.sceneImage) return true;
    bool anySize = hasExtension("GL_ARB_texture_non_power_of_two");
    const char* version = (const char*)glGetString(GL_VERSION);
    if (version && version[0] >= '2' && version[0] <= '9') anySize = true;
    s.imageWidth = anySize ? renderer->width : powerOfTwoAtLeast(renderer->width);
    s.imageHeight = anySize ? renderer->height : powerOfTwoAtLeast(renderer->height);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Nearest texels at pixel centres: the image comes back exactly as it was read.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, s.imageWidth, s.imageHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    bool made = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, (GLuint)previous);
    if (!made) {
        glDeleteTextures(1, &texture);
        return false;
    }
    s.sceneImage = texture;
    return true;
}

// Copies the back buffer (the scene layer, before the brush) into the image.
static void keepSceneImage(uint64_t scene) {
    FrameSavings& s = frameSavings;
    s.imageHeld = false;
    if (!prepareSceneImage()) return;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, s.sceneImage);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, renderer->width, renderer->height);
    glBindTexture(GL_TEXTURE_2D, (GLuint)previous);
    if (glGetError() != GL_NO_ERROR) return;
    s.imageHeld = true;
    s.imageScene = scene;
}

// Draws the image's pixels back over a window rectangle (x, y from the bottom
// left). Every sample of a pixel then holds the pixel's finished colour.
static void drawImageRect(int x0, int y0, int x1, int y1) {
    const FrameSavings& s = frameSavings;
    float w = (float)renderer->width, h = (float)renderer->height;
    float left = (float)x0, bottom = (float)y0, right = (float)x1, top = (float)y1;
    const GLfloat corners[8] = {left, bottom, right, bottom, right, top, left, top};
    float iw = (float)s.imageWidth, ih = (float)s.imageHeight;
    const GLfloat texels[8] = {left / iw, bottom / ih, right / iw, bottom / ih,
                               right / iw, top / ih, left / iw, top / ih};

    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, s.sceneImage);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, w, 0.0, h, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    glTexCoordPointer(2, GL_FLOAT, 0, texels);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopClientAttrib();
    glPopAttrib();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// The window's back buffer shows the scene again where the last frame's
// brush was, or everywhere when the last frame may be gone from it.
static void restoreSceneFromImage() {
    const FrameSavings& s = frameSavings;
    if (renderer->backBufferKept && s.brushShown)
        drawImageRect(s.brushX0, s.brushY0, s.brushX1, s.brushY1);
    else
        drawImageRect(0, 0, renderer->width, renderer->height);
}

// The window rectangle (x, y from the bottom left, ends exclusive) that the
// recorded meshes cover; false when they cover nothing of the window.
static bool recordedBounds(int* x0, int* y0, int* x1, int* y1) {
    double projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    double left = 1e30, bottom = 1e30, right = -1e30, top = -1e30;
    bool any = false;
    for (size_t i = 0; i < meshRecording.steps.size(); ++i) {
        const Mesh* mesh = meshRecording.steps[i].mesh;
        if (!mesh) continue;
        const double* m = mesh->modelView;
        for (int32_t k = 0; k < 3 * mesh->triangleCount; ++k) {
            float v[3];
            memcpy(v, mesh->positions + 12 * (size_t)k, sizeof v);
            double e[4];
            for (int r = 0; r < 4; ++r) e[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r];
            double c[4];
            for (int r = 0; r < 4; ++r)
                c[r] = projection[r] * e[0] + projection[4 + r] * e[1] + projection[8 + r] * e[2] +
                       projection[12 + r] * e[3];
            if (!(c[3] > 0.0)) {  // behind the eye: the whole window
                *x0 = *y0 = 0;
                *x1 = renderer->width;
                *y1 = renderer->height;
                return true;
            }
            double wx = (c[0] / c[3] * 0.5 + 0.5) * renderer->width;
            double wy = (c[1] / c[3] * 0.5 + 0.5) * renderer->height;
            left = wx < left ? wx : left;
            right = wx > right ? wx : right;
            bottom = wy < bottom ? wy : bottom;
            top = wy > top ? wy : top;
            any = true;
        }
    }
    if (!any) return false;
    // A pixel is touched by a sample anywhere inside it: a pixel of margin each
    // way. Clamped to the window before the conversion, so no far point overflows.
    double w = renderer->width, h = renderer->height;
    *x0 = (int)std::max(0.0, std::min(w, left - 1.0));
    *y0 = (int)std::max(0.0, std::min(h, bottom - 1.0));
    *x1 = (int)std::max(0.0, std::min(w, right + 2.0));
    *y1 = (int)std::max(0.0, std::min(h, top + 2.0));
    return *x0 < *x1 && *y0 < *y1;
}

// Draws the recorded brush over the scene in the window's back buffer. Under
// the brush every sample first takes its pixel's finished colour, as in a
// frame drawn from the scene's image: its soft edge then blends with the same
// colours whichever way the scene got there.
static void drawBrush(uint64_t scene, bool imageCurrent) {
    FrameSavings& s = frameSavings;
    int x0, y0, x1, y1;
    s.brushShown = recordedBounds(&x0, &y0, &x1, &y1);
    if (!s.brushShown) {
        meshRecording.steps.clear();
        return;
    }
    s.brushX0 = x0;
    s.brushY0 = y0;
    s.brushX1 = x1;
    s.brushY1 = y1;
    // Without room for the image the brush still draws, over the samples as they are.
    bool flatten = prepareSceneImage();
    if (flatten && !imageCurrent) {
        // The rectangle is this scene's: an image of another scene is no longer whole.
        if (s.imageScene != scene) s.imageHeld = false;
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, s.sceneImage);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x0, y0, x1 - x0, y1 - y0);
        glBindTexture(GL_TEXTURE_2D, (GLuint)previous);
    }
    drawIntoSamples(renderer);
    if (flatten) drawImageRect(x0, y0, x1, y1);
    // The brush is drawn over everything, a dialog nearer than its handle
    // included. Only its rectangle is cleared: a whole multisampled depth
    // buffer costs the software renderer milliseconds.
    glScissor(x0, y0, x1 - x0, y1 - y0);
    glEnable(GL_SCISSOR_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -100.0f);
    drawRecordedMeshes();
    resolveSamples(renderer, x0, y0, x1, y1);
}

static void readPickedColour() {
    glFlush();
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    // Window rows count from the bottom in OpenGL; row height - 1 is the top one.
    glReadPixels(mouseX, renderer->height - 1 - mouseY, 1, 1, GL_RGB, GL_FLOAT, rgb);
    for (int i = 0; i < 3; ++i) pickedColor[i] = rgb[i];
    frameSavings.readX = mouseX;
    frameSavings.readY = mouseY;
}

static void startLayer() {
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -100.0f);
    beginMeshRecording();
}

// ---------------------------------------------------------------------------
// Frame
// ---------------------------------------------------------------------------

void requestWholeFrame() { frameSavings.drawWhole = true; }

void renderFrame() {
    FrameSavings& s = frameSavings;
    frameTicks = SDL_GetTicks();
    // A press that came with a move acts on what is under the pointer now.
    if (leftClicked) repickAtMouse();

    // Transparent meshes of the last frame's brush wait in the queue; the
    // scene image never holds them, so a frame with any is drawn whole.
    bool brushQueued = !deferredMeshes.meshes.empty();
    startLayer();
    drawNode(sceneRoot);
    uint64_t scene = endMeshRecording();
    bool moved = mouseX != s.readX || mouseY != s.readY;
    bool sceneSettled = scene == s.lastScene;
    s.lastScene = scene;

    bool whole = !s.enabled || s.drawWhole || scene != s.shownScene;
    bool imageCurrent = s.imageHeld && s.imageScene == scene && !brushQueued;
    bool fromImage = !whole && moved && imageCurrent;
    if (!fromImage && moved) whole = true;
    bool drawn = whole || fromImage;
    if (whole) {
        drawIntoSamples(renderer);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawRecordedMeshes();
        flushDeferredMeshes();
        resolveSamples(renderer, 0, 0, renderer->width, renderer->height);
        // An image is kept only of a scene that stands still: one that
        // changes every frame would be copied for nothing.
        if (s.enabled && sceneSettled && !brushQueued) keepSceneImage(scene);
    } else {
        if (fromImage) restoreSceneFromImage();
        dropDeferredMeshes();
    }
    if (drawn) readPickedColour();

    startLayer();
    drawNode(cursorRoot);
    uint64_t cursor = endMeshRecording();
    if (!drawn && cursor != s.shownCursor) {
        // Only the brush changed: the scene under it comes from its image, or,
        // without one, the next frame is drawn whole.
        if (imageCurrent) {
            restoreSceneFromImage();
            drawn = fromImage = true;
        } else {
            s.drawWhole = true;
        }
    }

    if (!drawn) {
        meshRecording.steps.clear();
        keepPicker();
        ++s.quietFrames;
        return;
    }
    drawBrush(scene, s.imageHeld && s.imageScene == scene && !brushQueued);
    swapBuffers(renderer);
    updatePicker();
    s.shownScene = scene;
    s.shownCursor = cursor;
    if (whole) {
        s.drawWhole = false;
        ++s.wholeFrames;
    } else {
        ++s.imageFrames;
    }
}

void releaseFrameSavings() {
    FrameSavings& s = frameSavings;
    if (s.sceneImage) glDeleteTextures(1, &s.sceneImage);
    s.sceneImage = 0;
    s.imageHeld = false;
    s.drawWhole = true;
    s.shownScene = s.shownCursor = s.lastScene = 0;
    s.readX = s.readY = -1;
    s.brushShown = false;
}
