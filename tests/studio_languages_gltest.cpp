// The dialog archives built by the real content builder, read with the game's
// own archive and model code and drawn with its renderer as the dialogs place
// their pieces: every key the dialogs load, one key set for all languages,
// panels that fit a 4:3 screen, transparent flat meshes, a veil over the whole
// view, the questions readable in every language, texts that do not fit and
// faulty PO files failing the build, texts imported from the "key = text"
// form building the same images, and the same bytes from the same sources.
//
// With TINTARIA_DIALOG_SHOTS set to a folder, the drawing tests also save a
// PNG screenshot of every dialog in every language there, for people to look
// at; TINTARIA_DIALOG_INTERFACE, a folder with "interface.pak", puts the real
// background and toolbar behind them and the palette into the colour dialog.
#include "resources/resources.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "support/test_support.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// A piece of a dialog as the game places it: image key, from which archive, where on its parent.
struct Piece {
    // Whether the image comes from the current language's archive (true) or from "langall.pak"
    // (false). A position of exactly (0, 0, 0) makes panelWith load the model into the panel node
    // itself rather than into a child node.
    const char* key;
    bool localised;
    double x, y, z;
};

// The extent of a model's vertices in the x/z plane of its node.
struct Extent {
    // Each pair is a lowest and a highest coordinate. y0 and y1 give the spread along the node's y
    // axis, which is the depth axis once the layer is turned by -90.
    double x0, z0, x1, z1, y0, y1;
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

const char* const kLanguageArchives[5] = {"langen.pak", "langde.pak", "langes.pak", "langru.pak", "langfr.pak"};
// Index-aligned with kLanguageArchives: the language index used by every test picks both the
// archive and the code used in messages and shot names.
const char* const kLanguageCodes[5] = {"en", "de", "es", "ru", "fr"};

// Keys that every dialog loads from the shared archive "langall.pak". The first test checks that
// each one is present there.
const char* const kSharedKeys[] = {
    "menu_alpha", "checked", "unchecked", "dialog_background", "menu_dialog", "help_dialog", "about",
    "button_close", "button_facebook", "button_twitter", "help_select", "help_mode1", "help_mode2", "help_mode3",
    "setup_lang_en", "setup_lang_de", "setup_lang_es", "setup_lang_ru", "setup_lang_fr", "setup_lang_cursor",
    "colors_dialog", "gate_dialog", "gate_key", "gate_back", "gate_ok", "gate_digit0", "gate_digit9",
    "family_bar_left", "family_bar_middle", "family_bar_right"};
// Keys that must exist in each of the five language archives. "button_close" is in both lists,
// because the About dialog takes its close button from the language archive.
const char* const kLocalisedKeys[] = {"menu_exit", "menu_clear", "menu_clearall", "setup", "help", "help_bg",
                                      "button_ok", "button_cancel", "setup_button_about", "setup_button_clearall",
                                      "button_close", "text_void", "gate", "gate_number2", "gate_number19",
                                      "gate_wait", "family_making", "family_failed", "family_button_ok"};

// Panels stand at (0, -81.5, 0) under the game layer (inner dialogs one unit nearer, the grown-up gate two);
// pieces relative to them.
const double kPanelY = -81.5, kInnerPanelY = -82.5, kGatePanelY = -83.5;

// Each dialog's first entry is its panel model. The other entries are placed relative to it, and
// an entry at the origin becomes the panel's content image.
const Piece kConfirmPieces[] = {{"dialog_background", false, 0, 0, 0},
                                {"button_ok", true, -1.323, -0.2, -1.633},
                                {"button_cancel", true, 1.696, -0.2, -1.633}};
// Fifteen pieces, as passed to panelWith. The five flags come last, so on the panel node they are
// children 8 to 12: the four checkboxes, close, two buttons and one link are children 0 to 7, and
// "setup" is loaded into the panel itself.
const Piece kMenuPieces[] = {{"menu_dialog", false, 0, 0, 0},
                             {"setup", true, 0, 0, 0},
                             {"unchecked", false, -3.202, -0.2, 0.924},
                             {"unchecked", false, -3.202, -0.2, 0.292},
                             {"unchecked", false, -3.202, -0.2, 2.272},
                             {"unchecked", false, -3.202, -0.2, 1.589},
                             {"button_close", false, 3.374, -0.2, 2.256},
                             {"setup_button_about", true, 2.246, -0.2, -0.73},
                             {"setup_button_clearall", true, 2.246, -0.2, 0.659},
                             {"button_facebook", false, -1.324, -0.2, -0.73},
                             {"setup_lang_en", false, -2.401, -0.2, -2.582},
                             {"setup_lang_de", false, -1.17, -0.2, -2.582},
                             {"setup_lang_es", false, 0.061, -0.2, -2.582},
                             {"setup_lang_ru", false, 1.292, -0.2, -2.582},
                             {"setup_lang_fr", false, 2.523, -0.2, -2.582}};
// The help panel: its frame, the localised title image loaded into the panel itself, a selection
// marker, three mode pictures, and one checkbox.
const Piece kHelpPieces[] = {{"help_dialog", false, 0, 0, 0},       {"help", true, 0, 0, 0},
                             {"help_select", false, -4.57, -0.1, -0.052}, {"help_mode1", false, -4.536, -0.2, -0.028},
                             {"help_mode2", false, 0.095, -0.2, -0.028},  {"help_mode3", false, 4.77, -0.2, -0.028},
                             {"unchecked", false, -4.644, -0.2, -2.319}};
// The About panel, drawn over the settings menu as an inner dialog. Only its close button comes
// from the language archive.
const Piece kAboutPieces[] = {{"dialog_background", false, 0, 0, 0},
                              {"about", false, 0, 0, 0},
                              {"button_close", true, 0.255, -0.2, -2.305},
                              {"button_facebook", false, -2.0, -0.2, -0.25},
                              {"button_twitter", false, 2.45, -0.2, -0.25}};
// The colour dialog's frame, its localised "text_void" content, and a close button. With an
// interface folder, palette models are added on top.
const Piece kColourPieces[] = {{"colors_dialog", false, 0, 0, 0},
                               {"text_void", true, 0, 0, 0},
                               {"button_close", false, 4.296, -0.2, 2.994}};
// The gate asking "seven × thirteen + four" with 95 typed.
const Piece kGatePieces[] = {{"gate_dialog", false, 0, 0, 0},
                             {"gate", true, 0, 0, 0},
                             {"gate_number7", true, -3.55, -0.1, 1.075},
                             {"gate_number13", true, -0.25, -0.1, 1.075},
                             {"gate_number4", true, 3.05, -0.1, 1.075},
                             {"gate_digit9", false, -0.66, -0.1, -0.15},
                             {"gate_digit5", false, 0.0, -0.1, -0.15},
                             {"gate_key", false, -2.8, -0.2, -1.55},
                             {"gate_digit1", false, -2.8, -0.2, -1.55},
                             {"gate_key", false, -1.4, -0.2, -1.55},
                             {"gate_digit2", false, -1.4, -0.2, -1.55},
                             {"gate_key", false, 0.0, -0.2, -1.55},
                             {"gate_digit3", false, 0.0, -0.2, -1.55},
                             {"gate_key", false, 1.4, -0.2, -1.55},
                             {"gate_digit4", false, 1.4, -0.2, -1.55},
                             {"gate_key", false, 2.8, -0.2, -1.55},
                             {"gate_digit5", false, 2.8, -0.2, -1.55},
                             {"gate_key", false, -2.8, -0.2, -2.95},
                             {"gate_digit6", false, -2.8, -0.2, -2.95},
                             {"gate_key", false, -1.4, -0.2, -2.95},
                             {"gate_digit7", false, -1.4, -0.2, -2.95},
                             {"gate_key", false, 0.0, -0.2, -2.95},
                             {"gate_digit8", false, 0.0, -0.2, -2.95},
                             {"gate_key", false, 1.4, -0.2, -2.95},
                             {"gate_digit9", false, 1.4, -0.2, -2.95},
                             {"gate_key", false, 2.8, -0.2, -2.95},
                             {"gate_digit0", false, 2.8, -0.2, -2.95},
                             {"gate_back", false, -4.35, -0.2, -2.25},
                             {"gate_ok", false, 4.35, -0.2, -2.25},
                             {"button_close", false, 4.7, -0.2, 3.2}};
// The gate after two wrong answers: the notice of the pause over the sum and the keypad.
const Piece kGatePausedPieces[] = {{"gate_dialog", false, 0, 0, 0},
                                   {"gate", true, 0, 0, 0},
                                   {"gate_wait", true, 0.0, -0.3, 0.0},
                                   {"button_close", false, 4.7, -0.2, 3.2}};
// Thirty pieces: the frame, the question, three numbers, two typed digits, ten key-and-digit
// pairs, the back key, the OK key and the close button. Seven times thirteen plus four is 95,
// which matches the typed 9 and 5.
const size_t kGatePieceCount = sizeof kGatePieces / sizeof kGatePieces[0];

// The family page dialog while a page is made: the bar's fill at its left, the middle stretched by the game.
const Piece kFamilyMakingPieces[] = {{"dialog_background", false, 0, 0, 0},
                                     {"family_making", true, 0, 0, 0},
                                     {"family_bar_left", false, -2.89, -0.1, -1.633},
                                     {"family_bar_middle", false, -2.89, -0.1, -1.633},
                                     {"family_bar_right", false, -2.89, -0.1, -1.633}};
// The bar's full length in panel units. The tests scale the middle piece by a fraction of this and
// move the right end by the same amount. At 0.4 that is 2.472.
const double kFamilyFillLength = 6.18;
// And once no page could be made: the message and its OK button.
const Piece kFamilyFailedPieces[] = {{"dialog_background", false, 0, 0, 0},
                                     {"family_failed", true, 0, 0, 0},
                                     {"family_button_ok", true, 0.187, -0.2, -1.633}};

// ---------------------------------------------------------------------------
// Internal helpers: files and the builder
// ---------------------------------------------------------------------------

std::string studioProgram() {
    // An empty TINTARIA_TOOLS_DIR counts as unset, so the builder is then looked for under the
    // build tree's "tools" folder.
    const char* tools = getenv("TINTARIA_TOOLS_DIR");
    std::string dir = tools && *tools ? tools : std::string(TINTARIA_BINARY_DIR) + "/tools";
    return dir + "/tintaria-studio";
}

// Runs the builder's "languages" into outDir; returns its exit status and what it printed.
int runStudio(const std::string& outDir, const std::string& environment, std::string* output) {
    // stderr is merged into the pipe, so the builder's error messages reach `output`.
    // `environment` is a prefix of shell variable assignments, for example
    // "TINTARIA_STUDIO_TEXTS='…'", or empty.
    std::string command = environment + " '" + studioProgram() + "' '" + outDir + "' languages 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // -1 marks a builder that could not be started. It can never equal a normal exit status of 0
    // or 1.
    if (!pipe) return -1;
    char buffer[512];
    std::string text;
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    // pclose returns a wait status, not the exit code. A builder killed by a signal gives -1
    // below, so a crash never passes for a refusal.
    int status = pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// memcpy reads four bytes that may be unaligned inside an archive buffer. It assumes the stream
// stores floats in the host's byte order.
float readFloat(const uint8_t* p) {
    float f;
    memcpy(&f, p, 4);
    return f;
}

// Parses one model from the archive. A missing key leaves the records empty and `end` and `size`
// as the caller set them. `end` reports where parsing stopped, so callers can compare it with the
// entry's size.
std::vector<MeshRecord> modelRecords(const PakArchive& archive, const char* key, size_t* end, int32_t* size) {
    std::vector<MeshRecord> records;
    const uint8_t* bytes = findEntry(&archive, key, size);
    if (bytes) parseModelStream(bytes, (size_t)*size, &records, end);
    return records;
}

// The extent covers every vertex of every mesh of the model, in the model's own coordinates,
// without the node's position.
Extent modelExtent(const PakArchive& archive, const char* key) {
    // These are starting bounds. A model with no vertices keeps them, so each low ends up above
    // its high.
    Extent e = {1e9, 1e9, -1e9, -1e9, 1e9, -1e9};
    size_t end = 0;
    int32_t size = 0;
    for (const MeshRecord& r : modelRecords(archive, key, &end, &size)) {
        // Each triangle has three vertices, and each vertex has three floats (x, y, z), which
        // gives a stride of 12 bytes.
        for (int32_t v = 0; v < r.triangleCount * 3; ++v) {
            double x = readFloat(r.positions + v * 12), y = readFloat(r.positions + v * 12 + 4),
                   z = readFloat(r.positions + v * 12 + 8);
            e.x0 = std::min(e.x0, x);
            e.x1 = std::max(e.x1, x);
            e.z0 = std::min(e.z0, z);
            e.z1 = std::max(e.z1, z);
            e.y0 = std::min(e.y0, y);
            e.y1 = std::max(e.y1, y);
        }
    }
    return e;
}

// ---------------------------------------------------------------------------
// Internal helpers: screenshots
// ---------------------------------------------------------------------------

uint32_t crc32Of(const uint8_t* data, size_t n, uint32_t crc) {
    // This is the reflected CRC-32 that PNG chunks use. `crc` is the previous checksum, so 0
    // starts a new one. The inversion at entry and at exit lets calls be chained over several
    // buffers.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise. It applies the
        // polynomial only on a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBig32(std::vector<uint8_t>& out, uint32_t v) {
    // PNG stores every integer most significant byte first. For example, 600 is pushed as 00 00 02
    // 58.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((uint8_t)(v >> shift));
}

// The length field counts only the data. The CRC covers the four type letters plus the data, which
// is why both are joined into `body` first.
void putChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    putBig32(png, (uint32_t)data.size());
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    putBig32(png, crc32Of(body.data(), body.size(), 0));
}

// An RGB PNG of the pixels (rows from the top), stored without compression.
std::vector<uint8_t> pngOf(int w, int h, const std::vector<uint8_t>& rgbTopDown) {
    // The fixed eight-byte PNG signature.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBig32(header, (uint32_t)w);
    putBig32(header, (uint32_t)h);
    // These are bit depth 8 and colour type 2 (RGB), then the default compression, filter and
    // interlace methods.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    putChunk(png, "IHDR", header);
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        // Every scanline starts with filter type 0 ("none"), so the pixel bytes go in unchanged.
        // Each row is therefore w*3+1 bytes.
        raw.push_back(0);
        raw.insert(raw.end(), rgbTopDown.begin() + (size_t)y * w * 3, rgbTopDown.begin() + (size_t)(y + 1) * w * 3);
    }
    // These two bytes open a zlib stream. The data below is deflate's stored blocks, followed by
    // the Adler-32 of the uncompressed bytes.
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        // Adler-32 is two running sums modulo 65521. They are written as b<<16 | a after the last
        // block.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes. At 800×600, the raw data is 600 rows of 2401
    // bytes, or 1,440,600 bytes, which is split into 21 full blocks and one block of 64,365 bytes.
    for (size_t at = 0; at < raw.size(); at += 65535) {
        size_t n = std::min((size_t)65535, raw.size() - at);
        // The first header byte marks the final block only on the last slice. Its stored-block
        // type bits are zero either way.
        z.push_back(at + n == raw.size() ? 1 : 0);
        // LEN, then its ones' complement NLEN, each two bytes least significant byte first, as
        // deflate requires.
        z.insert(z.end(), {(uint8_t)(n & 0xFF), (uint8_t)(n >> 8), (uint8_t)(~n & 0xFF), (uint8_t)((~n >> 8) & 0xFF)});
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    }
    putBig32(z, (b << 16) | a);
    putChunk(png, "IDAT", z);
    putChunk(png, "IEND", {});
    return png;
}

