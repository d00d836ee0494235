#include "support/gate_reading.h"

#include "resources/resources.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static const double kDigitDepth = 0.05;  // a digit's image lies this far in front of its node
static const int kColumns = 48, kRows = 32;

// Dark letters: the digits' navy, not their white rim, the paper or a button's face.
static bool isInk(int r, int g, int b) { return r + g + b < 3 * 110; }

static bool loadDigitImage(const PakArchive& archive, const std::string& key, GateDigitImage* image) {
    int32_t size = 0;
    const uint8_t* bytes = findEntry(&archive, key.c_str(), &size);
    std::vector<MeshRecord> records;
    if (!bytes || !parseModelStream(bytes, (size_t)size, &records) || records.size() != 1) return false;
    const MeshRecord& r = records[0];
    image->x0 = image->z0 = 1e9;
    image->x1 = image->z1 = -1e9;
    for (int32_t v = 0; v < 3 * r.triangleCount; ++v) {
        float x, z;
        memcpy(&x, r.positions + 12 * v, 4);
        memcpy(&z, r.positions + 12 * v + 8, 4);
        image->x0 = std::min(image->x0, (double)x);
        image->x1 = std::max(image->x1, (double)x);
        image->z0 = std::min(image->z0, (double)z);
        image->z1 = std::max(image->z1, (double)z);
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
static bool inkOf(const GateDigitImage& image, double x, double z) {
    if (x < image.x0 || x >= image.x1 || z <= image.z0 || z > image.z1) return false;
    int px = (int)((x - image.x0) / (image.x1 - image.x0) * image.width);
    int py = (int)((image.z1 - z) / (image.z1 - image.z0) * image.height);
    const uint8_t* p = &image.rgba[((size_t)py * image.width + px) * 4];
    return p[3] > 128 && isInk(p[0], p[1], p[2]);
}

// The digit images of a number as the game loads them: one digit alone, or tens and ones side by side.
static std::vector<std::string> digitKeysOf(int value) {
    if (value < 10) return {"gate_digit" + std::to_string(value)};
    return {"gate_digit" + std::to_string(value / 10) + "_tens", "gate_digit" + std::to_string(value % 10) + "_ones"};
}

// A point of the sample grid over the place of a number.
static void samplePoint(const GateDigits& digits, int i, int j, double* x, double* z) {
    *x = digits.area[0] + (i + 0.5) / kColumns * (digits.area[2] - digits.area[0]);
    *z = digits.area[1] + (j + 0.5) / kRows * (digits.area[3] - digits.area[1]);
}

// ---------------------------------------------------------------------------
// Public operations
// ---------------------------------------------------------------------------

bool loadGateDigits(const std::string& sharedArchive, GateDigits* digits) {
    PakArchive shared;
    if (!loadArchiveFile(&shared, sharedArchive.c_str())) return false;
    bool all = true;
    for (int value = 0; value < 100 && all; ++value)
        for (const std::string& key : digitKeysOf(value))
            if (!digits->images.count(key)) all = all && loadDigitImage(shared, key, &digits->images[key]);
    clearArchive(&shared);
    for (const auto& digit : digits->images) {
        digits->area[0] = std::min(digits->area[0], digit.second.x0);
        digits->area[1] = std::min(digits->area[1], digit.second.z0);
        digits->area[2] = std::max(digits->area[2], digit.second.x1);
        digits->area[3] = std::max(digits->area[3], digit.second.z1);
    }
    return all;
}

int readGateNumber(const GateDigits& digits, const Screenshot& shot, double cx, double cz, double depth,
                   int* misses) {
    std::vector<bool> seen((size_t)kColumns * kRows);
    double x, z;
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            samplePoint(digits, i, j, &x, &z);
            int wx, wy;
            sceneToWindow(cx + x, cz + z, depth + kDigitDepth, shot.width, shot.height, &wx, &wy);
            uint8_t rgb[3];
            pixelAt(shot, wx, wy, rgb);
            seen[(size_t)j * kColumns + i] = isInk(rgb[0], rgb[1], rgb[2]);
        }
    int best = -1, bestMisses = kColumns * kRows + 1;
    for (int value = 0; value < 100; ++value) {
        std::vector<const GateDigitImage*> images;
        for (const std::string& key : digitKeysOf(value)) images.push_back(&digits.images.at(key));
        int wrong = 0;
        for (int j = 0; j < kRows; ++j)
            for (int i = 0; i < kColumns; ++i) {
                samplePoint(digits, i, j, &x, &z);
                bool ink = false;
                for (const GateDigitImage* image : images) ink = ink || inkOf(*image, x, z);
                wrong += ink != seen[(size_t)j * kColumns + i];
            }
        if (wrong < bestMisses) {
            bestMisses = wrong;
            best = value;
        }
    }
    if (misses) *misses = bestMisses;
    return best;
}

GateSum readGateSum(const GateDigits& digits, const Screenshot& shot, double panelDepth) {
    GateSum sum = {};
    sum.first = readGateNumber(digits, shot, kGateFirst[0], kGateFirst[1], panelDepth + 0.1);
    sum.second = readGateNumber(digits, shot, kGateSecond[0], kGateSecond[1], panelDepth + 0.1);
    for (int i = 0; i < 3; ++i) sum.answers[i] = readGateNumber(digits, shot, kGateAnswerX[i], kGateAnswerZ, panelDepth + 0.2);
    return sum;
}

int rightGateAnswer(const GateSum& sum) {
    int right = -1, rights = 0;
    for (int i = 0; i < 3; ++i)
        if (sum.answers[i] == sum.first + sum.second) {
            right = i;
            ++rights;
        }
    return rights == 1 ? right : -1;
}
