// A child playing the real game: the real binary with the real interface,
// sounds and dialogs, pictures of the test's own (their regions' centres are
// known), real pointer and key events, screenshots and the recorded sound.
#pragma once

#include "store/store.h"
#include "support/game_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// A returning player on page 1: no help screen at start, no music, the mode given. The caller deletes it.
Settings* playerOnPage1(bool numbersMode);

class PlayHarness : public ::testing::Test {
protected:
    std::string dir;
    std::vector<TestRegion> page1;
    GameProcess game = {};
    int width = 0, height = 0;

    // A folder with the built interface, dialog and sound archives and test pages 1 to 3.
    void SetUp() override;
    void TearDown() override;

    // Replaces the test's page 1 with the built one, its regions read from the build's manifest
    // (label points and the radius of the circle around each that lies inside the region); false when
    // the pictures are not built.
    bool useBuiltPage1(std::vector<double>* radii);
    // Writes the settings a run starts from (none when s is null) and starts the game; an earlier run
    // (ended or not) is killed first, with its X screen.
    void startWith(const Settings* s);
    // The same with this program's own copy of the game on a screen of that size, setup called in the
    // game's process between start-up and the loop (launchGameInProcess).
    void startInProcessWith(const Settings* s, int w, int h, GameSetup setup, void* data);
    // Writes the settings file a run starts from.
    void writeStartingSettings(const Settings& s);
    // Waits until the window shows the picture's sheet at its centre.
    void waitForTheSheet();
    // The settings the game wrote when it ended; the caller deletes them.
    Settings* savedSettings();
    // Clicks the window pixel of a scene point.
    void sceneClick(double sx, double sy, double sz);
    // Waits until what is drawn at a scene point has changed from what was there and stopped moving.
    void waitForChangeAt(double sx, double sy, double sz, const uint8_t before[3]);
    // Escape, then Return once the exit confirmation has opened: the game ends, saving its settings.
    void leaveThroughTheExitConfirmation();
    // The colour now drawn at a scene point.
    void colourAt(double sx, double sy, double sz, uint8_t rgb[3]);
    // The window pixel of a region's centre.
    void regionPoint(const TestRegion& r, int* x, int* y);
    const TestRegion& regionWithKey(int key);
    // Clicks the middle of the tube whose slot stands at (x, y, z), turned as the mode turns tubes.
    void clickTube(double x, double y, double z, bool numbersMode);
    // The window pixel of that middle.
    void tubePoint(double x, double y, double z, bool numbersMode, int* wx, int* wy);
    // The y of the toolbar row in the scene.
    double toolbarRowY();
    // Loudness (root mean square) of the sound recorded since a byte offset.
    double loudnessSince(size_t from);
    // Zero crossings per thousand samples since a byte offset: a chime is high, a boop low.
    double brightnessSince(size_t from);
};