// Reads the whole back buffer at the renderer's size. It must be called after drawFrame and before
// any buffer swap.
std::vector<uint8_t> readWindow(int* w, int* h) {
    *w = renderer->width;
    *h = renderer->height;
    std::vector<uint8_t> bottomUp((size_t)*w * *h * 3), topDown((size_t)*w * *h * 3);
    // Rows of w*3 bytes are often not a multiple of four, for example 2403 bytes at width 801.
    // With the default alignment of 4, OpenGL would pad each row and overrun the tightly sized
    // buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, *w, *h, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    // OpenGL returns rows starting at the bottom of the window, while PNG wants the top row first.
    // Window row h-1-y therefore becomes output row y.
    for (int y = 0; y < *h; ++y)
        memcpy(&topDown[(size_t)y * *w * 3], &bottomUp[(size_t)(*h - 1 - y) * *w * 3], (size_t)*w * 3);
    return topDown;
}

// ---------------------------------------------------------------------------
// The fixture: the archives built once, a stand-in game screen behind the dialogs
// ---------------------------------------------------------------------------

// The texts folder's files as text: "tintaria.pot" and one PO file per language.
std::map<std::string, std::string> sourceTexts() {
    // Reads the texts from the source tree, not from the build's copy, so each test starts from
    // the texts as committed.
    std::map<std::string, std::string> files;
    std::vector<std::string> names = {"tintaria.pot"};
    for (const char* code : kLanguageCodes) names.push_back(std::string(code) + ".po");
    for (const std::string& name : names) {
        std::string path = std::string(TINTARIA_SOURCE_DIR) + "/tools/studio/assets/texts/" + name;
        std::vector<uint8_t> bytes = readWholeFile(path);
        // EXPECT rather than ASSERT keeps going with an empty text. The test then fails later,
        // where it searches that text.
        EXPECT_FALSE(bytes.empty()) << name;
        files[name] = std::string(bytes.begin(), bytes.end());
    }
    return files;
}

