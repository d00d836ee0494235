/*
 * Implements the shared test helpers. There is one renderer for the whole process, created on
 * first use, and reads of single pixels from its back buffer. Other helpers make temporary
 * folders, read and write files, and point HOME and the XDG variables into private folders.
 * Builders turn quads and images into model streams, archives and BMP bytes. writeTestPage
 * combines them: it lays every region of a catalogue page out on a grid, writes each region as a
 * quad model into a page archive, and returns each centre so tests can aim at known points.
 */
#include "support/test_support.h"

#include "shell/shell.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <ftw.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// ---------------------------------------------------------------------------
// Window
// ---------------------------------------------------------------------------

Renderer* testRenderer() {
    // Only the first call creates the renderer; later calls return the same one.
    if (!renderer) renderer = createRenderer();
    return renderer;
}

void readBackPixel(int x, int y, uint8_t rgb[3]) {
    // A pack alignment of 1 keeps the three bytes of a single pixel from being padded.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

std::string makeTempDir(const char* tag) {
    const char* base = getenv("TMPDIR");
    // With TMPDIR unset and the tag "scene", the pattern is "/tmp/tintaria-scene-XXXXXX". mkdtemp
    // rewrites the six Xs in place, so it needs a writable, terminated copy.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tintaria-" + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // Returns an empty string on failure, which removeTree ignores.
    if (!mkdtemp(buffer.data())) return std::string();
    return std::string(buffer.data());
}

void removeTree(const std::string& path) {
    // FTW_DEPTH visits the children before their folder, so each folder is already empty when it
    // is removed. FTW_PHYS walks symbolic links themselves rather than their targets.
    if (!path.empty()) nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    // fwrite's buffer must not be null, even for no bytes.
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked as well, because buffered bytes are only written out there.
    return fclose(f) == 0 && ok;
}

std::vector<uint8_t> readWholeFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

std::vector<std::string> fileNamesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

void isolateUserData(const std::string& folder) {
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    isolateHome(folder + "/home");
}

void isolateHome(const std::string& home) {
    setenv("HOME", home.c_str(), 1);
    // Clearing XDG_CONFIG_HOME keeps a value from the surrounding environment out of the test.
    unsetenv("XDG_CONFIG_HOME");
}

// ---------------------------------------------------------------------------
// Archives and models
// ---------------------------------------------------------------------------

#include "resources/resources.h"

MeshSource quadMesh(float x0, float y0, float x1, float y1, float z, const std::string& texture, bool transparent) {
    // Value-initialised, so every field not set below starts at zero.
    MeshSource m = MeshSource();
    m.textureName = texture;
    m.transparent = transparent;
    for (int i = 0; i < 4; ++i) {
        m.ambient[i] = 1.0f;
        m.diffuse[i] = 1.0f;
        m.specular[i] = 0.0f;
    }
    // Two triangles with six unindexed vertices. Texture t is 1 at y0 and 0 at y1, so t = 0 lies
    // at the top edge.
    const float corners[6][4] = {{x0, y0, 0, 1}, {x1, y0, 1, 1}, {x1, y1, 1, 0},
                                 {x0, y0, 0, 1}, {x1, y1, 1, 0}, {x0, y1, 0, 0}};
    for (const auto& c : corners) {
        m.positions.insert(m.positions.end(), {c[0], c[1], z});
        m.normals.insert(m.normals.end(), {0.0f, 0.0f, 1.0f});
        m.texCoords.insert(m.texCoords.end(), {c[2], c[3]});
    }
    return m;
}

std::vector<uint8_t> modelBytes(const std::vector<MeshSource>& meshes) {
    std::vector<uint8_t> bytes;
    serializeModel(meshes, bytes);
    return bytes;
}

bool writeTestArchive(const std::string& path,
                      const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    PakArchive archive;
    for (const auto& e : entries)
        if (!addEntryFromMemory(&archive, e.first, e.second.data(), e.second.size())) return false;
    bool ok = writeArchiveFile(&archive, path.c_str());
    // The archive is cleared after the write, whether or not the write succeeded.
    clearArchive(&archive);
    return ok;
}

MeshSource uprightQuad(float x0, float z0, float x1, float z1, float y, const std::string& texture) {
    MeshSource m = quadMesh(x0, z0, x1, z1, 0.0f, texture);
    // Each vertex's y moves into z and the fixed depth goes into y, so corner (x0, z0) becomes
    // (x0, y, z0). The normal becomes (0, -1, 0).
    for (size_t i = 0; i < m.positions.size(); i += 3) {
        m.positions[i + 2] = m.positions[i + 1];
        m.positions[i + 1] = y;
        m.normals[i + 1] = -1.0f;
        m.normals[i + 2] = 0.0f;
    }
    return m;
}

// ---------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------

#include <SDL/SDL.h>
#include <cstring>

std::vector<uint8_t> bmpImage(int w, int h, const uint32_t* rgbPixels) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = rgbPixels[y * w + x];
            Uint32 mapped = SDL_MapRGB(s->format, (c >> 16) & 255, (c >> 8) & 255, c & 255);
            // Rows are addressed by pitch because they may be padded; three bytes of the mapped
            // value fill each pixel.
            memcpy((Uint8*)s->pixels + y * s->pitch + x * 3, &mapped, 3);
        }
    // The buffer allows 1024 bytes plus four bytes per pixel, which is room for a header and
    // padded 24-bit rows. A 2 × 2 image gets 1040 bytes.
    std::vector<uint8_t> buffer(1024 + (size_t)w * h * 4);
    SDL_RWops* rw = SDL_RWFromMem(buffer.data(), (int)buffer.size());
    SDL_SaveBMP_RW(s, rw, 0);
    // The buffer is trimmed to the number of bytes the save actually wrote.
    buffer.resize((size_t)SDL_RWtell(rw));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return buffer;
}

