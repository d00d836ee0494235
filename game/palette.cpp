// The paint tubes at the left of the picture (the page's colours, or the
// eighteen free colours) and the brush cursor that shows the chosen colour.
#include "game/game.h"

#include "audio/audio.h"
#include "resources/resources.h"
#include "shell/shell.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

double brushColour[3] = {0.0, 0.0, 0.0};
bool noColourChosen = true;
// 0-based index of the last clicked tube (its number minus 1). numbersModeClick paints only when
// this equals the region's number, and the colour button passes it to the colour dialog.
int selectedTube = 0;
// 1-based number of the tube to shake, 0 for none. A wrong click in numbers mode stores the
// region's number + 1. That tube's tubeBehaviour clears it on its next unhovered tick and
// activates group 2 (tubeHint).
int hintTube = 0;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// One column of tubes in colour-by-number mode, top to bottom: eight or nine stand where the
// interface was drawn for them; fewer (a family page's) stand as far apart as nine do, centred
// on the middle of the column of nine (numberTubeY).
static const double kNumberTubeX = -9.857, kNumberTubeZ = 77.0;
// Nine places spaced about 1.353 apart.
static const double kNumberTubeY9[9] = {5.282, 3.929, 2.576, 1.224, -0.129, -1.482, -2.835, -4.188, -5.541};
// Eight places spaced 1.387 apart.
static const double kNumberTubeY8[8] = {4.956, 3.569, 2.182, 0.795, -0.592, -1.979, -3.366, -4.753};
// (5.282 + -5.541) / 2 = -0.1295.
static const double kNumberTubeMiddle = (kNumberTubeY9[0] + kNumberTubeY9[8]) / 2;
// (5.282 - -5.541) / 8 = 1.352875, the gap between neighbours in the column of nine.
static const double kNumberTubeStep = (kNumberTubeY9[0] - kNumberTubeY9[8]) / 8;

// Two columns of free-mode tubes: position and colour (0-255, divided by 256).
struct FreeTube {
    // Where the tube's slot stands.
    double x, y, z;
    // Whole 0-255 values; paletteBuilder divides by 256.0, so 255 becomes 0.99609375, not 1.0.
    int r, g, b;
};
// Even indices make the column at x = -11.54 and odd ones the column at x = -9.983, each odd tube
// 0.149 higher than the even one before it.
static const FreeTube kFreeTubes[FREE_TUBE_COUNT] = {
    {-11.54, 5.426, 75, 255, 255, 255},  {-9.983, 5.575, 75, 255, 255, 0},
    {-11.54, 4.0, 75, 255, 204, 51},     {-9.983, 4.149, 75, 255, 153, 0},
    {-11.54, 2.575, 75, 255, 0, 0},      {-9.983, 2.724, 75, 255, 102, 102},
    {-11.54, 1.149, 75, 255, 204, 204},  {-9.983, 1.298, 75, 204, 0, 204},
    {-11.54, -0.277, 75, 153, 51, 204},  {-9.983, -0.128, 75, 0, 0, 255},
    {-11.54, -1.703, 75, 102, 0, 153},   {-9.983, -1.554, 75, 0, 204, 255},
    {-11.54, -3.128, 75, 0, 204, 153},   {-9.983, -2.979, 75, 102, 153, 102},
    {-11.54, -4.554, 75, 204, 204, 0},   {-9.983, -4.405, 75, 153, 204, 0},
    {-11.54, -5.98, 75, 102, 102, 0},    {-9.983, -5.831, 75, 51, 51, 51},
};

// Euler angles in degrees used by buildTube's setRotation; tubeMiddle repeats the same angles, so
// a change here moves both together.
static const double kNumberTubeTurn[3] = {-26.553, 70.428, 52.833};
static const double kFreeTubeTurn[3] = {39.716, 35.708, 89.14};