std::string writeTexts(const std::map<std::string, std::string>& files) {
    // Each call writes a fresh temporary folder, which the caller must remove. The builder reads
    // it through TINTARIA_STUDIO_TEXTS.
    std::string folder = makeTempDir("languages-texts");
    for (const auto& file : files) {
        std::vector<uint8_t> bytes(file.second.begin(), file.second.end());
        EXPECT_TRUE(writeFileBytes(folder + "/" + file.first, bytes));
    }
    return folder;
}

// Where the entry of a text starts and ends in a PO file: from its first comment line to its blank line.
std::pair<size_t, size_t> entrySpan(const std::string& po, const std::string& key) {
    // The pattern needs the newline on both sides, so a key that is a prefix of another key (say
    // "button.yes" in "button.yes2") does not match.
    size_t context = po.find("\nmsgctxt \"" + key + "\"\n");
    if (context == std::string::npos) return {std::string::npos, std::string::npos};
    // Moves back to the blank line that ends the previous entry. The +2 skips that blank line, so
    // the span starts at the entry's first comment line.
    size_t begin = po.rfind("\n\n", context) + 2;
    size_t end = po.find("\n\n", context);
    // The end includes the "\n\n" that follows, so erasing the span also removes one blank line
    // and the entries around it stay separated. An entry at the very end of the file runs to its
    // end.
    return {begin, end == std::string::npos ? po.size() : end + 2};
}

// The msgstr of a text, as written on one line.
std::string translationOf(const std::string& po, const std::string& key) {
    std::pair<size_t, size_t> span = entrySpan(po, key);
    // 9 is the length of "\nmsgstr \"", so `at` points at the first character inside the quotes.
    // Escapes are returned exactly as written in the file.
    size_t at = po.find("\nmsgstr \"", span.first) + 9;
    return po.substr(at, po.find("\"\n", at) - at);
}

// One builder run serves the whole suite. Each test then either reads its archives or draws a
// scene under `root`, which TearDown frees.
class StudioLanguagesTest : public ::testing::Test {
protected:
    // The builder's output folder, shared by all tests. It is removed only after the last one has
    // run.
    static std::string dataDir;
    static std::string buildOutput;
    static int buildStatus;
    std::string sceneDir;
    std::string interfacePak;  // the real interface, for screenshots only
    // The scene's top node. Its only children are the screen node and one layer per shown dialog.
    // It stays null in tests that do not draw.
    SceneNode* root = nullptr;

    static void SetUpTestSuite() {
        dataDir = makeTempDir("languages");
        // If the build fails, every test fails in SetUp with the builder's printed output, instead
        // of each test reporting its own missing files.
        buildStatus = runStudio(dataDir, "", &buildOutput);
    }
    static void TearDownTestSuite() { removeTree(dataDir); }

    // ASSERT in SetUp stops the test body from running against missing archives.
    void SetUp() override { ASSERT_EQ(0, buildStatus) << buildOutput; }
    void TearDown() override {
        // TearDown frees the scene tree and removes the scene's archive folder. Tests that draw
        // nothing leave both empty.
        if (root) destroyTree(root);
        root = nullptr;
        if (!sceneDir.empty()) removeTree(sceneDir);
    }

    // Children are freed before their parent, and each node's engine data is freed before the node
    // itself. Callers must first detach a subtree from its parent so the tree does not keep a
    // dangling pointer.
    static void destroyTree(SceneNode* node) {
        for (SceneNode* child : node->children) destroyTree(child);
        destroyNode(node);
        delete node;
    }

    // All archive names are resolved inside the suite's build folder.
    static std::string archivePath(const char* name) { return dataDir + "/" + name; }

    // The archive is returned by value and owned by the caller, who must pass it to clearArchive
    // when done.
    static PakArchive readArchive(const char* name) {
        PakArchive archive;
        EXPECT_TRUE(loadArchiveFile(&archive, archivePath(name).c_str())) << name;
        return archive;
    }