std::vector<uint8_t> solidBmp(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    // The colour is packed as 0xRRGGBB, so (255, 128, 0) becomes 0xFF8000.
    std::vector<uint32_t> pixels((size_t)w * h, ((uint32_t)r << 16) | ((uint32_t)g << 8) | b);
    return bmpImage(w, h, pixels.data());
}

// ---------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------

#include "game/game.h"

#include <cmath>

std::vector<TestRegion> writeTestPage(const std::string& path, int pageId, bool detailed) {
    const PageEntry* page = findPage(pageId);
    std::vector<TestRegion> regions;
    // For an unknown page id, no archive is written and the list is empty.
    if (!page) return regions;
    const PageVariant* variant = pageVariant(page, detailed);
    std::vector<PageRegion> all = variantRegions(page, variant);
    // The grid is square: 10 regions give ceil(sqrt 10) = 4 columns, each cell 30 / 4 = 7.5 wide.
    int columns = (int)std::ceil(std::sqrt((double)all.size()));
    float cell = 30.0f / columns;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    for (size_t i = 0; i < all.size(); ++i) {
        float cx = cell * ((float)(i % columns) + 0.5f);
        // Rows are counted down from the top of the canvas. With a cell of 7.5, region 0 is
        // centred at (3.75, 26.25).
        float cy = 30.0f - cell * ((float)(i / columns) + 0.5f);
        // Each square is 0.8 of a cell wide, which leaves a gap of 0.2 of a cell between
        // neighbours.
        float h = cell * 0.4f;
        entries.push_back({all[i].entryName, modelBytes({quadMesh(cx - h, cy - h, cx + h, cy + h, 0.0f, "")})});
        regions.push_back(TestRegion{all[i].entryName, all[i].key, all[i].colourNumber, cx, cy});
    }
    entries.push_back({"list_nums", modelBytes({})});
    entries.push_back({"list_kontur", modelBytes({})});
    // The regions are returned even when the archive could not be written.
    writeTestArchive(path, entries);
    return regions;
}