// Scale a hovered tube grows to; tubeChosen pulses around this same 1.2 and ends on it.
static const double kHoverScale = 1.2;
// Each tick the hover scale moves by elapsed / 300, so a 15 ms tick gives a step of 0.05.
static const double kHoverMsPerUnit = 300.0;

// The brush's tip follows the mouse on the plane 17 units in front of the eye.
static const float kBrushEyeDepth = -17.0f;
static const double kBrushZ = 83.0;

// The y of tube index (0-based) in a column of count tubes, count 2 to 9.
static double numberTubeY(int count, int index) {
    // Any count other than 8 or 9 uses the even spacing below. For example, count 5, index 0 gives
    // -0.1295 + (2 - 0) * 1.352875 = 2.576, and index 4 gives -2.835, so five tubes sit on the
    // middle five places of the nine. The index must lie in 0..count-1, which numberTubePlace
    // checks.
    if (count == 9) return kNumberTubeY9[index];
    if (count == 8) return kNumberTubeY8[index];
    return kNumberTubeMiddle + ((count - 1) / 2.0 - index) * kNumberTubeStep;
}

// Adds one callback action to the node's actions, with userData handed to the callback. buildTube
// calls this right after each addGroup, so each action belongs to the group it follows.
static void startEndless(SceneNode* node, ActionCallbackFn callback, void* userData) {
    ActionDesc action = ActionDesc();
    initAction(&action, 1, true, 0);
    setActionCallback(&action, callback, userData);
    addAction(&node->actions, action);
}

// Each slot keeps its tube in step with the palette. iparam1 is the tube's 0-based index; iparam2
// = 1 marks that no tube has been built yet.
static void createTubeSlot(SceneNode* parent, int index, double x, double y, double z) {
    SceneNode* slot = createNode();
    setPosition(slot, x, y, z);
    // The slot's quarter turn about x, which tubeMiddle applies last as turnPoint(p, 0, -90).
    setRotation(slot, -90, 0, 0);
    addGroup(&slot->actions);
    ActionDesc action = ActionDesc();
    initAction(&action, 1, true, 0);
    // Because iparam2 starts at 1, the first tick always builds a tube, even if the palette colour
    // equals the zero params.
    setActionParams(&action, tubeSlotBehaviour, index, 1, 0.0, 0.0, 0.0);
    addAction(&slot->actions, action);
    activateGroup(&slot->actions, 0);
    addChild(parent, slot);
}

// Builds the tube in three action groups. Group 0 holds tubeBehaviour and tubeAppear and starts
// active. Group 1 holds tubeChosen and group 2 holds tubeHint; tubeBehaviour activates each one.
// The colour is stored in param1..3 and becomes brushColour on a click.
static SceneNode* buildTube(SceneNode* slot, int index, const double colour[3]) {
    SceneNode* tube = createNode();
    SceneNode* ribbon = createNode();
    ribbon->scaleChildren = true;
    loadModel(ribbon, "interface.pak", "lenta");
    setColor(ribbon, colour[0], colour[1], colour[2]);
    addChild(tube, ribbon);
    if (settings->numbersMode) {
        SceneNode* label = createNode();
        char key[32];
        // Labels are 1-based: index 0 loads "tubik1".
        snprintf(key, sizeof key, "tubik%d", index + 1);
        loadModel(label, "interface.pak", key);
        addChild(ribbon, label);
    }
    const double* turn = settings->numbersMode ? kNumberTubeTurn : kFreeTubeTurn;
    setRotation(tube, turn[0], turn[1], turn[2]);
    addFrameCallback(tube, pickableFrameCallback, nullptr);
    loadModel(tube, "interface.pak", "tubik_no_num");

    addGroup(&tube->actions);
    ActionDesc behaviour = ActionDesc();
    initAction(&behaviour, 1, true, 0);
    // The tube's number is 1-based (index + 1), so hintTube 0 can mean no tube.
    setActionParams(&behaviour, tubeBehaviour, index + 1, colour[0], colour[1], colour[2]);
    // tubeBehaviour receives the ribbon through this userData and scales it with the tube.
    behaviour.userData = ribbon;
    addAction(&tube->actions, behaviour);
    // Grows the fresh tube from scale 0 beside tubeBehaviour in group 0.
    startEndless(tube, tubeAppear, ribbon);
    activateGroup(&tube->actions, 0);
    // Group 1: the pulse after a click.
    addGroup(&tube->actions);
    startEndless(tube, tubeChosen, ribbon);
    // Group 2: the shake after a wrong click.
    addGroup(&tube->actions);
    startEndless(tube, tubeHint, ribbon);
    addChild(slot, tube);
    return tube;
}

