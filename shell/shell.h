// The application shell: the window and fixed OpenGL state, the global input
// state, the main loop with its frame pacing, the frame, the pages made from
// the pictures the game was opened with, printing, and shutdown.
#pragma once

#include "platform/platform.h"

#include <SDL/SDL.h>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PageImage;
struct PageShapes;
struct Settings;
struct SceneNode;
struct SoundSystem;
struct Mesh;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// How a finished frame reaches the window.
enum WindowPresent {
    PRESENT_SWAP,             // a swap; the back buffer holds nothing known afterwards
    PRESENT_BUFFER_AGE,       // a swap; the window system says how many frames old the back buffer is
    PRESENT_COPY_SUB_BUFFER   // rectangles of the back buffer are copied to the window; it is never swapped
};

// A window rectangle: x, y from the bottom left, ends exclusive.
struct WindowRect {
    int x0, y0, x1, y1;
};

// The most stand-ins a test can put in place of the window's back buffer.
enum { MOST_SIMULATED_BUFFERS = 3 };

// The one window and its view geometry.
struct Renderer {
    int width;             // window pixels: the desktop size at start-up
    int height;
    float nearCorner[3];   // eye-space point under window pixel (0, 0) at window depth -1
    SDL_Cursor* blankCursor;  // the system cursor, made invisible: the game draws its own brush
    unsigned sampleFramebuffer;  // the scene's offscreen multisampled buffer; 0 when the window samples itself
    unsigned sampleColour, sampleDepth;
    WindowPresent present;
    // A test's stand-ins for the window's back buffer, drawn into in turn and shown whole (0: none).
    int simulatedBuffers;
    unsigned simulatedFramebuffers[MOST_SIMULATED_BUFFERS], simulatedColours[MOST_SIMULATED_BUFFERS];
    int simulatedNext;                        // the stand-in that is the back buffer now
    int simulatedShown[MOST_SIMULATED_BUFFERS];  // the present that last showed each; 0 before the first
    int presents;
};

// The most rectangles a frame redraws; more are merged.
enum { MOST_DAMAGE_RECTS = 16, KEPT_DAMAGE_HISTORY = 4 };

// The window rectangles a frame changes, or all of the window.
struct FrameDamage {
    bool whole;
    int count;
    WindowRect rects[MOST_DAMAGE_RECTS];
};

// One entry of a layer's drawing as the frame compares and replays it: a mesh (opaque, or blended after the
// opaque ones) with everything that decides its pixels, or a light placed at an eye-space position.
enum DrawItemKind { DRAW_MESH, DRAW_BLENDED_MESH, DRAW_LIGHT };
struct DrawItem {
    DrawItemKind kind;
    Mesh* mesh;                 // followed only in the frame that recorded it
    uint64_t generation;        // the mesh's identity
    uint64_t textureUpdates;    // advances of generated textures, for a mesh that shows one
    unsigned texture;
    float colour[4];            // the override as OpenGL receives it; all -1 without one
    unsigned state;             // depth test, lighting and lights on at its draw
    double modelView[16];
    int light;                  // DRAW_LIGHT: which, and where
    float position[4];
    bool onScreen;              // its pixels fall in rect; false for a light or an empty mesh
    WindowRect rect;
};

// What a layer drew, in drawing order.
struct DrawList {
    std::vector<DrawItem> items;
    uint64_t signature;
};

// What the screen shows and how the next frame gets there: the frame draws only the rectangles that change.
struct FrameSavings {
    bool enabled;              // off: every frame is drawn whole
    bool drawWhole;            // the next frame is drawn whole (the window was exposed, or the first frame)
    DrawList shownScene, shownBrush;   // the two layers as the screen shows them
    DrawList scene, brush;             // as this frame's traversal recorded them
    int readX, readY;          // where pickedColor was read
    unsigned lastPresent;      // ticks of the last frame that reached the window
    FrameDamage history[KEPT_DAMAGE_HISTORY];  // what the last frames presented, newest first
    std::vector<std::pair<uint64_t, int>> lookup;  // room for comparing lists in another order
    std::vector<unsigned char> matched;
    unsigned long wholeFrames;   // frames drawn whole, in rectangles, and not at all
    unsigned long partialFrames;
    unsigned long quietFrames;
    unsigned long refreshes;     // still screens shown again
    unsigned long long pixelsDrawn;  // window pixels redrawn, summed over frames
};

