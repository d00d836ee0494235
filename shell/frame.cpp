// The frame, and what it costs: every frame runs the whole traversal (actions
// tick, callbacks run, clicks and keys are decided), but each layer's drawing
// is recorded as a draw list first. Comparing the lists with those on the
// screen gives the window rectangles that change; only those are drawn again,
// scissored, into the offscreen samples, which keep the rest of the last
// frame, and only they are shown. Read top to bottom, renderFrame decides:
// nothing changed (draw nothing), some rectangles changed (draw those), or too
// much or something a rectangle cannot express changed (draw the whole window).
//
// The window's back buffer is trusted only as far as the driver says: where
// it copies rectangles without a swap, the changed ones are copied; where it
// tells the back buffer's age, the rectangles of the frames it missed are
// resolved again; else every frame is resolved whole.
#include "shell/shell.h"

#include "resources/resources.h"
#include "scene/scene.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

FrameSavings frameSavings = {true, true, {}, {}, {}, {}, -1, -1, 0, {}, {}, {}, 0, 0, 0, 0, 0};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Above this share of the window the frame is drawn whole: each rectangle
// replays every mesh that reaches into it, which then outweighs the pixels
// left alone.
static const double kWholeShare = 0.6;
// A screen that stands still is shown again from the samples this often: it
// heals a window whose content was lost without an expose event.
static const unsigned kRefreshMs = 4000;

static const unsigned kDepthTestBit = 1u << 8;
static const unsigned kLightingBit = 1u << 9;

static WindowRect wholeWindow() { return {0, 0, renderer->width, renderer->height}; }