// Uses currentNode as the tube, so it is only valid inside the tube's own actions.
static void setTubeScale(SceneNode* ribbon, double sx, double sy, double sz) {
    setScale(currentNode, sx, sy, sz);
    setScale(ribbon, sx, sy, sz);
}

// Like setTubeScale, this changes the tube (currentNode) and its ribbon by the same d on every
// axis.
static void growTube(SceneNode* ribbon, double d) {
    scaleBy(currentNode, d, d, d);
    scaleBy(ribbon, d, d, d);
}

// ---------------------------------------------------------------------------
// Palette and tubes
// ---------------------------------------------------------------------------

void paletteBuilder(void*) {
    SceneNode* holder = currentNode;
    if (settings->numbersMode) {
        double place[3];
        // Stops at the first false: after count tubes, or at once if pageColourCount is outside
        // the allowed range, which leaves no tubes.
        for (int i = 0; numberTubePlace(pageColourCount, i, place); ++i)
            createTubeSlot(holder, i, place[0], place[1], place[2]);
        return;
    }
    for (int i = 0; i < FREE_TUBE_COUNT; ++i) {
        const FreeTube& t = kFreeTubes[i];
        // Each free tube's default colour is registered with the settings before its slot exists,
        // so the slot's first paletteColour lookup can find it.
        setDefaultColour(*settings, i, t.r / 256.0, t.g / 256.0, t.b / 256.0);
        createTubeSlot(holder, i, t.x, t.y, t.z);
    }
}

bool numberTubePlace(int count, int index, double place[3]) {
    // Rejects counts outside FAMILY_PAGE_FEWEST_COLOURS..MAX_PAGE_COLOURS and indices outside
    // 0..count-1; this is the guard numberTubeY relies on.
    if (count < FAMILY_PAGE_FEWEST_COLOURS || count > MAX_PAGE_COLOURS || index < 0 || index >= count) return false;
    place[0] = kNumberTubeX;
    place[1] = numberTubeY(count, index);
    place[2] = kNumberTubeZ;
    return true;
}

// Runs every tick. It compares the palette colour for this slot with the colour the current tube
// was built with. On a change it closes the old tube and builds a new one, which replays the
// appear animation with the new colour.
void tubeSlotBehaviour(void*) {
    ActionDesc* action = currentAction;
    double colour[3];
    paletteColour(*settings, action->iparam1, colour);
    bool built = action->iparam2 == 0;
    // iparam2 == 0 means a tube exists; if it exists and the colour is unchanged, there is nothing
    // to do.
    if (built && colour[0] == action->param1 && colour[1] == action->param2 && colour[2] == action->param3) return;
    if (built)
        closeNode(static_cast<SceneNode*>(action->userData));
    else
        action->iparam2 = 0;
    action->param1 = colour[0];
    action->param2 = colour[1];
    action->param3 = colour[2];
    SceneNode* slot = currentNode;
    // Stored so the next colour change can close this tube.
    action->userData = buildTube(slot, action->iparam1, colour);
}