// What a line of tintaria-page's output for the game says.
enum PageToolLineKind { TOOL_LINE_OTHER, TOOL_LINE_PROGRESS, TOOL_LINE_PAGE };
struct PageToolLine {
    PageToolLineKind kind;
    int percent;          // progress: 0 to 100
    int pageId;           // page: the new page's id
    std::string archive;  // page: the path of its archive
};

// SDL 1.2 key symbols the game reacts to.
enum GameKey {
    GAME_KEY_RETURN = 13,
    GAME_KEY_ESCAPE = 27,
    GAME_KEY_RIGHT = 275,
    GAME_KEY_LEFT = 276,
    GAME_KEY_F1 = 282
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

extern std::string configPath;       // the settings file; empty when there is none
extern Settings* settings;
extern Renderer* renderer;
extern SoundSystem* soundSystem;     // null while the game has no sound system
extern SceneNode* sceneRoot;         // everything but the brush; colour is read back from it
extern SceneNode* cursorRoot;        // the brush layer, drawn after the read-back
extern SceneNode* gameLayer;         // parent of screens and dialogs

extern int mouseX, mouseY;           // window pixels, origin top-left
extern bool leftButtonDown;
extern bool leftClicked;             // the left button went down in this iteration
extern bool leftClickLatch;          // a press was reported and not yet released
extern bool keyEventPending;         // a key went down in this iteration
extern bool keyConsumed;             // a handler took the pending key
extern SDL_KeyboardEvent keyEvent;   // the last key-down of this iteration
extern unsigned frameStart, frameEnd;
extern int frameDelay;
extern unsigned frameTicks;          // clock of every action runner, taken at the frame's start
extern double pickedColor[3];        // scene colour under the mouse, read back every frame
extern FrameSavings frameSavings;

// ---------------------------------------------------------------------------
// Renderer (window and fixed OpenGL state)
// ---------------------------------------------------------------------------

// Opens the full-screen window with its OpenGL state; on failure prints a line and exits with status 1.
Renderer* createRenderer();
// Ends SDL; the caller deletes the record.
void shutdownRenderer(Renderer* r);
bool swapBuffers(Renderer* r);
// Drawing goes into the offscreen samples (when there are any), or into the window's back buffer.
void drawIntoSamples(const Renderer* r);
void drawIntoWindow(const Renderer* r);
// Averages a rectangle of the offscreen samples (x, y from the bottom left, ends exclusive) into the window's
// back buffer; drawing then goes into the window. Nothing when there are no offscreen samples.
void resolveSamples(const Renderer* r, int x0, int y0, int x1, int y1);
// The colour of a window pixel (x, y from the bottom left) as the samples hold it: resolved into the back
// buffer and read back.
void readWindowPixel(const Renderer* r, int x, int y, float rgb[3]);
// Frames since the window's back buffer was last shown (1: the frame just shown); 0 when nothing is known.
int windowBufferAge(const Renderer* r);
// Shows the back buffer on the window: the rectangles (copied), or all of it (rects null; swapped).
void presentWindow(Renderer* r, const WindowRect* rects, int count);
// Test switch: `count` offscreen stand-ins (1 to 3) replace the window's back buffer, shown whole at each
// present; one alone is filled with magenta after each present, as a back buffer whose content is lost. 0 ends
// it. False when the driver has no framebuffer objects.
bool simulateWindowBuffers(Renderer* r, int count);
// Half the visible width at signed eye-space depth d.
float viewHalfWidth(const Renderer* r, float d);
// Half the visible height at signed eye-space depth d.
float viewHalfHeight(const Renderer* r, float d);
// Multiplies the current matrix by a perspective projection; leaves it alone for a degenerate one.
void setPerspective(float fovy, float aspect, float zNear, float zFar);
// The perspective matrix (column order) into m; false, m untouched, for a degenerate one.
bool perspectiveMatrix(float fovy, float aspect, float zNear, float zFar, float m[16]);
// Object coordinates of a window point; false when the matrices cannot be inverted.
bool unProject(float winX, float winY, float winZ, const float modelView[16], const float projection[16],
               const int viewport[4], float out[3]);

// ---------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------

// Starts a loop iteration: the one-iteration pulses are cleared.
void beginInputIteration();
// Folds one SDL event into the input globals.
void handleInputEvent(const SDL_Event& event);
// Folds this iteration's events into the input globals; after a left press, a move or another press
// waits for the next iteration (a tap and the next one in the same frame both act where they landed).
void takeInputEvents();
// Whether an unconsumed key-down of this iteration has that symbol.
bool isKeyPressed(int keySym);
// Takes the pending key so no later handler sees it; returns true.
bool consumeKey();

// ---------------------------------------------------------------------------
// Frame and lighting
// ---------------------------------------------------------------------------

// Sleep in ms after an iteration that started at start and ended at end (wrap-safe).
int frameSleep(unsigned start, unsigned end);
// One frame: both layers traversed and their drawing recorded, then only the window rectangles that change are
// drawn (scene, transparent meshes, colour read-back, brush) and shown, then the selection pass.
void renderFrame();
// The next frame is drawn whole: the window lost what it showed (uncovered, shown again).
void requestWholeFrame();
// Forgets what the screen shows (the window goes with it); the next frame is drawn whole.
void releaseFrameSavings();
// Sets up the one light of the scene.
void setupLight();
// Frame callback: lighting on around the node's meshes and each child.
void lightingFrameCallback(int phase, void* userData);

// ---------------------------------------------------------------------------
// Saving (the save scheduler: the settings file follows the record as the game is played)
// ---------------------------------------------------------------------------

// Starts the writer thread for the settings file at path (none for an empty path), taking the record as it stands
// as what the file holds; keepFileAside: the file there could not be read whole and is copied aside before its
// first replacement.
void startSaveScheduler(const std::string& path, bool keepFileAside);
// Once per loop iteration: about once a second a changed record is handed to the writer; never waits for the disk.
void pollSaveScheduler();
// Hands the record to the writer, changed or not, and waits until the writer has dealt with it.
void flushSaveScheduler();
// Hands over a last change, lets the writer finish and ends its thread.
void stopSaveScheduler();

// ---------------------------------------------------------------------------
// Page maker (pictures the game was opened with become family pages, each made by tintaria-page in a child
// process, one after another, while a dialog shows how far it got)
// ---------------------------------------------------------------------------

// The local path a command-line word names: a path (made absolute against the working directory), or the path of
// a "file:" address (local host only), percent-decoded; false for any other address, an undecodable one, a word
// with a NUL byte or "".
bool pictureArgumentPath(const std::string& argument, std::string* path);
// Reads one line of tintaria-page's output for the game: "progress <0-100>", "page <id> <archive path>"; any
// other line (or a number out of range) is TOOL_LINE_OTHER.
PageToolLine parsePageToolLine(const std::string& line);
// Takes the words after the program's name: pictures (paths or file: addresses, after "--" anything) to make
// pages of once the game runs; words that name no local file are reported on standard error and left out.
// Call before the working directory changes. False, with the usage on standard error, for an unknown option.
bool queueFamilyPictures(const std::vector<std::string>& arguments);
// Once per loop iteration: starts the next picture's tool when none runs, reads its output without waiting, opens
// the dialog once no other is open, and when the tool has ended opens its page or shows that it failed.
void pollPageMaker();
// At shutdown: a tool still running is killed and reaped, the pictures still waiting are forgotten.
void stopPageMaker();

// ---------------------------------------------------------------------------
// Printing (the page goes to the default printer in a thread of its own, as a PDF made for its paper)
// ---------------------------------------------------------------------------

// A PDF of one page of the paper's size showing the image as large as fits inside half-inch margins, centred,
// over white; empty for an image whose pixels do not match its size, or paper too small for the margins.
std::vector<uint8_t> printPagePdf(const PageImage& image, const PrintPaper& paper);
// Starts drawing the page from a copy of its shapes and sending it to the default printer; false, nothing
// started, while a job is still sent.
bool startPrinting(const PageShapes& shapes);
// Once a frame while a job is sent: false while it is; true once it ended, with how (a failure's reason goes to
// standard error).
bool takePrintOutcome(PrintOutcome* outcome);
// At shutdown: waits for a job still being sent (at most the print system's time limits).
void stopPrinting();

// ---------------------------------------------------------------------------
// Program
// ---------------------------------------------------------------------------

// Saves the settings (waiting until they are written) and starts taking both roots down; the loop ends a few
// frames later.
void requestQuit();
// Start-up: settings, the family pages, window, sound, then the scene.
void startGame();
// The two roots with the fixed nodes and the game attached to them; needs settings and a window.
void createScene();
// Destroys both trees, whatever is still attached to them.
void destroyScene();
// Runs iterations until the first root reports closed.
void runMainLoop();
// Runs one iteration: input and requests to end, frame, the page maker, saving, pacing.
void runLoopIteration();
// Shutdown after the loop: the page maker, a print job still being sent, settings, roots, sound, video.
void shutdownGame();