static bool overlaps(const WindowRect& a, const WindowRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

static WindowRect unite(const WindowRect& a, const WindowRect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

static long long area(const WindowRect& r) { return (long long)(r.x1 - r.x0) * (r.y1 - r.y0); }

// Adds a rectangle, clipped to the window. Overlapping rectangles become one
// (a pixel is drawn once); past the most rectangles, the two whose union
// grows least are merged.
static void addDamage(FrameDamage* d, WindowRect r) {
    if (d->whole) return;
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    r.x1 = std::min(r.x1, renderer->width);
    r.y1 = std::min(r.y1, renderer->height);
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
    for (int i = 0; i < d->count;) {
        if (overlaps(d->rects[i], r)) {
            r = unite(r, d->rects[i]);
            d->rects[i] = d->rects[--d->count];
            i = 0;
        } else {
            ++i;
        }
    }
    if (d->count == MOST_DAMAGE_RECTS) {
        int bestA = 0, bestB = 1;
        long long bestGrowth = -1;
        for (int a = 0; a < d->count; ++a)
            for (int b = a + 1; b < d->count; ++b) {
                long long growth = area(unite(d->rects[a], d->rects[b])) - area(d->rects[a]) - area(d->rects[b]);
                if (bestGrowth < 0 || growth < bestGrowth) {
                    bestGrowth = growth;
                    bestA = a;
                    bestB = b;
                }
            }
        WindowRect merged = unite(d->rects[bestA], d->rects[bestB]);
        d->rects[bestB] = d->rects[--d->count];
        d->rects[bestA] = d->rects[--d->count];
        addDamage(d, merged);
        addDamage(d, r);
        return;
    }
    d->rects[d->count++] = r;
}

static void addAllDamage(FrameDamage* d, const FrameDamage& from) {
    if (from.whole) d->whole = true;
    for (int i = 0; i < from.count; ++i) addDamage(d, from.rects[i]);
}

static long long damageArea(const FrameDamage& d) {
    if (d.whole) return area(wholeWindow());
    long long sum = 0;
    for (int i = 0; i < d.count; ++i) sum += area(d.rects[i]);
    return sum;
}

// The window rectangle a mesh's box falls in under its matrix, a pixel of
// margin each way (a sample anywhere inside a pixel touches it); the whole
// window when a corner lies behind the eye.
static WindowRect meshRect(const Mesh* mesh, const double projection[16]) {
    const float* b = mesh->bounds;
    const double* m = mesh->modelView;
    double left = 1e30, bottom = 1e30, right = -1e30, top = -1e30;
    for (int corner = 0; corner < 8; ++corner) {
        double v[3] = {b[(corner & 1) ? 3 : 0], b[(corner & 2) ? 4 : 1], b[(corner & 4) ? 5 : 2]};
        double e[4], c[4];
        for (int r = 0; r < 4; ++r) e[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r];
        for (int r = 0; r < 4; ++r)
            c[r] = projection[r] * e[0] + projection[4 + r] * e[1] + projection[8 + r] * e[2] + projection[12 + r] * e[3];
        if (!(c[3] > 0.0)) return wholeWindow();
        double wx = (c[0] / c[3] * 0.5 + 0.5) * renderer->width;
        double wy = (c[1] / c[3] * 0.5 + 0.5) * renderer->height;
        left = std::min(left, wx);
        right = std::max(right, wx);
        bottom = std::min(bottom, wy);
        top = std::max(top, wy);
    }
    // Clamped before the conversion, so that no far point overflows.
    double w = renderer->width, h = renderer->height;
    return {(int)std::max(0.0, std::min(w, left - 1.0)), (int)std::max(0.0, std::min(h, bottom - 1.0)),
            (int)std::max(0.0, std::min(w, right + 2.0)), (int)std::max(0.0, std::min(h, top + 2.0))};
}

static DrawItem meshItem(Mesh* mesh, DrawItemKind kind, const double projection[16]) {
    DrawItem item;
    memset(&item, 0, sizeof item);
    item.kind = kind;
    item.mesh = mesh;
    item.generation = mesh->generation;
    item.textureUpdates = mesh->generatedTexture ? dynamicTextureUpdates : 0;
    item.texture = mesh->texture;
    if (mesh->colourOverride) {
        item.colour[0] = (float)mesh->r;
        item.colour[1] = (float)mesh->g;
        item.colour[2] = (float)mesh->b;
        item.colour[3] = (float)mesh->a;
    } else {
        item.colour[0] = item.colour[1] = item.colour[2] = item.colour[3] = -1.0f;
    }
    item.state = (mesh->capturedDepthTest ? kDepthTestBit : 0) | (mesh->capturedLighting ? kLightingBit : 0);
    for (int i = 0; i < 8; ++i)
        if (mesh->capturedLights[i]) item.state |= 1u << i;
    memcpy(item.modelView, mesh->modelView, sizeof item.modelView);
    item.onScreen = mesh->triangleCount > 0;
    if (item.onScreen) item.rect = meshRect(mesh, projection);
    return item;
}

// Takes what the layer's traversal recorded, opaque meshes and lights in
// order, then its transparent meshes, which are drawn after them; the
// recording and the queue are left empty.
static void takeDrawList(DrawList* list, uint64_t signature) {
    double projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    list->items.clear();
    list->signature = signature;
    for (size_t i = 0; i < meshRecording.steps.size(); ++i) {
        const RecordedStep& step = meshRecording.steps[i];
        if (step.mesh) {
            list->items.push_back(meshItem(step.mesh, DRAW_MESH, projection));
        } else {
            DrawItem light;
            memset(&light, 0, sizeof light);
            light.kind = DRAW_LIGHT;
            light.light = step.light;
            memcpy(light.position, step.position, sizeof light.position);
            list->items.push_back(light);
        }
    }
    for (size_t i = 0; i < deferredMeshes.meshes.size(); ++i)
        list->items.push_back(meshItem(deferredMeshes.meshes[i], DRAW_BLENDED_MESH, projection));
    meshRecording.steps.clear();
    dropDeferredMeshes();
}

static bool sameDraw(const DrawItem& a, const DrawItem& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == DRAW_LIGHT) return a.light == b.light && memcmp(a.position, b.position, sizeof a.position) == 0;
    return a.generation == b.generation && a.textureUpdates == b.textureUpdates && a.texture == b.texture &&
           a.state == b.state && memcmp(a.colour, b.colour, sizeof a.colour) == 0 &&
           memcmp(a.modelView, b.modelView, sizeof a.modelView) == 0;
}

static void addItemDamage(FrameDamage* d, const DrawItem& item) {
    if (item.onScreen) addDamage(d, item.rect);
}

// The lights of both lists, in order, are the same.
static bool sameLights(const DrawList& before, const DrawList& now) {
    size_t i = 0, j = 0;
    for (;;) {
        while (i < before.items.size() && before.items[i].kind != DRAW_LIGHT) ++i;
        while (j < now.items.size() && now.items[j].kind != DRAW_LIGHT) ++j;
        if (i == before.items.size() || j == now.items.size()) return i == before.items.size() && j == now.items.size();
        if (!sameDraw(before.items[i], now.items[j])) return false;
        ++i;
        ++j;
    }
}

// Adds where `now` draws differently from `before`: the old and new places of
// every mesh added, removed, moved, recoloured or retextured. False when
// rectangles cannot say it (the lights changed, meshes kept changed their
// order, or a mesh is drawn twice): the frame is then drawn whole.
static bool addDifferences(const DrawList& before, const DrawList& now, FrameDamage* d) {
    if (!sameLights(before, now)) return false;
    const std::vector<DrawItem>& old = before.items;
    const std::vector<DrawItem>& cur = now.items;
    bool sameOrder = old.size() == cur.size();
    for (size_t i = 0; sameOrder && i < cur.size(); ++i)
        sameOrder = old[i].kind == cur[i].kind && old[i].generation == cur[i].generation;
    if (sameOrder) {
        for (size_t i = 0; i < cur.size(); ++i)
            if (!sameDraw(old[i], cur[i])) {
                addItemDamage(d, old[i]);
                addItemDamage(d, cur[i]);
            }
        return true;
    }
    // Meshes came or went: each mesh drawn now is found among the old ones by
    // its generation, in a sorted index whose room is kept between frames.
    FrameSavings& s = frameSavings;
    s.lookup.clear();
    for (size_t i = 0; i < old.size(); ++i)
        if (old[i].kind != DRAW_LIGHT) s.lookup.push_back(std::make_pair(old[i].generation, (int)i));
    std::sort(s.lookup.begin(), s.lookup.end());
    for (size_t i = 1; i < s.lookup.size(); ++i)
        if (s.lookup[i].first == s.lookup[i - 1].first) return false;
    s.matched.assign(old.size(), 0);
    int lastOld = -1;
    for (size_t j = 0; j < cur.size(); ++j) {
        if (cur[j].kind == DRAW_LIGHT) continue;
        std::vector<std::pair<uint64_t, int>>::const_iterator at = std::lower_bound(
            s.lookup.begin(), s.lookup.end(), std::make_pair(cur[j].generation, -1));
        if (at == s.lookup.end() || at->first != cur[j].generation) {
            addItemDamage(d, cur[j]);
            continue;
        }
        int i = at->second;
        if (s.matched[(size_t)i] || i < lastOld) return false;
        s.matched[(size_t)i] = 1;
        lastOld = i;
        if (!sameDraw(old[(size_t)i], cur[j])) {
            addItemDamage(d, old[(size_t)i]);
            addItemDamage(d, cur[j]);
        }
    }
    for (size_t i = 0; i < old.size(); ++i)
        if (old[i].kind != DRAW_LIGHT && !s.matched[i]) addItemDamage(d, old[i]);
    return true;
}

// Draws a list's meshes that reach into the rectangle, with its lights, in
// the recorded order; transparent meshes blend without writing depth.
static void drawListIn(const DrawList& list, const WindowRect& r) {
    bool depthWrites = true;
    for (size_t i = 0; i < list.items.size(); ++i) {
        const DrawItem& item = list.items[i];
        if (item.kind == DRAW_LIGHT) {
            glLoadIdentity();
            glLightfv(GL_LIGHT0 + item.light, GL_POSITION, item.position);
            continue;
        }
        if (!item.onScreen || !overlaps(item.rect, r)) continue;
        bool blended = item.kind == DRAW_BLENDED_MESH;
        if (blended == depthWrites) {
            depthWrites = !blended;
            glDepthMask(depthWrites ? GL_TRUE : GL_FALSE);
        }
        drawCapturedMesh(item.mesh, blended);
    }
    glDepthMask(GL_TRUE);
}

static bool listRect(const DrawList& list, WindowRect* out) {
    bool any = false;
    for (size_t i = 0; i < list.items.size(); ++i) {
        if (!list.items[i].onScreen) continue;
        *out = any ? unite(*out, list.items[i].rect) : list.items[i].rect;
        any = true;
    }
    return any;
}

// What of the window's back buffer must be resolved for it to show the new
// frame: this frame's rectangles on a buffer that holds the last frame, the
// frames it missed as well on an older one, all of it on an unknown one.
static FrameDamage staleInWindow(const FrameDamage& damage) {
    const FrameSavings& s = frameSavings;
    FrameDamage stale = damage;
    int age = windowBufferAge(renderer);
    if (age < 1 || age > KEPT_DAMAGE_HISTORY + 1) {
        stale.whole = true;
        stale.count = 0;
        return stale;
    }
    for (int k = 0; k + 1 < age; ++k) addAllDamage(&stale, s.history[k]);
    return stale;
}

static void rememberPresented(const FrameDamage& presented) {
    FrameSavings& s = frameSavings;
    for (int k = KEPT_DAMAGE_HISTORY - 1; k > 0; --k) s.history[k] = s.history[k - 1];
    s.history[0] = presented;
    s.lastPresent = SDL_GetTicks();
}

// Puts the samples' rectangles into the window's back buffer and shows them.
static void showOnWindow(const FrameDamage& stale) {
    if (stale.whole) {
        resolveSamples(renderer, 0, 0, renderer->width, renderer->height);
        presentWindow(renderer, nullptr, 0);
    } else {
        for (int i = 0; i < stale.count; ++i)
            resolveSamples(renderer, stale.rects[i].x0, stale.rects[i].y0, stale.rects[i].x1, stale.rects[i].y1);
        presentWindow(renderer, stale.rects, stale.count);
    }
    rememberPresented(stale);
}

static void readPickedColour() {
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    // Window rows count from the bottom in OpenGL; row height - 1 is the top one.
    readWindowPixel(renderer, mouseX, renderer->height - 1 - mouseY, rgb);
    for (int i = 0; i < 3; ++i) pickedColor[i] = rgb[i];
    frameSavings.readX = mouseX;
    frameSavings.readY = mouseY;
}

static bool containsPointer(const FrameDamage& d) {
    WindowRect pixel = {mouseX, renderer->height - 1 - mouseY, mouseX + 1, renderer->height - mouseY};
    if (d.whole) return true;
    for (int i = 0; i < d.count; ++i)
        if (overlaps(d.rects[i], pixel)) return true;
    return false;
}

// Draws the rectangles into the samples: in each, the scene from cleared
// colour and depth; the scene's colour under the pointer is read; then the
// brush over everything, its rectangle's depth cleared first.
static void drawDamage(const FrameDamage& d, bool pointerMoved) {
    FrameSavings& s = frameSavings;
    WindowRect all = wholeWindow();
    int count = d.whole ? 1 : d.count;
    const WindowRect* rects = d.whole ? &all : d.rects;
    drawIntoSamples(renderer);
    glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < count; ++i) {
        const WindowRect& r = rects[i];
        glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawListIn(s.scene, r);
        s.pixelsDrawn += (unsigned long long)area(r);
    }
    glDisable(GL_SCISSOR_TEST);
    if (pointerMoved || containsPointer(d)) readPickedColour();
    WindowRect brush;
    if (!listRect(s.brush, &brush)) return;
    drawIntoSamples(renderer);
    glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < count; ++i) {
        if (!overlaps(rects[i], brush)) continue;
        // The brush is drawn over everything, a dialog nearer than its handle included.
        WindowRect r = {std::max(rects[i].x0, brush.x0), std::max(rects[i].y0, brush.y0),
                        std::min(rects[i].x1, brush.x1), std::min(rects[i].y1, brush.y1)};
        glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        glClear(GL_DEPTH_BUFFER_BIT);
        drawListIn(s.brush, r);
    }
    glDisable(GL_SCISSOR_TEST);
}

