// How the window's back buffer reaches the screen on X: what the GLX
// implementation of the current context promises about the back buffer after
// a swap (its age), and whether a rectangle of it can be copied to the window
// without a swap. Only what the driver states is used; nothing is guessed.
#include "platform/platform.h"

#include <GL/glx.h>
#include <cstring>

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

#ifndef GLX_BACK_BUFFER_AGE_EXT
#define GLX_BACK_BUFFER_AGE_EXT 0x20F4
#endif

typedef void (*CopySubBufferCall)(Display* display, GLXDrawable drawable, int x, int y, int width, int height);

static bool offersGlxExtension(const char* name) {
    Display* display = glXGetCurrentDisplay();
    if (!display) return false;
    const char* all = glXQueryExtensionsString(display, DefaultScreen(display));
    if (!all) return false;
    size_t length = strlen(name);
    for (const char* p = strstr(all, name); p; p = strstr(p + 1, name))
        if ((p == all || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
    return false;
}

static CopySubBufferCall copySubBufferCall() {
    static CopySubBufferCall call = nullptr;
    static bool looked = false;
    if (!looked) {
        looked = true;
        if (offersGlxExtension("GLX_MESA_copy_sub_buffer"))
            call = (CopySubBufferCall)glXGetProcAddressARB((const GLubyte*)"glXCopySubBufferMESA");
    }
    return call;
}

// ---------------------------------------------------------------------------
// Window presenting
// ---------------------------------------------------------------------------

bool platformHasBufferAge() { return offersGlxExtension("GLX_EXT_buffer_age"); }

int platformBufferAge() {
    Display* display = glXGetCurrentDisplay();
    GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !drawable) return 0;
    unsigned int age = 0;
    glXQueryDrawable(display, drawable, GLX_BACK_BUFFER_AGE_EXT, &age);
    return age > 1000u ? 0 : (int)age;
}

bool platformHasCopySubBuffer() { return copySubBufferCall() != nullptr; }

void platformCopySubBuffer(int x, int y, int width, int height) {
    CopySubBufferCall call = copySubBufferCall();
    Display* display = glXGetCurrentDisplay();
    GLXDrawable drawable = glXGetCurrentDrawable();
    if (call && display && drawable && width > 0 && height > 0) call(display, drawable, x, y, width, height);
}