    // The game's screen in plain colours: sky, the white sheet with painted patches, toolbar buttons, tubes.
    // Each colour is a texture of its own: the stand-in sets no node colours, so the dialogs are drawn exactly
    // as their own images say.
    void buildStandInScreen() {
        // The scene's archive goes in its own temporary folder, remembered in sceneDir so that
        // TearDown can delete it.
        sceneDir = makeTempDir("languages-scene");
        std::string pak = sceneDir + "/screen.pak";
        const uint8_t colours[8][3] = {{140, 204, 255}, {255, 255, 255}, {255, 140, 26}, {76, 190, 76},
                                       {242, 76, 128}, {242, 190, 50}, {76, 152, 242}, {120, 200, 150}};
        std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
        for (int i = 0; i < 8; ++i)
            entries.push_back({"c" + std::to_string(i), solidBmp(4, 4, colours[i][0], colours[i][1], colours[i][2])});
        // Each model is a single upright quad spanning x0..x1 and z0..z1 at height y, textured
        // with colour number `colour`.
        auto quad = [&](const char* name, float x0, float z0, float x1, float z1, float y, int colour) {
            entries.push_back({name, modelBytes({uprightQuad(x0, z0, x1, z1, y, "c" + std::to_string(colour))})});
        };
        quad("sky", -90, -40, 90, 40, -30, 0);
        quad("sheet", -11.7f, -14.6f, 18.3f, 15.4f, -51.1f, 1);
        quad("orange", -4, -4, 4, 4, -51.2f, 2);
        quad("green", -4, -4, 4, 4, -51.2f, 3);
        quad("pink", -4, -4, 4, 4, -51.2f, 4);
        quad("button", -0.9f, -0.9f, 0.9f, 0.9f, 0, 5);
        quad("arrow", -0.9f, -0.9f, 0.9f, 0.9f, 0, 6);
        quad("tube", -0.5f, -0.6f, 0.5f, 0.6f, 0, 7);
        ASSERT_TRUE(writeTestArchive(pak, entries));
        // The lighting is set up, and the lighting frame callback is hung on `root` so it runs
        // whenever the tree is drawn.
        setupLight();
        root = createNode();
        addFrameCallback(root, lightingFrameCallback, nullptr);
        SceneNode* screen = createNode();
        // The screen node is turned by -90 about x, like the dialog layers, so models lying in x/z
        // face the eye and their y acts as depth.
        setRotation(screen, -90, 0, 0);
        addChild(root, screen);
        auto add = [&](const char* key, double x, double y, double z) {
            SceneNode* node = createNode();
            loadModel(node, pak.c_str(), key);
            setPosition(node, x, y, z);
            addChild(screen, node);
        };
        // For screenshots, the real background and toolbar when a folder with "interface.pak" is given.
        const char* interface = getenv("TINTARIA_DIALOG_INTERFACE");
        // The real interface is used only when screenshots are also being saved. Test runs without
        // shots always draw the same plain scene.
        if (interface && *interface && getenv("TINTARIA_DIALOG_SHOTS")) {
            interfacePak = std::string(interface) + "/interface.pak";
            SceneNode* fon = createNode();
            loadModel(fon, interfacePak.c_str(), "fon");
            addChild(screen, fon);
            // The toolbar row sits 0.92 below the bottom edge of the view at depth 39, taken from
            // the renderer's current aspect.
            const double row = -viewHalfHeight(renderer, -39) - 0.92;
            const std::pair<const char*, double> buttons[] = {
                {"knopka_close", -viewHalfWidth(renderer, -39) - 0.92 - 0.1},
                {"knopka_help", 2.9 - viewHalfWidth(renderer, 39) + 0.1},
                {"knopka_menu", 0.92 - viewHalfWidth(renderer, 39) + 0.1},
                {"knopka_back", 4.3}, {"knopka_clear", 7.3}, {"knopka_reset", -3.7}, {"knopka_color", -7.5}};
            for (const auto& b : buttons) {
                SceneNode* node = createNode();
                loadModel(node, interfacePak.c_str(), b.first);
                setPosition(node, b.second, -61, row);
                addChild(screen, node);
            }
            for (const char* arrow : {"knopka_left", "knopka_right"}) {
                SceneNode* node = createNode();
                loadModel(node, interfacePak.c_str(), arrow);
                setPosition(node, 14.973, -61, -13.155);
                addChild(screen, node);
            }
            // The plain coloured scene below is skipped, so the real background stands alone
            // behind the dialogs.
            return;
        }
        add("sky", 0, 0, 0);
        add("sheet", 0, 0, 0);
        add("orange", -2, 0, 6);
        add("green", 9, 0, -5);
        add("pink", 4, 0, 2);
        const double row = -viewHalfHeight(renderer, -39) - 0.92;
        // These are seven toolbar x positions, matching those used for the real buttons. Three of
        // them follow the view's half width, so they move with the window's aspect.
        const double xs[7] = {-7.5, -3.7, 4.3, 7.3, -viewHalfWidth(renderer, -39) - 1.02,
                              0.92 - viewHalfWidth(renderer, 39) + 0.1, 2.9 - viewHalfWidth(renderer, 39) + 0.1};
        for (double x : xs) add("button", x, -61, row);
        add("arrow", 14.973 - 1.1, -61, -13.155);
        add("arrow", 14.973 + 1.1, -61, -13.155);
        // Eight tubes in a column, 1.387 apart, starting from z = 4.956 and going down.
        for (int i = 0; i < 8; ++i) add("tube", -9.857, -77, 4.956 - 1.387 * i);
    }

    // A node with a model of the built archives at a position, under a parent.
    SceneNode* place(SceneNode* parent, const char* archive, const char* key, double x, double y, double z) {
        // The model comes from the suite's built archives, not from the scene's archive.
        SceneNode* node = createNode();
        loadModel(node, archivePath(archive).c_str(), key);
        setPosition(node, x, y, z);
        addChild(parent, node);
        return node;
    }

    // A dialog's container under a node turned like the game layer, with the backdrop when it is top-level.
    SceneNode* dialogLayer(bool backdrop) {
        // Each dialog gets its own layer under `root`, so a test can remove one dialog by
        // detaching and freeing just that layer.
        SceneNode* layer = createNode();
        setRotation(layer, -90, 0, 0);
        addChild(root, layer);
        // Only top-level dialogs bring the veil. Inner dialogs pass false, so the view is not
        // darkened twice.
        if (backdrop) place(layer, "langall.pak", "menu_alpha", 0, 0, 0);
        return layer;
    }

    SceneNode* panelWith(SceneNode* layer, const Piece* pieces, size_t count, int language, double panelY) {
        // The first piece becomes the panel node, at the panel's depth. Every other piece is
        // positioned relative to it.
        SceneNode* panel = place(layer, "langall.pak", pieces[0].key, 0, panelY, 0);
        for (size_t i = 1; i < count; ++i) {
            const Piece& p = pieces[i];
            const char* archive = p.localised ? kLanguageArchives[language] : "langall.pak";
            // An exact zero position marks an image that is drawn on the panel node itself. It is
            // added as a second model of that node, not as a child.
            if (p.x == 0 && p.y == 0 && p.z == 0)
                loadModel(panel, archivePath(archive).c_str(), p.key);  // the panel's content image
            else
                place(panel, archive, p.key, p.x, p.y, p.z);
        }
        return panel;
    }

    void drawFrame() {
        // Colour and depth are cleared for every draw, so the pixels read afterwards come from
        // this scene alone.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        // The whole scene is moved 100 units from the eye. The tests' eye depths are measured from
        // this point, so the panel at y -81.5 counts as depth 18.5.
        glTranslatef(0.0f, 0.0f, -100.0f);
        drawNode(root);
        // Deferred meshes are flushed only after the whole tree has been walked. Pixels must not
        // be read before this call.
        flushDeferredMeshes();
    }

