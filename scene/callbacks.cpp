// Ready-made callbacks: delayed closing, offsets that swing, slide, ease and
// spin, lasting motion and rotation, a light at the node, and frame callbacks
// that change OpenGL state around a node.
#include "scene/scene.h"

#include "resources/resources.h"

#include <GL/gl.h>
#include <cmath>

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Moves a transform along the axis in iparam1 (0 X, 1 Y, 2 Z; others do nothing).
static void moveAlongAxis(Transform* t, int axis, double amount) {
    if (axis == 0) t->x += amount;
    else if (axis == 1) t->y += amount;
    else if (axis == 2) t->z += amount;
}

// Adds degrees to the rotation about the axis, numbered as in moveAlongAxis; any other axis value
// changes nothing.
static void turnAboutAxis(Transform* t, int axis, double degrees) {
    if (axis == 0) t->ax += degrees;
    else if (axis == 1) t->ay += degrees;
    else if (axis == 2) t->az += degrees;
}

// ---------------------------------------------------------------------------
// Action callbacks
// ---------------------------------------------------------------------------

void closeAfterDelayAction(void*) {
    // Strictly greater: with param1 500, a tick at exactly 500 ms does not close. Nothing finishes
    // the action here, so closeNode is called again on every later tick while it runs.
    if (currentAction->elapsed > currentAction->param1) closeNode(currentNode);
}

void swingOffsetAction(void*) {
    const ActionDesc* a = currentAction;
    // param2 is in radians per second: elapsed 500, param2 2, param3 0 gives param1 × sin(1).
    moveAlongAxis(a->target, a->iparam1, a->param1 * sin(a->elapsed * a->param2 / 1000.0 + a->param3));
}

void slideOffsetAction(void*) {
    const ActionDesc* a = currentAction;
    moveAlongAxis(a->target, a->iparam1, a->elapsed * a->param1 / 1000.0);
}

void easeOffsetAction(void*) {
    const ActionDesc* a = currentAction;
    // A negative param2 eases from 0 toward param1: param2 −1 at 1000 ms gives about 0.63 ×
    // param1.
    moveAlongAxis(a->target, a->iparam1, a->param1 * (1.0 - exp(a->elapsed / 1000.0 * a->param2)));
}

void moveAtSpeedAction(void*) {
    ActionDesc* a = currentAction;
    // Moves the node's own transform, not the runner's offset. Zeroing elapsed makes each call add
    // only the last tick's share: param1 2 over a 50 ms tick moves 0.1.
    moveAlongAxis(&currentNode->transform, a->iparam1, a->elapsed * a->param1 / 1000.0);
    a->elapsed = 0.0;
}

void spinOffsetAction(void*) {
    const ActionDesc* a = currentAction;
    turnAboutAxis(a->target, a->iparam1, a->elapsed * a->param1 / 1000.0 + a->param2);
}

void turnAtSpeedAction(void*) {
    ActionDesc* a = currentAction;
    // param2 is added on every call, so it acts as a fixed extra step per tick.
    turnAboutAxis(&currentNode->transform, a->iparam1, a->elapsed * a->param1 / 1000.0 + a->param2);
    a->elapsed = 0.0;
}

void swingRotationAction(void*) {
    const ActionDesc* a = currentAction;
    turnAboutAxis(a->target, a->iparam1, a->param1 * sin(a->elapsed * a->param2 / 1000.0 + a->param3));
}

void lightAtNodeAction(void*) {
    int light = currentAction->iparam1;
    // Lights 0 and 5 to 7 are ignored here.
    if (light >= 1 && light <= 4) placeLight(light);
}

// ---------------------------------------------------------------------------
// Frame callbacks
// ---------------------------------------------------------------------------

void billboardFrameCallback(int phase, void*) {
    if (phase == PHASE_BEFORE_MESHES) {
        glPushMatrix();
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        // Keeps the translation column and replaces rotation and scale with identity, so the
        // meshes face the viewer unscaled.
        m[0] = m[5] = m[10] = 1.0f;
        m[1] = m[2] = m[4] = m[6] = m[8] = m[9] = 0.0f;
        glLoadMatrixf(m);
    } else if (phase == PHASE_AFTER_MESHES) {
        glPopMatrix();
    }
}

void noDepthFrameCallback(int phase, void*) {
    // Both after phases enable the state again, whatever it was before the node.
    if (phase == PHASE_BEFORE_MESHES || phase == PHASE_BEFORE_CHILD) glDisable(GL_DEPTH_TEST);
    else glEnable(GL_DEPTH_TEST);
}

void unlitFrameCallback(int phase, void*) {
    if (phase == PHASE_BEFORE_MESHES || phase == PHASE_BEFORE_CHILD) glDisable(GL_LIGHTING);
    else glEnable(GL_LIGHTING);
}
