// Reading the grown-up gate off the screen, as a grown-up does: its sum and
// its three answers. The game draws every number from the digit images of
// "langall.pak"; the reader lays those images out as the game lays them for
// each number from 0 to 99 and takes the number whose dark ink best matches
// the screenshot.
#pragma once

#include "support/game_process.h"

#include <map>
#include <string>
#include <vector>

// A digit model of "langall.pak": where its image lies on its node, and the image.
struct GateDigitImage {
    double x0, z0, x1, z1;
    int width, height;
    std::vector<uint8_t> rgba;
};

// Every digit image, and the area all of them cover (x0, z0, x1, z1): where a number lies around its place.
struct GateDigits {
    std::map<std::string, GateDigitImage> images;
    double area[4] = {1e9, 1e9, -1e9, -1e9};
};

// What the gate shows.
struct GateSum {
    int first, second;
    int answers[3];
};

// Dialog coordinates of the gate's pieces on its panel (x right, z up), and the eye-facing scene depth of the
// gate's panel over the settings menu.
const double kGateAnswerX[3] = {-2.45, 0.0, 2.45}, kGateAnswerZ = -1.75;
const double kGateFirst[2] = {-1.9, 0.1}, kGateSecond[2] = {0.32, 0.1};
const double kGatePanelDepth = 83.5;

// Loads the digit images from a "langall.pak"; false when one is missing or unreadable.
bool loadGateDigits(const std::string& sharedArchive, GateDigits* digits);
// The number drawn centred at a point of the plane at that depth (its image 0.05 in front), the one whose
// digits best match the screen's ink; misses (when given) says at how many of the sampled points they differ.
int readGateNumber(const GateDigits& digits, const Screenshot& shot, double cx, double cz, double depth,
                   int* misses = nullptr);
// The sum and answers of the gate on the screen, its panel at panelDepth (numbers 0.1 and buttons 0.2 in front).
GateSum readGateSum(const GateDigits& digits, const Screenshot& shot, double panelDepth);
// The index of the one right answer; -1 when not exactly one answer is the sum.
int rightGateAnswer(const GateSum& sum);
