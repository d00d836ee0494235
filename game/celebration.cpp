// Bubbles: a puff from a clicked tube, and the twelve bursts that celebrate a
// finished picture, each from a tube and in its colour.
#include "game/game.h"

#include "shell/shell.h"

#include <cstdio>
#include <cstdlib>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

std::vector<int> burstTubeNumbers;
// Counts down from kBursts as tryCelebrationBurst releases bursts; at zero no further burst is
// released.
int burstsLeft = 0;
// The 1-based tube number whose tick may release the next burst, compared against the tube
// action's iparam1.
int nextBurstTube = 0;
// Set by startCelebration and by each burst's trigger node, and cleared when a burst is released,
// so only one burst is waiting at a time.
bool burstPending = false;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

enum { kBursts = 12, kBurstBubbles = 50, kClickBubbles = 20, kBubbleImages = 5 };

// Bursts hang 23 units in front of the eye, in front of the picture.
static const double kBurstDepth = -77.0;

// Result lies in 0 to n-1; n must be positive.
static int randomBelow(int n) { return rand() % n; }

// Each bubble takes one of kBubbleImages models at random, is tinted with the given colour and
// keeps facing the eye through the billboard callback.
static SceneNode* newBubble(const double colour[3]) {
    SceneNode* bubble = createNode();
    char key[32];
    snprintf(key, sizeof key, "buble%d", randomBelow(kBubbleImages) + 1);
    loadModel(bubble, "interface.pak", key);
    setColor(bubble, colour[0], colour[1], colour[2]);
    addFrameCallback(bubble, billboardFrameCallback, nullptr);
    return bubble;
}

// The callback reads axis and p1 to p3 back through currentAction; callers add a group first and
// activate it after adding every action.
static void addEndless(SceneNode* node, ActionCallbackFn callback, int32_t axis, double p1, double p2, double p3) {
    ActionDesc action = ActionDesc();
    initAction(&action, 1, true, 0);
    setActionParams(&action, callback, axis, p1, p2, p3);
    addAction(&node->actions, action);
}

// Spaces the bursts: 200 ms after a burst, the next tube may release one, and the trigger closes
// itself.
static void burstTrigger(void*) {
    if (currentAction->elapsed > 200.0) {
        burstPending = true;
        closeNode(currentNode);
    }
}

// Grows linearly to scale 0.3 over its life (param1, 700 to 1299 ms) and fades over the last 40%.
// For life 1000 at t 800: alpha 1-(800-600)/400 = 0.5, scale 0.24.
static void burstBubble(void*) {
    double life = currentAction->param1;
    double t = currentAction->elapsed;
    if (t > 0.6 * life) setAlpha(currentNode, 1.0 - (t - 0.6 * life) / (0.4 * life));
    if (life > t) {
        double s = t / life * 0.3;
        setScale(currentNode, s, s, s);
    } else {
        closeNode(currentNode);
    }
}

static void clickBubbleShrink(void*) {
    // Shrinks from 0.39 at t 0 to 0.09 at 700 ms.
    double s = (1.3 - currentAction->elapsed / 700.0) * 0.3;
    setScale(currentNode, s, s, s);
}

// ---------------------------------------------------------------------------
// Celebration
// ---------------------------------------------------------------------------

void startCelebration(int n) {
    nextBurstTube = n;
    burstTubeNumbers.clear();
    // The tubes take turns, however few the page has; without a page's tubes the bursts wait for tube 1.
    int tubes = pageColourCount > 0 ? pageColourCount : 1;
    // Cycles 1..tubes over twelve slots; with 8 colours, tubes 1 to 8 then 1 to 4.
    for (int i = 0; i < kBursts; ++i) burstTubeNumbers.push_back(i % tubes + 1);
    burstsLeft = kBursts;
    burstPending = true;
}

void tryCelebrationBurst() {
    // Runs only in the tick of the tube whose number is nextBurstTube, and only while a page
    // holder exists.
    if (!burstPending || currentAction->iparam1 != nextBurstTube || burstsLeft == 0 || !pageHolder) return;
    const double colour[3] = {currentAction->param1, currentAction->param2, currentAction->param3};
    burstPending = false;
    --burstsLeft;
    // The next tube is drawn at random from the remaining numbers and removed, so each slot is
    // used at most once.
    if (!burstTubeNumbers.empty()) {
        int pick = randomBelow((int)burstTubeNumbers.size());
        nextBurstTube = burstTubeNumbers[pick];
        burstTubeNumbers.erase(burstTubeNumbers.begin() + pick);
    }

    SceneNode* trigger = createNode();
    addGroup(&trigger->actions);
    addEndless(trigger, burstTrigger, 0, 0, 0, 0);
    activateGroup(&trigger->actions, 0);
    addChild(pageHolder, trigger);

    for (int i = 0; i < kBurstBubbles; ++i) {
        SceneNode* bubble = newBubble(colour);
        // x runs from -5.0 to 10.4 and z from -6.35 to 7.05, in steps of 0.2.
        double x = randomBelow(78) / 5.0 - 5.0;
        double z = randomBelow(68) / 5.0 - 6.35;
        setPosition(bubble, x, kBurstDepth, z);
        addGroup(&bubble->actions);
        addEndless(bubble, burstBubble, 0, 700.0 + randomBelow(600), 0, 0);
        activateGroup(&bubble->actions, 0);
        addChild(pageHolder, bubble);
    }
}

void spawnClickBubbles() {
    SceneNode* tube = currentNode;
    const double colour[3] = {currentAction->param1, currentAction->param2, currentAction->param3};
    for (int i = 0; i < kClickBubbles; ++i) {
        SceneNode* bubble = newBubble(colour);
        setPosition(bubble, 0.0, 0.0, 3.1);
        addGroup(&bubble->actions);
        addEndless(bubble, clickBubbleShrink, 0, 0, 0, 0);
        for (int axis = 0; axis < 3; ++axis) {
            // Integer division: amplitude is 0 or 1, frequency 0 to 4.
            double amplitude = randomBelow(20) / 10;
            double frequency = randomBelow(50) / 10;
            addEndless(bubble, swingOffsetAction, axis, amplitude, frequency, 0.0);
        }
        addEndless(bubble, closeAfterDelayAction, 0, 700.0, 0, 0);
        addEndless(bubble, slideOffsetAction, 0, -(2 - randomBelow(40) / 10), 0, 0);
        addEndless(bubble, slideOffsetAction, 1, -(2 - randomBelow(40) / 10), 0, 0);
        addEndless(bubble, slideOffsetAction, 2, (randomBelow(60) / 10 + 2) * 1.4, 0, 0);
        activateGroup(&bubble->actions, 0);
        // The bubbles are children of the clicked tube, so the puff starts from the tube's own
        // place, 3.1 along z.
        addChild(tube, bubble);
    }
}