void tubeBehaviour(void* ribbonNode) {
    SceneNode* ribbon = static_cast<SceneNode*>(ribbonNode);
    ActionDesc* action = currentAction;
    SceneNode* tube = currentNode;
    int number = action->iparam1;
    // Called on every tick of every tube, hovered or not.
    tryCelebrationBurst();

    if (!isHoveredInGame()) {
        // Unhovered: shrinks back toward 1 and clamps there, so the scale never falls below 1.
        if (tube->transform.sx > 1.0) {
            growTube(ribbon, -action->elapsed / kHoverMsPerUnit);
            if (tube->transform.sx <= 1.0) setTubeScale(ribbon, 1, 1, 1);
        }
        action->elapsed = 0.0;
        // The wrong click that set hintTube was on a region, so this tube is unhovered and the
        // shake normally starts on its very next tick.
        if (number == hintTube) {
            hintTube = 0;
            activateGroup(&tube->actions, 2);
        }
        return;
    }
    // Hovered: grows toward kHoverScale and clamps at 1.2.
    if (tube->transform.sx < kHoverScale) {
        growTube(ribbon, action->elapsed / kHoverMsPerUnit);
        if (tube->transform.sx >= kHoverScale) setTubeScale(ribbon, kHoverScale, kHoverScale, kHoverScale);
    }
    if (leftClicked) {
        playSound("banka.wav", false);
        spawnClickBubbles();
        noColourChosen = false;
        // number is 1-based, while selectedTube is 0-based.
        selectedTube = number - 1;
        // The colour the tube was built with; tubeSlotBehaviour rebuilds the tube whenever the
        // palette colour changes, so it stays current.
        brushColour[0] = action->param1;
        brushColour[1] = action->param2;
        brushColour[2] = action->param3;
        action->elapsed = 0.0;
        // Starts the squash pulse of group 1.
        activateGroup(&tube->actions, 1);
    } else {
        action->elapsed = 0.0;
    }
}

// Quarter sine wave over 700 ms: at t = 350, s = sin(π/4) ≈ 0.707; after 700 ms it sets scale 1
// and ends.
void tubeAppear(void* ribbonNode) {
    SceneNode* ribbon = static_cast<SceneNode*>(ribbonNode);
    double t = currentAction->elapsed;
    if (t <= 700.0) {
        double s = sin(t * 1.57079632679489 / 700.0);
        setTubeScale(ribbon, s, s, s);
    } else {
        setTubeScale(ribbon, 1, 1, 1);
        finishAction(currentAction);
    }
}

// One full sine wave over 300 ms around 1.2: at t = 75, s = 1 gives 1.17, 1.17, 1.24. It ends at
// 1.2, the hover scale.
void tubeChosen(void* ribbonNode) {
    SceneNode* ribbon = static_cast<SceneNode*>(ribbonNode);
    double t = currentAction->elapsed;
    if (t <= 300.0) {
        double s = sin(t * 6.28318530717956 / 300.0);
        setTubeScale(ribbon, 1.2 - 0.03 * s, 1.2 - 0.03 * s, 1.2 + 0.04 * s);
    } else {
        setTubeScale(ribbon, 1.2, 1.2, 1.2);
        finishAction(currentAction);
    }
}

// At t = 100 the scale is 0.93, at t = 300 it is 1.07; after 400 ms it returns to 1.
void tubeHint(void* ribbonNode) {
    SceneNode* ribbon = static_cast<SceneNode*>(ribbonNode);
    double t = currentAction->elapsed;
    if (t <= 400.0) {
        double s = 1.0 - 0.07 * sin(t * 6.28318530717956 / 400.0);
        setTubeScale(ribbon, s, s, s);
    } else {
        setTubeScale(ribbon, 1, 1, 1);
        finishAction(currentAction);
    }
}

// ---------------------------------------------------------------------------
// Brush
// ---------------------------------------------------------------------------

