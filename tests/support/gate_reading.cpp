#include "support/gate_reading.h"

#include "resources/resources.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The sum's three words, 0.1 in front of the gate's panel.
static const double kWordX[3] = {-3.55, -0.25, 3.05}, kWordZ = 1.075;
static const double kWordsDepth = kGatePanelDepth + 0.1;
// The keypad: the keys 1 to 5 and 6 to 9 and 0 in two rows, the back key left of them, the tick right.
static const double kKeyX[5] = {-2.8, -1.4, 0.0, 1.4, 2.8}, kKeyZ[2] = {-1.55, -2.95};
static const GatePoint kTick = {4.35, -2.25};
// The grid sampled over the room of a word.
static const int kColumns = 96, kRows = 24;

// Dark letters: the words' ink, not the slate's paper.
static bool isInk(int r, int g, int b) { return r + g + b < 3 * 110; }

static bool loadWordImage(const PakArchive& archive, const std::string& key, GateWordImage* image) {
    int32_t size = 0;
    const uint8_t* bytes = findEntry(&archive, key.c_str(), &size);
    std::vector<MeshRecord> records;
    if (!bytes || !parseModelStream(bytes, (size_t)size, &records) || records.size() != 1) return false;
    const MeshRecord& r = records[0];
    image->x0 = image->z0 = 1e9;
    image->x1 = image->z1 = -1e9;
    for (int32_t v = 0; v < 3 * r.triangleCount; ++v) {
        float x, y, z;
        memcpy(&x, r.positions + 12 * v, 4);
        memcpy(&y, r.positions + 12 * v + 4, 4);
        memcpy(&z, r.positions + 12 * v + 8, 4);
        image->x0 = std::min(image->x0, (double)x);
        image->x1 = std::max(image->x1, (double)x);
        image->z0 = std::min(image->z0, (double)z);
        image->z1 = std::max(image->z1, (double)z);
        image->y = y;
    }
    const uint8_t* png = findEntry(&archive, r.textureName, &size);
    SDL_Surface* surface = png ? decodeImageEntry(png, size) : nullptr;
    if (!surface) return false;
    image->width = surface->w;
    image->height = surface->h;
    image->rgba.resize((size_t)surface->w * surface->h * 4);
    for (int y = 0; y < surface->h; ++y)
        memcpy(&image->rgba[(size_t)y * surface->w * 4], (uint8_t*)surface->pixels + (size_t)y * surface->pitch,
               (size_t)surface->w * 4);
    SDL_FreeSurface(surface);
    return true;
}

// Whether the image puts ink at a point of its node's plane (the image's top row at z1).
static bool inkOf(const GateWordImage& image, double x, double z) {
    if (x < image.x0 || x >= image.x1 || z <= image.z0 || z > image.z1) return false;
    int px = (int)((x - image.x0) / (image.x1 - image.x0) * image.width);
    int py = (int)((image.z1 - z) / (image.z1 - image.z0) * image.height);
    const uint8_t* p = &image.rgba[((size_t)py * image.width + px) * 4];
    return p[3] > 128 && isInk(p[0], p[1], p[2]);
}

// The numbers a word of the sum can be: the first and third from 2 to 9, the second from 11 to 19.
static std::vector<int> numbersAt(int place) {
    std::vector<int> numbers;
    for (int n = place == 1 ? 11 : 2; n <= (place == 1 ? 19 : 9); ++n) numbers.push_back(n);
    return numbers;
}

// A point of the sample grid over an area (x0, z0, x1, z1).
static void samplePoint(const double area[4], int i, int j, double* x, double* z) {
    *x = area[0] + (i + 0.5) / kColumns * (area[2] - area[0]);
    *z = area[1] + (j + 0.5) / kRows * (area[3] - area[1]);
}

// The number whose word, laid out at the word's place, best matches the screen's ink over the room the
// longest of its words takes; misses: at how many sampled points they differ.
static int readWord(const GateWords& words, const Screenshot& shot, int place, int* misses) {
    const std::vector<int> numbers = numbersAt(place);
    double area[4] = {1e9, 1e9, -1e9, -1e9};
    for (int n : numbers) {
        const GateWordImage& w = words.byNumber.at(n);
        area[0] = std::min(area[0], w.x0);
        area[1] = std::min(area[1], w.z0);
        area[2] = std::max(area[2], w.x1);
        area[3] = std::max(area[3], w.z1);
    }
    const double depth = kWordsDepth - words.byNumber.at(numbers[0]).y;
    std::vector<bool> seen((size_t)kColumns * kRows);
    double x, z;
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            samplePoint(area, i, j, &x, &z);
            int wx, wy;
            sceneToWindow(kWordX[place] + x, kWordZ + z, depth, shot.width, shot.height, &wx, &wy);
            uint8_t rgb[3];
            pixelAt(shot, wx, wy, rgb);
            seen[(size_t)j * kColumns + i] = isInk(rgb[0], rgb[1], rgb[2]);
        }
    int best = -1, bestMisses = kColumns * kRows + 1;
    for (int n : numbers) {
        int wrong = 0;
        for (int j = 0; j < kRows; ++j)
            for (int i = 0; i < kColumns; ++i) {
                samplePoint(area, i, j, &x, &z);
                wrong += inkOf(words.byNumber.at(n), x, z) != seen[(size_t)j * kColumns + i];
            }
        if (wrong < bestMisses) {
            bestMisses = wrong;
            best = n;
        }
    }
    *misses = bestMisses;
    return best;
}

// ---------------------------------------------------------------------------
// Public operations
// ---------------------------------------------------------------------------

bool loadGateWords(const std::string& languageArchive, GateWords* words, std::string* failure) {
    PakArchive archive;
    if (!loadArchiveFile(&archive, languageArchive.c_str())) {
        if (failure) *failure = "cannot read " + languageArchive;
        return false;
    }
    bool all = true;
    for (int place = 0; place < 3 && all; ++place)
        for (int n : numbersAt(place)) {
            std::string key = "gate_number" + std::to_string(n);
            if (words->byNumber.count(n) || loadWordImage(archive, key, &words->byNumber[n])) continue;
            if (failure) *failure = languageArchive + " lacks a readable " + key;
            all = false;
            break;
        }
    clearArchive(&archive);
    return all;
}

GateSum readGateSum(const GateWords& words, const Screenshot& shot) {
    int misses[3];
    GateSum sum = {};
    sum.first = readWord(words, shot, 0, &misses[0]);
    sum.second = readWord(words, shot, 1, &misses[1]);
    sum.third = readWord(words, shot, 2, &misses[2]);
    sum.misses = std::max(misses[0], std::max(misses[1], misses[2]));
    return sum;
}

bool gateSumLegible(const GateSum& sum) { return sum.misses < kColumns * kRows / 10; }

int gateSumValue(const GateSum& sum) { return sum.first * sum.second + sum.third; }

std::vector<GatePoint> gateAnswerPresses(int value) {
    std::vector<GatePoint> presses;
    for (char c : std::to_string(value)) {
        int d = c - '0';
        int key = d == 0 ? 9 : d - 1;  // 1 to 5, then 6 to 9 and 0
        presses.push_back(GatePoint{kKeyX[key % 5], kKeyZ[key / 5]});
    }
    presses.push_back(kTick);
    return presses;
}
