// Reading the grown-up gate off the screen and answering it, as a grown-up
// does: its sum's three words, then the value typed on its keypad. The game
// draws each word from its image in the language's archive; the reader lays
// out every word image of that language at each word's place and takes the
// word whose dark ink best matches the screenshot.
#pragma once

#include "support/game_process.h"

#include <map>
#include <string>
#include <vector>

// A word model of a language archive: where its image lies on its node (y: its depth there), and the image.
struct GateWordImage {
    double x0, z0, x1, z1, y;
    int width, height;
    std::vector<uint8_t> rgba;
};

// The words of one language's sums, by the number they write.
struct GateWords {
    std::map<int, GateWordImage> byNumber;
};

// What the gate shows: first × second + third; misses: at how many sampled points the screen differs from the
// best-matching word at its worst place.
struct GateSum {
    int first, second, third;
    int misses;
};

// A point of the gate's panel in dialog coordinates (x right, z up).
struct GatePoint {
    double x, z;
};

// Eye-facing scene depths of the gate's panel (over the settings menu or the about box alike) and of its keys
// and close button, 0.2 in front.
const double kGatePanelDepth = 83.5, kGatePiecesDepth = 83.7;
// The close button, and a point of the gate's teal rim at its left edge, covered only when the gate has grown
// to its full size.
const GatePoint kGateClose = {4.7, 3.2};
const GatePoint kGateRim = {-5.4, 0.0};

// Loads the words of the numbers 2 to 9 and 11 to 19 from a language archive ("langen.pak"); false when the
// archive or a word is missing or unreadable, and failure (when given) then names it.
bool loadGateWords(const std::string& languageArchive, GateWords* words, std::string* failure = nullptr);
// The sum on the screen in that language's words.
GateSum readGateSum(const GateWords& words, const Screenshot& shot);
// Whether each of the sum's words stood clearly at its place: it differs from its image at fewer than one in
// ten of the sampled points.
bool gateSumLegible(const GateSum& sum);
// The sum's value.
int gateSumValue(const GateSum& sum);
// Where to press, in order, to answer that value: its digits on the keypad, then the tick.
std::vector<GatePoint> gateAnswerPresses(int value);
