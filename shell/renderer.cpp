// The window, the fixed OpenGL state every drawing relies on, the perspective
// geometry that places interface elements against the edges, and the
// offscreen multisampled buffer the scene is drawn into where the driver has
// one: the window itself then holds finished pixels only, so presenting a
// frame costs no averaging of samples.
#include "shell/shell.h"

#include "platform/platform.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static const float kFieldOfView = 45.0f;
static const float kNearPlane = 0.1f;
static const float kFarPlane = 250.0f;
static const int kSamples = 4;

// Framebuffer-object entry points, looked up at run time: OpenGL 1.x headers
// and libraries do not have them.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer;
};

static FramebufferCalls fb;

// out = a × b for column-order 4 × 4 matrices.
static void multiplyMatrices(const float a[16], const float b[16], float out[16]) {
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
            out[col * 4 + row] = sum;
        }
}

// Inverse by cofactors; false when the determinant is 0.
static bool invertMatrix(const float m[16], float inv[16]) {
    float t[16];
    t[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    t[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    t[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    t[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    t[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    t[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    t[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    t[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    t[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    t[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    t[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    t[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    t[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    t[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    t[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    t[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    float det = m[0] * t[0] + m[1] * t[4] + m[2] * t[8] + m[3] * t[12];
    if (det == 0.0f) return false;
    for (int i = 0; i < 16; ++i) inv[i] = t[i] / det;
    return true;
}

static void fail(const char* format) {
    fprintf(stderr, format, SDL_GetError());
    exit(1);
}

static void setGlAttributes(int multisample) {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisample ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisample ? 4 : 0);
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, multisample ? 1 : 0);
}

#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
// Under the leak checker the OpenGL driver stays loaded to the end: SDL_Quit
// would unload it, and blocks that only the driver's data pointed to would be
// reported as leaks at an address no suppression can name.
static int keepGraphicsDriverLoaded(struct dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name && strstr(info->dlpi_name, "_dri.so"))
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
#endif

static void setFixedGlState() {
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glAlphaFunc(GL_GREATER, 0.9f);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_NORMALIZE);
    // Meshes take their colour through the material from the first frame on,
    // also a transparent mesh drawn before any opaque one.
    glEnable(GL_COLOR_MATERIAL);
    const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
    if (extensions && strstr(extensions, "GL_EXT_separate_specular_color"))
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    // Meshes draw from client arrays for the whole run; only the selection
    // pass switches the normal and texture-coordinate arrays off.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

static bool lookUpFramebufferCalls() {
    const char* version = (const char*)glGetString(GL_VERSION);
    const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
    bool offered = (version && version[0] >= '3' && version[0] <= '9') ||
                   (extensions && strstr(extensions, "GL_ARB_framebuffer_object"));
    if (!offered) return false;
    fb.genFramebuffers = (PFNGLGENFRAMEBUFFERSPROC)SDL_GL_GetProcAddress("glGenFramebuffers");
    fb.deleteFramebuffers = (PFNGLDELETEFRAMEBUFFERSPROC)SDL_GL_GetProcAddress("glDeleteFramebuffers");
    fb.bindFramebuffer = (PFNGLBINDFRAMEBUFFERPROC)SDL_GL_GetProcAddress("glBindFramebuffer");
    fb.framebufferRenderbuffer =
        (PFNGLFRAMEBUFFERRENDERBUFFERPROC)SDL_GL_GetProcAddress("glFramebufferRenderbuffer");
    fb.checkFramebufferStatus = (PFNGLCHECKFRAMEBUFFERSTATUSPROC)SDL_GL_GetProcAddress("glCheckFramebufferStatus");
    fb.genRenderbuffers = (PFNGLGENRENDERBUFFERSPROC)SDL_GL_GetProcAddress("glGenRenderbuffers");
    fb.deleteRenderbuffers = (PFNGLDELETERENDERBUFFERSPROC)SDL_GL_GetProcAddress("glDeleteRenderbuffers");
    fb.bindRenderbuffer = (PFNGLBINDRENDERBUFFERPROC)SDL_GL_GetProcAddress("glBindRenderbuffer");
    fb.renderbufferStorageMultisample =
        (PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC)SDL_GL_GetProcAddress("glRenderbufferStorageMultisample");
    fb.blitFramebuffer = (PFNGLBLITFRAMEBUFFERPROC)SDL_GL_GetProcAddress("glBlitFramebuffer");
    return fb.genFramebuffers && fb.deleteFramebuffers && fb.bindFramebuffer && fb.framebufferRenderbuffer &&
           fb.checkFramebufferStatus && fb.genRenderbuffers && fb.deleteRenderbuffers && fb.bindRenderbuffer &&
           fb.renderbufferStorageMultisample && fb.blitFramebuffer;
}

static void releaseSampleBuffers(Renderer* r) {
    if (r->sampleFramebuffer) fb.deleteFramebuffers(1, &r->sampleFramebuffer);
    if (r->sampleColour) fb.deleteRenderbuffers(1, &r->sampleColour);
    if (r->sampleDepth) fb.deleteRenderbuffers(1, &r->sampleDepth);
    r->sampleFramebuffer = r->sampleColour = r->sampleDepth = 0;
}

// The offscreen multisampled colour and depth buffers of the window's size;
// false (and none) where the driver cannot make them.
static bool createSampleBuffers(Renderer* r) {
    if (!lookUpFramebufferCalls()) return false;
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    if (most < kSamples) return false;
    fb.genRenderbuffers(1, &r->sampleColour);
    fb.bindRenderbuffer(GL_RENDERBUFFER, r->sampleColour);
    fb.renderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, GL_RGBA8, r->width, r->height);
    fb.genRenderbuffers(1, &r->sampleDepth);
    fb.bindRenderbuffer(GL_RENDERBUFFER, r->sampleDepth);
    fb.renderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, GL_DEPTH_COMPONENT24, r->width, r->height);
    fb.bindRenderbuffer(GL_RENDERBUFFER, 0);
    fb.genFramebuffers(1, &r->sampleFramebuffer);
    fb.bindFramebuffer(GL_FRAMEBUFFER, r->sampleFramebuffer);
    fb.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, r->sampleColour);
    fb.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, r->sampleDepth);
    bool complete = fb.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    fb.bindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete || glGetError() != GL_NO_ERROR) {
        releaseSampleBuffers(r);
        return false;
    }
    return true;
}

static void releaseSimulatedBuffers(Renderer* r) {
    for (int i = 0; i < MOST_SIMULATED_BUFFERS; ++i) {
        if (r->simulatedFramebuffers[i]) fb.deleteFramebuffers(1, &r->simulatedFramebuffers[i]);
        if (r->simulatedColours[i]) fb.deleteRenderbuffers(1, &r->simulatedColours[i]);
        r->simulatedFramebuffers[i] = r->simulatedColours[i] = 0;
        r->simulatedShown[i] = 0;
    }
    r->simulatedBuffers = 0;
    r->simulatedNext = 0;
}

// Fills the stand-in that is now the back buffer with a colour no frame has,
// as a driver that keeps nothing of it would leave it.
static void spoilSimulatedBuffer(const Renderer* r) {
    fb.bindFramebuffer(GL_FRAMEBUFFER, r->simulatedFramebuffers[r->simulatedNext]);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
    fb.bindFramebuffer(GL_FRAMEBUFFER, 0);
}

// How frames reach this window: a swap where the driver says how old the back
// buffer then is, else copied rectangles where it can copy them, else a swap
// of the whole frame.
static WindowPresent choosePresent() {
    if (platformHasBufferAge()) return PRESENT_BUFFER_AGE;
    if (platformHasCopySubBuffer()) return PRESENT_COPY_SUB_BUFFER;
    return PRESENT_SWAP;
}

static unsigned windowFramebuffer(const Renderer* r) {
    return r->simulatedBuffers ? r->simulatedFramebuffers[r->simulatedNext] : 0;
}

// ---------------------------------------------------------------------------
// Renderer
// ---------------------------------------------------------------------------

Renderer* createRenderer() {
    platformPrepareVideo();
    if (SDL_Init(SDL_INIT_VIDEO) < 0) fail("Video initialization failed: %s\n");

    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    Renderer* r = new Renderer();
    r->width = info->current_w;
    r->height = info->current_h;

    Uint32 flags = SDL_OPENGL | SDL_FULLSCREEN | SDL_HWSURFACE | SDL_ASYNCBLIT;
    if (info->blit_hw) flags |= SDL_HWACCEL;

    // First a window of finished pixels with the scene's samples offscreen;
    // a driver without offscreen multisampling gets a multisampled window.
#if defined(__SANITIZE_ADDRESS__)
    // Under the leak checker, a process that opened a window twice (or drew
    // offscreen) with llvmpipe often crashes the checker's thread-stopping
    // tracer at exit ("Tracer caught signal 11"): the sanitized build opens
    // the multisampled window at once.
    bool windowOpen = false;
#else
    setGlAttributes(0);
    bool windowOpen = SDL_SetVideoMode(r->width, r->height, 32, flags) != nullptr;
#endif
    if (windowOpen && createSampleBuffers(r)) {
        glEnable(GL_MULTISAMPLE);
    } else {
        setGlAttributes(1);
        if (SDL_SetVideoMode(r->width, r->height, 32, flags)) {
            glEnable(GL_MULTISAMPLE);
        } else {
            setGlAttributes(0);
            if (!SDL_SetVideoMode(r->width, r->height, 32, flags)) fail("Video mode set failed: %s\n");
        }
    }

    setFixedGlState();
    r->present = choosePresent();
#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
    dl_iterate_phdr(keepGraphicsDriverLoaded, nullptr);
#endif

    if (r->height == 0) r->height = 1;
    float aspect = (float)r->width / (float)r->height;
    glViewport(0, 0, r->width, r->height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    setPerspective(kFieldOfView, aspect, kNearPlane, kFarPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    float modelView[16], projection[16];
    int viewport[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (!unProject(0.0f, 0.0f, -1.0f, modelView, projection, viewport, r->nearCorner)) {
        r->nearCorner[0] = r->nearCorner[1] = 0.0f;
        r->nearCorner[2] = -1.0f;
    }

    // The system cursor is replaced by an invisible one rather than hidden:
    // SDL's compatibility layer turns a hidden cursor in a full-screen window
    // into relative mouse mode, where touch screens, tablets, remote desktops
    // and synthetic pointer events no longer report where the pointer is.
    static Uint8 noPixels[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    r->blankCursor = SDL_CreateCursor(noPixels, noPixels, 8, 8, 0, 0);
    if (r->blankCursor)
        SDL_SetCursor(r->blankCursor);
    else
        SDL_ShowCursor(SDL_DISABLE);
    return r;
}

void shutdownRenderer(Renderer* r) {
    releaseFrameSavings();
    releaseSimulatedBuffers(r);
    releaseSampleBuffers(r);
    if (r->blankCursor) SDL_FreeCursor(r->blankCursor);
    r->blankCursor = nullptr;
    SDL_Quit();
}

bool swapBuffers(Renderer*) {
    SDL_GL_SwapBuffers();
    return true;
}

void drawIntoSamples(const Renderer* r) {
    if (r->sampleFramebuffer) fb.bindFramebuffer(GL_FRAMEBUFFER, r->sampleFramebuffer);
}

void drawIntoWindow(const Renderer* r) {
    if (r->sampleFramebuffer || r->simulatedBuffers) fb.bindFramebuffer(GL_FRAMEBUFFER, windowFramebuffer(r));
}

void resolveSamples(const Renderer* r, int x0, int y0, int x1, int y1) {
    if (!r->sampleFramebuffer) return;
    fb.bindFramebuffer(GL_READ_FRAMEBUFFER, r->sampleFramebuffer);
    fb.bindFramebuffer(GL_DRAW_FRAMEBUFFER, windowFramebuffer(r));
    fb.blitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    fb.bindFramebuffer(GL_FRAMEBUFFER, windowFramebuffer(r));
}

void readWindowPixel(const Renderer* r, int x, int y, float rgb[3]) {
    resolveSamples(r, x, y, x + 1, y + 1);
    drawIntoWindow(r);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_FLOAT, rgb);
}

int windowBufferAge(const Renderer* r) {
    if (r->simulatedBuffers) {
        int shown = r->simulatedShown[r->simulatedNext];
        return r->simulatedBuffers == 1 || shown == 0 ? 0 : r->presents - shown + 1;
    }
    switch (r->present) {
    case PRESENT_COPY_SUB_BUFFER: return 1;  // never swapped: it holds what was drawn into it
    case PRESENT_BUFFER_AGE: return platformBufferAge();
    case PRESENT_SWAP: break;
    }
    return 0;
}

void presentWindow(Renderer* r, const WindowRect* rects, int count) {
    ++r->presents;
    if (r->simulatedBuffers) {
        int shownNow = r->simulatedNext;
        fb.bindFramebuffer(GL_READ_FRAMEBUFFER, r->simulatedFramebuffers[shownNow]);
        fb.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        fb.blitFramebuffer(0, 0, r->width, r->height, 0, 0, r->width, r->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        fb.bindFramebuffer(GL_FRAMEBUFFER, 0);
        SDL_GL_SwapBuffers();
        r->simulatedShown[shownNow] = r->presents;
        r->simulatedNext = (shownNow + 1) % r->simulatedBuffers;
        if (r->simulatedBuffers == 1) spoilSimulatedBuffer(r);
        return;
    }
    if (r->present != PRESENT_COPY_SUB_BUFFER) {
        SDL_GL_SwapBuffers();
        return;
    }
    if (!rects) {
        platformCopySubBuffer(0, 0, r->width, r->height);
        return;
    }
    for (int i = 0; i < count; ++i)
        platformCopySubBuffer(rects[i].x0, rects[i].y0, rects[i].x1 - rects[i].x0, rects[i].y1 - rects[i].y0);
}

bool simulateWindowBuffers(Renderer* r, int count) {
    releaseSimulatedBuffers(r);
    if (count <= 0) return true;
    // Stand-ins hold finished pixels only: the scene needs its own samples.
    if (count > MOST_SIMULATED_BUFFERS || !r->sampleFramebuffer) return false;
    for (int i = 0; i < count; ++i) {
        fb.genRenderbuffers(1, &r->simulatedColours[i]);
        fb.bindRenderbuffer(GL_RENDERBUFFER, r->simulatedColours[i]);
        fb.renderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, r->width, r->height);
        fb.genFramebuffers(1, &r->simulatedFramebuffers[i]);
        fb.bindFramebuffer(GL_FRAMEBUFFER, r->simulatedFramebuffers[i]);
        fb.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, r->simulatedColours[i]);
    }
    fb.bindRenderbuffer(GL_RENDERBUFFER, 0);
    fb.bindFramebuffer(GL_FRAMEBUFFER, 0);
    r->simulatedBuffers = count;
    if (count == 1) spoilSimulatedBuffer(r);
    releaseFrameSavings();  // nothing of the screen is in the stand-ins yet
    return glGetError() == GL_NO_ERROR;
}

float viewHalfWidth(const Renderer* r, float d) { return r->nearCorner[0] * d / r->nearCorner[2]; }

float viewHalfHeight(const Renderer* r, float d) { return r->nearCorner[1] * d / r->nearCorner[2]; }

bool perspectiveMatrix(float fovy, float aspect, float zNear, float zFar, float m[16]) {
    float half = fovy / 2.0f * (float)M_PI / 180.0f;
    float dz = zFar - zNear;
    float s = sinf(half);
    if (dz == 0.0f || s == 0.0f || aspect == 0.0f) return false;
    float cot = cosf(half) / s;
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    m[0] = cot / aspect;
    m[5] = cot;
    m[10] = -(zFar + zNear) / dz;
    m[11] = -1.0f;
    m[14] = -2.0f * zNear * zFar / dz;
    m[15] = 0.0f;
    return true;
}

void setPerspective(float fovy, float aspect, float zNear, float zFar) {
    float m[16];
    if (perspectiveMatrix(fovy, aspect, zNear, zFar, m)) glMultMatrixf(m);
}

bool unProject(float winX, float winY, float winZ, const float modelView[16], const float projection[16],
               const int viewport[4], float out[3]) {
    float product[16], inverse[16];
    multiplyMatrices(projection, modelView, product);
    if (!invertMatrix(product, inverse)) return false;
    float in[4] = {(winX - (float)viewport[0]) / (float)viewport[2] * 2.0f - 1.0f,
                   (winY - (float)viewport[1]) / (float)viewport[3] * 2.0f - 1.0f, winZ * 2.0f - 1.0f, 1.0f};
    float res[4];
    for (int row = 0; row < 4; ++row)
        res[row] = inverse[row] * in[0] + inverse[4 + row] * in[1] + inverse[8 + row] * in[2] + inverse[12 + row] * in[3];
    if (res[3] == 0.0f) return false;
    out[0] = res[0] / res[3];
    out[1] = res[1] / res[3];
    out[2] = res[2] / res[3];
    return true;
}