void buildBrush(void*) {
    // The handle follows the mouse; the bristles, as the handle's child, move with it and carry
    // the colour.
    SceneNode* handle = createNode();
    setRotation(handle, -125, 0, 180);
    loadModel(handle, "interface.pak", "kist_ruchka");
    addGroup(&handle->actions);
    startEndless(handle, brushFollow, nullptr);
    activateGroup(&handle->actions, 0);
    addChild(currentNode, handle);

    SceneNode* bristles = createNode();
    loadModel(bristles, "interface.pak", "kist_vors_color");
    addGroup(&bristles->actions);
    startEndless(bristles, brushTint, nullptr);
    activateGroup(&bristles->actions, 0);
    addChild(handle, bristles);
}

void brushFollow(void*) {
    // The mouse becomes -1..1 across the window.
    double fx = ((double)mouseX / renderer->width - 0.5) * 2.0;
    double fy = ((double)mouseY / renderer->height - 0.5) * 2.0;
    // x is negated, so mouseX = 0 gives fx = -1 and x = +half width; y is not, so mouseY = 0
    // places the brush at -half height.
    setPosition(currentNode, -viewHalfWidth(renderer, kBrushEyeDepth) * fx,
                viewHalfHeight(renderer, kBrushEyeDepth) * fy, kBrushZ);
}

void brushTint(void*) {
    setColor(currentNode, brushColour[0], brushColour[1], brushColour[2]);
    // Slightly narrower bristles while no colour has been chosen.
    double s = noColourChosen ? 0.92 : 1.0;
    setScale(currentNode, s, s, 1.0);
}

// ---------------------------------------------------------------------------
// Tube geometry
// ---------------------------------------------------------------------------

// Rotates p about one axis by degrees, as glRotate does.
static void turnPoint(double p[3], int axis, double degrees) {
    double a = degrees * M_PI / 180.0, c = cos(a), s = sin(a);
    // Axis 0 turns y and z, axis 1 turns z and x, and axis 2 turns x and y, each by the right-hand
    // rule.
    int i = (axis + 1) % 3, j = (axis + 2) % 3;
    double u = p[i], v = p[j];
    p[i] = c * u - s * v;
    p[j] = s * u + c * v;
}

// Estimates the tube model's centre as the mean of its triangle corners, turned as buildTube and
// the slot turn it, plus the slot's position. Returns false if the archive cannot be loaded or no
// vertex is found.
bool tubeMiddle(const char* interfaceArchivePath, double x, double y, double z, bool numbersMode, double out[3]) {
    PakArchive archive;
    if (!loadArchiveFile(&archive, interfaceArchivePath)) return false;
    int32_t size = 0;
    const uint8_t* bytes = findEntry(&archive, "tubik_no_num", &size);
    std::vector<MeshRecord> records;
    double sum[3] = {0, 0, 0};
    long count = 0;
    // Each triangle holds 3 corners of 3 floats, so k walks 9 floats per triangle in corner steps
    // of 3; for example, 2 triangles give 18 floats and 6 corners counted. Shared corners count
    // once per triangle.
    if (bytes && parseModelStream(bytes, (size_t)size, &records))
        for (const MeshRecord& r : records)
            for (int32_t k = 0; k < 9 * r.triangleCount; k += 3, ++count)
                for (int c = 0; c < 3; ++c) {
                    float f;
                    // memcpy reads each float whatever the alignment of the bytes.
                    memcpy(&f, r.positions + 4 * (k + c), sizeof f);
                    sum[c] += f;
                }
    // bytes points into the archive, so it is cleared only after summing.
    clearArchive(&archive);
    // No vertices: the entry is missing, parsing failed, or there are no triangles.
    if (count == 0) return false;
    double p[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
    const double* turn = numbersMode ? kNumberTubeTurn : kFreeTubeTurn;
    // The node applies X, then Y, then Z: a point meets them in reverse, then the slot's turn.
    turnPoint(p, 2, turn[2]);
    turnPoint(p, 1, turn[1]);
    turnPoint(p, 0, turn[0]);
    // The slot's -90 about x comes last because the slot is the tube's parent.
    turnPoint(p, 0, -90.0);
    out[0] = x + p[0];
    out[1] = y + p[1];
    out[2] = z + p[2];
    return true;
}
