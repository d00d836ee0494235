/*
 * Runs the game's scene in this process, one frame at a time, with no game loop. SetUp turns a
 * fresh temporary folder into the working folder and fills it with small test archives and pages.
 * It also sets default settings with music and the start-up help off, and creates an empty sound
 * system. Each frame sets the input globals, draws the scene tree and then the cursor tree, and
 * clears the one-frame input again. takePlayed reads which samples the channels hold, and TearDown
 * restores the globals and the earlier working folder.
 */
#include "support/scene_harness.h"

#include "audio/audio.h"
#include "resources/resources.h"
#include "shell/shell.h"
#include "store/store.h"
#include "support/test_support.h"

#include "fixtures/audio/wav_bytes.h"

#include <GL/gl.h>
#include <cstring>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static const char* const kSounds[] = {"button.wav", "scena.wav", "scena_false.wav", "finish.wav", "banka.wav"};

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

void drawSceneFrame(SceneNode* hover, bool click, int key, unsigned ms) {
    // The clock moves forward by ms before drawing, so anything timed sees the time pass in this
    // frame.
    frameTicks += ms;
    picker.hovered = hover;
    leftClicked = click;
    // A key of zero means no key event in this frame.
    keyEventPending = key != 0;
    keyConsumed = false;
    keyEvent.keysym.sym = (SDLKey)key;
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -100.0f);
    // The scene is drawn and its deferred meshes are flushed before the cursor tree, so the cursor
    // is drawn over the scene from the same camera.
    drawNode(sceneRoot);
    flushDeferredMeshes();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -100.0f);
    drawNode(cursorRoot);
    // A click or key lasts for exactly one frame, and the picker's candidates are rebuilt in each
    // frame.
    leftClicked = false;
    keyEventPending = false;
    picker.candidates.clear();
}

// ---------------------------------------------------------------------------
// Harness
// ---------------------------------------------------------------------------

void SceneHarness::SetUp() {
    testRenderer();
    dir = makeTempDir("scene");
    // getcwd with a null buffer allocates the string; TearDown frees it after changing back.
    previousDir = getcwd(nullptr, 0);
    // The archives below are written under relative names, so they land in the test's folder.
    ASSERT_EQ(0, chdir(dir.c_str()));
    // A finished page is kept in the pictures folder below HOME: the test's own.
    isolateHome(dir + "/home");
    MeshSource unit = quadMesh(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f, "");
    ASSERT_TRUE(writeTestArchive("interface.pak", {{"tubik_no_num", modelBytes({unit})},
                                                   {"lenta", modelBytes({unit})},
                                                   {"knopka_back", modelBytes({unit})},
                                                   {"buble1", modelBytes({unit})}}));
    std::vector<std::pair<std::string, std::vector<uint8_t>>> sounds;
    // Each sound gets its own length of 200 samples times its place in the list: "button.wav" has
    // 200 samples and "finish.wav" has 800.
    for (size_t i = 0; i < sizeof kSounds / sizeof kSounds[0]; ++i)
        sounds.push_back({kSounds[i], wav16(2, 22050, std::vector<int16_t>(200 * (i + 1), 1000))});
    sounds.push_back({"music.wav", wav16(2, 22050, std::vector<int16_t>(2000, 1000))});
    ASSERT_TRUE(writeTestArchive("sound.pak", sounds));
    // The music archive holds the same entry that was pushed last into sounds.
    ASSERT_TRUE(writeTestArchive("music.pak", {sounds.back()}));
    for (const char* name : {"langall.pak", "langen.pak", "langde.pak", "langes.pak", "langru.pak", "langfr.pak"})
        ASSERT_TRUE(writeTestArchive(name, {}));
    // Each page id is written in both variants, so id 7 gives "page07.pak" and the detailed
    // "hpage07.pak".
    for (int id : {1, 7, 15}) {
        char name[32];
        snprintf(name, sizeof name, "page%02d.pak", id);
        writeTestPage(name, id, false);
        snprintf(name, sizeof name, "hpage%02d.pak", id);
        writeTestPage(name, id, true);
    }
    settings = defaultSettings();
    settings->musicOn = false;
    settings->showHelpAtStart = false;
    soundSystem = new SoundSystem();
    // The channels start empty, so takePlayed reports only sounds started during the test.
    memset(soundChannels, 0, sizeof soundChannels);
    frameTicks = 10000;
}

void SceneHarness::TearDown() {
    destroyScene();
    delete settings;
    settings = nullptr;
    soundSystem->disabled = true;
    shutdownSound();
    picker.hovered = nullptr;
    picker.candidates.clear();
    dialogOpen = innerDialogOpen = false;
    // The test returns to the earlier folder before its own folder is removed.
    EXPECT_EQ(0, chdir(previousDir));
    free(previousDir);
    removeTree(dir);
}

void SceneHarness::frame(SceneNode* hover, bool click, int key, unsigned ms) { drawSceneFrame(hover, click, key, ms); }

void SceneHarness::frames(int count) {
    for (int i = 0; i < count; ++i) frame();
}

void SceneHarness::click(SceneNode* node) {
    frame(node, true);
    frame();
}

// A channel's sample is named by comparing its data pointer with each cached sample. A sound
// playing on two channels is therefore listed twice. All channels are emptied afterwards, so the
// next call sees only newer sounds.
std::vector<std::string> SceneHarness::takePlayed() {
    std::vector<std::string> played;
    for (SoundChannel& channel : soundChannels) {
        if (!channel.data) continue;
        for (size_t i = 0; i < soundSystem->cacheSamples.size(); ++i)
            if (soundSystem->cacheSamples[i].data == channel.data) played.push_back(soundSystem->cacheNames[i]);
    }
    memset(soundChannels, 0, sizeof soundChannels);
    return played;
}