    // Window pixel (origin bottom-left) of a point on a panel-parallel plane at eye depth d.
    static void toWindow(double x, double z, double depth, int* wx, int* wy) {
        *wx = (int)lround(renderer->width / 2.0 * (1 + x / viewHalfWidth(renderer, (float)depth)));
        *wy = (int)lround(renderer->height / 2.0 * (1 + z / viewHalfHeight(renderer, (float)depth)));
    }

    // How many pixels of a plane rectangle at eye depth d are dark ink (the texts' navy letters).
    static int inkPixels(double x0, double z0, double x1, double z1, double depth, int* total) {
        // Maps the rectangle's corners to window pixels. The corners must be given lower-left
        // first, or the width and height would be negative.
        int ax, ay, bx, by;
        toWindow(x0, z0, depth, &ax, &ay);
        toWindow(x1, z1, depth, &bx, &by);
        int w = bx - ax, h = by - ay;
        std::vector<uint8_t> rgb((size_t)w * h * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(ax, ay, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        int ink = 0;
        for (size_t i = 0; i < rgb.size(); i += 3)
            if (rgb[i] < 110 && rgb[i + 1] < 120 && rgb[i + 2] < 150 && rgb[i + 2] >= rgb[i]) ++ink;
        *total = w * h;
        return ink;
    }

    // How many pixels of a plane rectangle lean to the given channel (0 red, 1 green).
    static int leaningPixels(double x0, double z0, double x1, double z1, double depth, int channel, int* total) {
        // The rectangle is mapped as in inkPixels. This function reads with the pack alignment
        // that inkPixels or readWindow last set.
        int ax, ay, bx, by;
        toWindow(x0, z0, depth, &ax, &ay);
        toWindow(x1, z1, depth, &bx, &by);
        int w = bx - ax, h = by - ay;
        std::vector<uint8_t> rgb((size_t)w * h * 3);
        glReadPixels(ax, ay, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        int count = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) {
            // `1 - channel` selects the other colour channel (green for red, red for green). Blue
            // is compared separately below.
            int mine = rgb[i + channel], other = rgb[i + 1 - channel];
            // For example, (60, 180, 70) leans green: 180 is more than 60+50 and more than 70+40.
            // A pure yellow such as (200, 200, 0) leans to neither channel.
            if (mine > other + 50 && mine > rgb[i + 2] + 40) ++count;
        }
        *total = w * h;
        return count;
    }

    void saveShot(const std::string& name) {
        // Does nothing unless TINTARIA_DIALOG_SHOTS names a folder, so test runs without it write
        // no files.
        const char* folder = getenv("TINTARIA_DIALOG_SHOTS");
        if (!folder || !*folder) return;
        int w, h;
        std::vector<uint8_t> pixels = readWindow(&w, &h);
        char size[32];
        snprintf(size, sizeof size, "%dx%d", w, h);
        // The window size is part of the file name, for example "menu_exit-de-800x600.png", so
        // shots taken at different window sizes do not overwrite each other.
        std::string path = std::string(folder) + "/" + name + "-" + size + ".png";
        EXPECT_TRUE(writeFileBytes(path, pngOf(w, h, pixels))) << path;
    }
};

// The suite's shared state, defined once outside the class.
std::string StudioLanguagesTest::dataDir;
std::string StudioLanguagesTest::buildOutput;
int StudioLanguagesTest::buildStatus = -1;

// ---------------------------------------------------------------------------
// Tests: the archives
// ---------------------------------------------------------------------------

TEST_F(StudioLanguagesTest, EveryArchiveHoldsEveryKeyTheDialogsLoad) {
    // Each key is looked up separately, so one message lists every missing key rather than
    // stopping at the first.
    PakArchive shared = readArchive("langall.pak");
    for (const char* key : kSharedKeys) {
        int32_t size = 0;
        EXPECT_NE(nullptr, findEntry(&shared, key, &size)) << "langall.pak lacks " << key;
    }
    for (const char* name : kLanguageArchives) {
        PakArchive language = readArchive(name);
        for (const char* key : kLocalisedKeys) {
            int32_t size = 0;
            EXPECT_NE(nullptr, findEntry(&language, key, &size)) << name << " lacks " << key;
        }
        // Each language archive is released before the next is loaded.
        clearArchive(&language);
    }
    clearArchive(&shared);
}

TEST_F(StudioLanguagesTest, EveryModelParsesToItsEndAndNamesImagesOfItsOwnArchive) {
    // Pairs each archive with the keys the dialogs load from it: the shared keys for
    // "langall.pak", and the localised keys for each language.
    std::vector<std::pair<const char*, std::vector<const char*>>> archives = {
        {"langall.pak", std::vector<const char*>(std::begin(kSharedKeys), std::end(kSharedKeys))}};
    for (const char* name : kLanguageArchives)
        archives.push_back({name, std::vector<const char*>(std::begin(kLocalisedKeys), std::end(kLocalisedKeys))});
    for (const auto& a : archives) {
        PakArchive archive = readArchive(a.first);
        for (const char* key : a.second) {
            size_t end = 0;
            int32_t size = 0;
            std::vector<MeshRecord> records = modelRecords(archive, key, &end, &size);
            ASSERT_FALSE(records.empty()) << a.first << " " << key;
            // The parser must consume the whole entry. Leftover bytes after the last mesh would
            // show as `end` being smaller than `size`.
            EXPECT_EQ((size_t)size, end) << a.first << " " << key << ": the stream ends with its last mesh";
            for (const MeshRecord& r : records) {
                int32_t imageSize = 0;
                // Every texture a mesh names must be in the same archive, because the game loads a
                // model's images from the archive that holds the model.
                const uint8_t* image = findEntry(&archive, r.textureName, &imageSize);
                ASSERT_NE(nullptr, image) << a.first << " " << key << " names " << r.textureName;
                ASSERT_GT(imageSize, 8);
                // The image's bytes must begin with the PNG signature. The size check before it
                // makes sure four bytes can be compared.
                EXPECT_EQ(0, memcmp(image, "\x89PNG", 4)) << r.textureName;
            }
        }
        clearArchive(&archive);
    }
}

TEST_F(StudioLanguagesTest, LanguageArchivesShareOneKeySet) {
    PakArchive first = readArchive(kLanguageArchives[0]);
    // The archive's names are used as a set, so differences in order or duplicates do not count.
    // Only the keys present are compared.
    std::set<std::string> keys(first.names.begin(), first.names.end());
    clearArchive(&first);
    for (int i = 1; i < 5; ++i) {
        PakArchive other = readArchive(kLanguageArchives[i]);
        std::set<std::string> otherKeys(other.names.begin(), other.names.end());
        EXPECT_EQ(keys, otherKeys) << kLanguageArchives[i] << " differs from " << kLanguageArchives[0];
        clearArchive(&other);
    }
}

TEST_F(StudioLanguagesTest, EveryDialogMeshIsTransparentAndFlat) {
    std::vector<const char*> names = {"langall.pak"};
    names.insert(names.end(), std::begin(kLanguageArchives), std::end(kLanguageArchives));
    for (const char* name : names) {
        PakArchive archive = readArchive(name);
        for (const std::string& key : archive.names) {
            // Only keys without a dot are read as models. An image key always has a dot, so it is
            // skipped.
            if (key.find('.') != std::string::npos) continue;  // images; models have plain keys
            size_t end = 0;
            int32_t size = 0;
            for (const MeshRecord& r : modelRecords(archive, key.c_str(), &end, &size)) {
                // The material's second byte must be non-zero, because the opacity takes effect
                // only on a mesh marked transparent.
                EXPECT_NE(0, r.material->bytes[1]) << name << " " << key << ": opacity shows only when transparent";
                // The three floats at material bytes 36 to 47 are compared with zero. The message
                // calls them the specular colour.
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(0.0f, readFloat(r.material->bytes + 36 + 4 * c))
                        << name << " " << key << ": a flat image under the light needs no specular";
            }
        }
        clearArchive(&archive);
    }
}

TEST_F(StudioLanguagesTest, PanelsAndTheirPiecesFitAFourThreeScreen) {
    PakArchive shared = readArchive("langall.pak");
    // Each pair holds a dialog's piece table and the count of entries to check. The counts match
    // the table lengths.
    std::vector<std::pair<const Piece*, size_t>> dialogs = {
        {kConfirmPieces, 3}, {kMenuPieces, 15}, {kHelpPieces, 7}, {kAboutPieces, 5}, {kColourPieces, 3},
        {kGatePieces, kGatePieceCount}, {kGatePausedPieces, 4}, {kFamilyMakingPieces, 5}, {kFamilyFailedPieces, 3}};
    const char* contents[] = {"menu_exit", "menu_clear", "menu_clearall"};
    for (int language = 0; language < 5; ++language) {
        PakArchive local = readArchive(kLanguageArchives[language]);
        for (const auto& d : dialogs) {
            for (size_t i = 0; i < d.second; ++i) {
                const Piece& p = d.first[i];
                // Every piece's extent, moved by its offset on the panel, must stay inside ±9.5
                // across and ±7 up and down. At depth 18.5 the half height is 18.5·tan 22.5° ≈
                // 7.66, and on a 4:3 screen the half width is about 10.2.
                Extent e = modelExtent(p.localised ? local : shared, p.key);
                EXPECT_GE(p.x + e.x0, -9.5) << p.key << " at 4:3, depth 18.5";
                EXPECT_LE(p.x + e.x1, 9.5) << p.key << " at 4:3, depth 18.5";
                EXPECT_GE(p.z + e.z0, -7.0) << p.key;
                EXPECT_LE(p.z + e.z1, 7.0) << p.key;
            }
        }
        // The confirmation questions are loaded into the panel node itself, so they are checked
        // without any offset.
        for (const char* key : contents) {
            Extent e = modelExtent(local, key);
            EXPECT_GE(e.x0, -9.5) << key;
            EXPECT_LE(e.x1, 9.5) << key;
            EXPECT_GE(e.z0, -7.0) << key;
            EXPECT_LE(e.z1, 7.0) << key;
            // y1 below zero means the whole question lies to one side of the frame's plane.
            EXPECT_LT(e.y1, 0.0) << key << " lies in front of its frame";
        }
        // The help labels hang at the panel's depth and must be seen on the narrowest screen, 5:4.
        Extent labels = modelExtent(local, "help_bg");
        // About 7.66 at depth 18.5. On 5:4, the narrowest screen named here, the half width is
        // 7.66·5/4 ≈ 9.58.
        double halfHeight = 18.5 * tan(22.5 * M_PI / 180);
        EXPECT_GE(labels.x0, -halfHeight * 5 / 4);
        EXPECT_LE(labels.x1, halfHeight * 5 / 4);
        EXPECT_GE(labels.z0, -halfHeight);
        EXPECT_LE(labels.z1, halfHeight);
        clearArchive(&local);
    }
    clearArchive(&shared);
}

TEST_F(StudioLanguagesTest, VeilCoversTheWholeViewAtTwentyOneByNine) {
    PakArchive shared = readArchive("langall.pak");
    Extent veil = modelExtent(shared, "menu_alpha");
    clearArchive(&shared);
    // For example, a veil at y = -55 lies at eye depth 45, which falls between the toolbar's 39.5
    // and the picture's 48.5.
    double depth = 100 + veil.y0;  // node y -> scene z = -y, eye depth 100 - z
    EXPECT_DOUBLE_EQ(veil.y0, veil.y1) << "one flat veil";
    EXPECT_GT(depth, 39.5) << "behind the toolbar";
    EXPECT_LT(depth, 48.5) << "in front of the picture";
    // At depth 45 this gives a half height of about 18.6 and a 21:9 half width of about 43.5. The
    // veil's edges must reach at least that far on every side.
    double halfHeight = depth * tan(22.5 * M_PI / 180), halfWidth = halfHeight * 21 / 9;
    EXPECT_LE(veil.x0, -halfWidth);
    EXPECT_GE(veil.x1, halfWidth);
    EXPECT_LE(veil.z0, -halfHeight);
    EXPECT_GE(veil.z1, halfHeight);
}

// ---------------------------------------------------------------------------
// Tests: the builder
// ---------------------------------------------------------------------------

TEST_F(StudioLanguagesTest, SameSourcesGiveTheSameBytes) {
    // A second build from the same sources goes into a fresh folder, and its archives are compared
    // with the suite's build byte for byte.
    std::string again = makeTempDir("languages-again");
    std::string output;
    ASSERT_EQ(0, runStudio(again, "", &output)) << output;
    std::vector<const char*> names = {"langall.pak"};
    names.insert(names.end(), std::begin(kLanguageArchives), std::end(kLanguageArchives));
    for (const char* name : names) {
        std::vector<uint8_t> first = readWholeFile(archivePath(name)), second = readWholeFile(again + "/" + name);
        EXPECT_FALSE(first.empty()) << name;
        // Whole files are compared, so any change in ordering, padding or encoding between two
        // runs fails the test.
        EXPECT_TRUE(first == second) << name << " differs between two builds";
    }
    removeTree(again);
}

TEST_F(StudioLanguagesTest, FaultyTextsFailTheBuildNamingFileAndText) {
    struct Case {
        const char* name;
        const char* file;
        const char* find;     // replaced by `replace` in that file
        const char* replace;
        const char* message;  // what the build's message names
    };
    // Each case changes the first occurrence of `find` in one source file. It expects exit status
    // 1 and the named text in the builder's output.
    const Case cases[] = {
        {"a text too long for its place", "de.po", "msgstr \"Ja\"",
         "msgstr \"Ja, natürlich, ganz bestimmt, ohne jeden Zweifel\"", "\"button.yes\" (de)"},
        {"a translation of English the template no longer has", "tintaria.pot", "msgid \"Yes\"",
         "msgid \"Yes, please\"", "text \"button.yes\" translates \"Yes\""},
        {"a translation waiting for review", "fr.po", "msgctxt \"button.no\"", "#, fuzzy\nmsgctxt \"button.no\"",
         "\"button.no\" is marked fuzzy"},
        {"an untranslated text", "ru.po", "msgstr \"Да\"", "msgstr \"\"", "\"button.yes\" is not translated"},
        {"a text under an unknown name", "de.po", "msgctxt \"help.help\"", "msgctxt \"help.hilfe\"",
         "unknown text \"help.hilfe\""},
        {"a file in another language", "es.po", "\"Language: es\\n\"", "\"Language: pt\\n\"", "Language: pt"},
        {"a broken string", "en.po", "msgid \"No\"", "msgid \"No\\q\"", "en.po, line"},
        {"bytes that are not UTF-8", "fr.po", "Réglages", "R\xE9glages", "bytes that are not UTF-8"},
        {"another charset", "de.po", "charset=UTF-8", "charset=ISO-8859-1", "charset=UTF-8"},
    };
    // One output folder serves all cases. Each case expects the build to be refused.
    std::string out = makeTempDir("languages-failing");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh source texts, so earlier cases' edits never carry over.
        std::map<std::string, std::string> files = sourceTexts();
        std::string& text = files[c.file];
        size_t at = text.find(c.find);
        // If the source texts no longer contain the search string, the case stops here instead of
        // testing unchanged files.
        ASSERT_NE(std::string::npos, at);
        text.replace(at, strlen(c.find), c.replace);
        std::string folder = writeTexts(files);
        std::string output;
        // The builder reads the edited texts from the folder named in TINTARIA_STUDIO_TEXTS,
        // instead of its usual source.
        EXPECT_EQ(1, runStudio(out, "TINTARIA_STUDIO_TEXTS='" + folder + "'", &output));
        EXPECT_NE(std::string::npos, output.find(c.message)) << output;
        // The "tintaria-studio: " prefix shows that the builder reported the error itself. A crash
        // would exit without printing it.
        EXPECT_NE(std::string::npos, output.find("tintaria-studio: ")) << "a refusal, not a crash: " << output;
        removeTree(folder);
    }
    removeTree(out);
}

// A text added later in the "key = text" form goes into the template and every
// PO file with one command, and builds the same images as before.
TEST_F(StudioLanguagesTest, ImportedTextsBuildTheSameArchives) {
    // The texts for "button.yes" and "about.greeting" are moved out of every PO file into
    // per-language "key = text" files. Importing them again must rebuild identical archives.
    std::map<std::string, std::string> files = sourceTexts();
    std::string offered = makeTempDir("languages-offered");
    // Both keys are appended to the same per-language file, in this order, so each ".txt" file
    // ends up with two lines.
    for (const char* key : {"button.yes", "about.greeting"}) {
        for (auto& file : files) {
            // The template gets no ".txt" line. Its entry is only removed below, so the import
            // must add it back from the files of the languages.
            if (file.first != "tintaria.pot") {
                std::string line = std::string(key) + " = " + translationOf(file.second, key) + "\n";
                // The file name is the PO name's first two letters, for example "de.po" becomes
                // "de.txt".
                std::string txt = offered + "/" + file.first.substr(0, 2) + ".txt";
                // Each line is appended to the bytes already in the file, so the second key does
                // not overwrite the first.
                std::vector<uint8_t> before = readWholeFile(txt);
                before.insert(before.end(), line.begin(), line.end());
                ASSERT_TRUE(writeFileBytes(txt, before));
            }
            std::pair<size_t, size_t> span = entrySpan(file.second, key);
            ASSERT_NE(std::string::npos, span.first) << file.first << " " << key;
            // The entry is erased from its first comment line through the blank line after it,
            // together with its translator note.
            file.second.erase(span.first, span.second - span.first);
        }
    }
    std::string folder = writeTexts(files);
    std::string output;
    std::string program = studioProgram();
    std::string command =
        "TINTARIA_STUDIO_TEXTS='" + folder + "' '" + program + "' --import-texts '" + offered + "' 2>&1";
    // `system` returns a wait status. Zero means the import exited normally with status 0.
    ASSERT_EQ(0, system(command.c_str())) << command;

    std::vector<uint8_t> imported = readWholeFile(folder + "/de.po");
    std::string de(imported.begin(), imported.end());
    // The restored entry must appear with its context, its English source and its German text on
    // consecutive lines.
    EXPECT_NE(std::string::npos, de.find("msgctxt \"button.yes\"\nmsgid \"Yes\"\nmsgstr \"Ja\"\n"));
    EXPECT_NE(std::string::npos, de.find("#. The green button that answers a confirmation with yes"))
        << "the note for translators comes along";
    std::string rebuilt = makeTempDir("languages-imported");
    // The rebuild uses the imported texts. Every archive must then match the suite's build from
    // the original sources.
    ASSERT_EQ(0, runStudio(rebuilt, "TINTARIA_STUDIO_TEXTS='" + folder + "'", &output)) << output;
    std::vector<const char*> names = {"langall.pak"};
    names.insert(names.end(), std::begin(kLanguageArchives), std::end(kLanguageArchives));
    for (const char* name : names)
        EXPECT_TRUE(readWholeFile(archivePath(name)) == readWholeFile(rebuilt + "/" + name)) << name;
    removeTree(rebuilt);
    removeTree(folder);
    removeTree(offered);
}

// ---------------------------------------------------------------------------
// Tests: drawn by the engine as the game places the pieces
// ---------------------------------------------------------------------------

TEST_F(StudioLanguagesTest, ConfirmationsShowTheirQuestionAndButtonsInEveryLanguage) {
    // The test renderer is set up before the scene is built, because the scene reads its view
    // sizes.
    testRenderer();
    buildStandInScreen();
    const char* contents[3] = {"menu_exit", "menu_clear", "menu_clearall"};
    for (int language = 0; language < 5; ++language) {
        for (const char* content : contents) {
            SceneNode* layer = dialogLayer(true);
            SceneNode* panel = panelWith(layer, kConfirmPieces, 3, language, kPanelY);
            drawFrame();
            int total = 0;
            // The text area is measured with the frame and buttons only, before the question is
            // loaded.
            int blank = inkPixels(-1.5, -0.8, 4.3, 2.75, 100 + kPanelY + 0.05, &total);
            // The question becomes a second model on the panel node itself, as it is in the game.
            loadModel(panel, archivePath(kLanguageArchives[language]).c_str(), content);
            drawFrame();
            int ink = inkPixels(-1.5, -0.8, 4.3, 2.75, 100 + kPanelY + 0.05, &total);
            EXPECT_LT(blank, total / 200) << "the frame alone leaves the text area clear";
            // Ink must cover more than 1% of the text area with the question, and less than 0.5%
            // without it.
            EXPECT_GT(ink, total / 100) << content << " (" << kLanguageCodes[language] << ") shows its question";
            // A box 2.4 by 0.8 centred where the OK button stands. More than a third of its pixels
            // must lean green.
            int yes = leaningPixels(-1.323 - 1.2, -1.633 - 0.4, -1.323 + 1.2, -1.633 + 0.4, 100 + kPanelY + 0.2, 1,
                                    &total);
            EXPECT_GT(yes, total / 3) << "the yes button is green where it stands";
            int no = leaningPixels(1.696 - 1.2, -1.633 - 0.4, 1.696 + 1.2, -1.633 + 0.4, 100 + kPanelY + 0.2, 0,
                                   &total);
            EXPECT_GT(no, total / 3) << "the no button is red where it stands";
            saveShot(std::string(content) + "-" + kLanguageCodes[language]);
            // The layer is detached from `root` before it is freed, so TearDown does not free it a
            // second time.
            root->children.erase(std::find(root->children.begin(), root->children.end(), layer));
            destroyTree(layer);
        }
    }
}

// The family page dialog as the game shows it while a page is made (the fill at two fifths: green up to its
// end, the trough empty beyond) and once no page could be made (the message, and the green OK button where
// the bar was).
TEST_F(StudioLanguagesTest, FamilyPageDialogFillsItsBarAndTurnsIntoAMessageInEveryLanguage) {
    testRenderer();
    buildStandInScreen();
    // Eye depths of the two planes that are sampled: the content images and the pieces placed on
    // the panel.
    const double content = 100 + kPanelY + 0.05, pieces = 100 + kPanelY + 0.2;
    // At two fifths the fill is 2.472 long, running from x = -2.89 to about -0.418.
    const double fillStart = -2.89, barZ = -1.633, length = 0.4 * kFamilyFillLength;
    for (int language = 0; language < 5; ++language) {
        SCOPED_TRACE(kLanguageCodes[language]);
        SceneNode* layer = dialogLayer(true);
        SceneNode* panel = panelWith(layer, kFamilyMakingPieces, 5, language, kPanelY);
        // On the panel node, child 0 is the bar's left end, 1 its middle and 2 its right end. The
        // message is loaded into the panel itself, so it takes no child slot.
        setScale(panel->children[1], length, 1, 1);
        // The right end moves by the same length as the middle's stretch, so the three pieces
        // meet.
        moveBy(panel->children[2], length, 0, 0);
        drawFrame();
        int total = 0;
        EXPECT_GT(inkPixels(-1.5, -0.8, 4.3, 2.75, content, &total), total / 100) << "the words while making";
        int filled = leaningPixels(fillStart, barZ - 0.12, fillStart + length, barZ + 0.12, pieces, 1, &total);
        EXPECT_GT(filled, total * 9 / 10) << "the fill is green all along, its pieces meeting without a gap";
        // Sampling starts 0.4 past the end of the fill, so the green right end is not counted as
        // trough.
        int beyond = leaningPixels(fillStart + length + 0.4, barZ - 0.12, 3.3, barZ + 0.12, pieces, 1, &total);
        EXPECT_LT(beyond, total / 50) << "the trough is empty past the fill";
        root->children.erase(std::find(root->children.begin(), root->children.end(), layer));
        destroyTree(layer);

        // The same language's failure message gets a new layer, taking the place of the one just
        // freed.
        layer = dialogLayer(true);
        panelWith(layer, kFamilyFailedPieces, 3, language, kPanelY);
        drawFrame();
        EXPECT_GT(inkPixels(-1.5, -0.8, 4.3, 2.75, content, &total), total / 100) << "the words of the message";
        int ok = leaningPixels(0.187 - 1.2, barZ - 0.4, 0.187 + 1.2, barZ + 0.4, pieces, 1, &total);
        EXPECT_GT(ok, total / 3) << "the OK button is green where it stands";
        root->children.erase(std::find(root->children.begin(), root->children.end(), layer));
        destroyTree(layer);
    }
}

TEST_F(StudioLanguagesTest, EveryDialogDrawsItsPanelInEveryLanguage) {
    testRenderer();
    buildStandInScreen();
    for (int language = 0; language < 5; ++language) {
        std::string code = kLanguageCodes[language];
        // The settings menu with two switches on and the current language marked.
        auto menu = [&](SceneNode* layer) {
            SceneNode* panel = panelWith(layer, kMenuPieces, 15, language, kPanelY);
            // The second and first checkboxes get a ticked image on top.
            const double checks[2][2] = {{-3.202, 2.272}, {-3.202, 0.924}};
            for (const auto& c : checks) place(panel, "langall.pak", "checked", c[0], -0.2, c[1]);
            const double flagX[5] = {-2.401, -1.17, 0.061, 1.292, 2.523};
            SceneNode* cursor = place(panel, "langall.pak", "setup_lang_cursor", flagX[language], -0.1, -2.582);
            // Drawn behind the current flag, as the game attaches it before the flag.
            panel->children.erase(std::find(panel->children.begin(), panel->children.end(), cursor));
            panel->children.insert(panel->children.begin() + 8 + language, cursor);
            return panel;
        };
        std::vector<std::pair<std::string, std::function<void()>>> scenes = {
            {"setup", [&] { menu(dialogLayer(true)); }},
            {"help",
             [&] {
                 SceneNode* layer = dialogLayer(true);
                 // The help labels hang straight from the layer at the panel's depth, not on the
                 // panel.
                 place(layer, kLanguageArchives[language], "help_bg", 0, kPanelY, 0);
                 SceneNode* panel = panelWith(layer, kHelpPieces, 7, language, kPanelY);
                 place(panel, "langall.pak", "checked", -4.644, -0.2, -2.319);
             }},
            {"about",
             [&] {
                 menu(dialogLayer(true));
                 panelWith(dialogLayer(false), kAboutPieces, 5, language, kInnerPanelY);
             }},
            {"gate-over-about",
             [&] {
                 menu(dialogLayer(true));
                 // The About panel and the gate are both inner dialogs without a veil, one unit
                 // and two units nearer than the menu.
                 panelWith(dialogLayer(false), kAboutPieces, 5, language, kInnerPanelY);
                 panelWith(dialogLayer(false), kGatePieces, kGatePieceCount, language, kGatePanelY);
             }},
            {"gate-paused-over-setup",
             [&] {
                 menu(dialogLayer(true));
                 panelWith(dialogLayer(false), kGatePausedPieces, 4, language, kGatePanelY);
             }},
            {"clearall-over-setup",
             [&] {
                 menu(dialogLayer(true));
                 SceneNode* panel = panelWith(dialogLayer(false), kConfirmPieces, 3, language, kInnerPanelY);
                 loadModel(panel, archivePath(kLanguageArchives[language]).c_str(), "menu_clearall");
             }},
            {"family-making",
             [&] {
                 // The bar at three fifths: the middle stretched, the right end moved along, as the game does.
                 SceneNode* panel = panelWith(dialogLayer(true), kFamilyMakingPieces, 5, language, kPanelY);
                 // At three fifths the fill is 3.708 long.
                 double length = 0.6 * kFamilyFillLength;
                 setScale(panel->children[1], length, 1, 1);
                 moveBy(panel->children[2], length, 0, 0);
             }},
            {"family-failed", [&] { panelWith(dialogLayer(true), kFamilyFailedPieces, 3, language, kPanelY); }},
            {"colour",
             [&] {
                 SceneNode* panel = panelWith(dialogLayer(true), kColourPieces, 3, language, kPanelY);
                 // The palette models come only from the real interface. Without an interface
                 // folder, the colour dialog shows just its own pieces.
                 if (interfacePak.empty()) return;
                 for (const char* key : {"color_const", "color_hover", "palitra_gradient", "palitra_colors"}) {
                     SceneNode* node = createNode();
                     loadModel(node, interfacePak.c_str(), key);
                     addChild(panel, node);
                 }
             }},
        };
        for (const auto& scene : scenes) {
            // Each scene adds one or more layers under `root`. Counting the children first lets
            // the loop below remove exactly those layers afterwards.
            size_t before = root->children.size();
            scene.second();
            drawFrame();
            saveShot(scene.first + "-" + code);
            int total = 0;
            // One area across the middle of the panels. It must hold more than 1/400 of its pixels
            // in ink for each scene and language.
            int ink = inkPixels(-4.0, -2.5, 4.0, 3.2, 100 + kPanelY, &total);
            EXPECT_GT(ink, total / 400) << scene.first << " (" << code << ") shows words";
            // Layers are removed newest first, and each is detached before it is freed, leaving
            // `root` as it was before the scene.
            while (root->children.size() > before) {
                SceneNode* layer = root->children.back();
                root->children.pop_back();
                destroyTree(layer);
            }
        }
    }
}

}  // namespace