// This frame's lists become the screen's; the lists' room is kept, so a
// frame allocates nothing.
static void finishFrameLists() {
    FrameSavings& s = frameSavings;
    s.shownScene.items.swap(s.scene.items);
    s.shownScene.signature = s.scene.signature;
    s.shownBrush.items.swap(s.brush.items);
    s.shownBrush.signature = s.brush.signature;
}

static void traverseLayer(SceneNode* root, DrawList* list) {
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -100.0f);
    beginMeshRecording();
    drawNode(root);
    takeDrawList(list, endMeshRecording());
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

    traverseLayer(sceneRoot, &s.scene);
    traverseLayer(cursorRoot, &s.brush);
    bool pointerMoved = mouseX != s.readX || mouseY != s.readY;
    bool sceneChanged = s.scene.signature != s.shownScene.signature;

    // What changed on the screen: nothing, some rectangles, or all of it.
    FrameDamage damage;
    damage.whole = !s.enabled || s.drawWhole;
    damage.count = 0;
    if (!damage.whole && sceneChanged && !addDifferences(s.shownScene, s.scene, &damage)) damage.whole = true;
    if (!damage.whole && s.brush.signature != s.shownBrush.signature &&
        !addDifferences(s.shownBrush, s.brush, &damage))
        damage.whole = true;
    if (!damage.whole && damageArea(damage) > kWholeShare * (double)area(wholeWindow())) damage.whole = true;
    // Without offscreen samples the scene is drawn in the window's back
    // buffer: it must then hold everything the frame does not draw.
    if (!renderer->sampleFramebuffer && (damage.whole || damage.count > 0)) damage = staleInWindow(damage);

    if (!damage.whole && damage.count == 0) {
        if (pointerMoved) readPickedColour();
        if (sceneChanged || pointerMoved) updatePicker();
        else keepPicker();
        ++s.quietFrames;
        if (SDL_GetTicks() - s.lastPresent >= kRefreshMs) {
            FrameDamage all = {true, 0, {}};
            if (renderer->sampleFramebuffer || renderer->present == PRESENT_COPY_SUB_BUFFER) showOnWindow(all);
            else s.drawWhole = true;  // the back buffer holds nothing known: the next frame draws it all
            ++s.refreshes;
        }
        finishFrameLists();
        return;
    }
    drawDamage(damage, pointerMoved);
    showOnWindow(renderer->sampleFramebuffer ? staleInWindow(damage) : damage);
    updatePicker();
    if (damage.whole) {
        s.drawWhole = false;
        ++s.wholeFrames;
    } else {
        ++s.partialFrames;
    }
    finishFrameLists();
}

void releaseFrameSavings() {
    FrameSavings& s = frameSavings;
    s.drawWhole = true;
    s.shownScene.items.clear();
    s.shownBrush.items.clear();
    s.shownScene.signature = s.shownBrush.signature = 0;
    s.readX = s.readY = -1;
    for (int k = 0; k < KEPT_DAMAGE_HISTORY; ++k) s.history[k] = {true, 0, {}};
}
