// The content builder: writes every archive the game reads (images, models,
// sounds, texts) from the sources in this folder. Same sources in, same bytes
// out: nothing depends on the clock, the machine or unseeded randomness.
#pragma once

#include "resources/resources.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// One builder: the archives it writes, and the function that writes them into a folder.
struct StudioBuilder {
    const char* name;
    void (*build)(const std::string& outDir);
};

// A material for flat images: full ambient and diffuse, no specular (a flat
// surface facing the viewer would otherwise wash out white under the scene's light).
enum StudioMaterial { MATERIAL_FLAT, MATERIAL_GLOSSY };

// ---------------------------------------------------------------------------
// Builders
// ---------------------------------------------------------------------------

// Registers a builder; each builder file does it once with a static StudioRegistration.
int registerStudioBuilder(const char* name, void (*build)(const std::string& outDir));
// Every registered builder, in name order.
std::vector<StudioBuilder> studioBuilders();

#define STUDIO_BUILDER(name, fn) static const int studioRegistered_##fn = registerStudioBuilder(name, fn)

// ---------------------------------------------------------------------------
// Dialog texts
// ---------------------------------------------------------------------------

// Adds the texts of folder/<code>.txt ("key = text" lines, the form kept before the PO files) that the
// template and the PO files lack, with a note for translators each; creates the files when there are none.
void importDialogTexts(const std::string& folder);

// ---------------------------------------------------------------------------
// Failing the build
// ---------------------------------------------------------------------------

// A printf-style message as a string (at most 2047 bytes).
std::string studioFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// How studioFail names the program: "tintaria-studio" unless another tool that links the helpers says so.
extern const char* studioProgramName;
// Prints "<program>: <message>" to the standard error stream and exits with status 1.
[[noreturn]] void studioFail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------
// Archives
// ---------------------------------------------------------------------------

// Adds an entry; fails the build on a name already present or longer than 127 bytes.
void studioAdd(PakArchive* archive, const std::string& name, const std::vector<uint8_t>& bytes);
// Writes the archive to outDir/fileName and empties it; fails the build when it cannot.
void studioWrite(PakArchive* archive, const std::string& outDir, const char* fileName);

// ---------------------------------------------------------------------------
// Images (Cairo)
// ---------------------------------------------------------------------------

// A new transparent ARGB image; the caller destroys it.
cairo_surface_t* studioCanvas(int width, int height);
// The image as PNG bytes (RGBA, RGB for a surface without alpha; rows filtered None, Sub or Up only, cheap to decode).
std::vector<uint8_t> studioPng(cairo_surface_t* surface);
// Adds a rectangle with rounded corners to the current path.
void studioRoundedRectangle(cairo_t* cr, double x0, double y0, double x1, double y1, double radius);
// A small one-colour PNG, for meshes that should draw in a solid colour.
std::vector<uint8_t> studioSolidPng(double r, double g, double b, double a = 1.0);

// ---------------------------------------------------------------------------
// Models
// ---------------------------------------------------------------------------

// A mesh with the material's colours and no triangles yet.
MeshSource studioMesh(const std::string& texture, StudioMaterial material, bool transparent);
// Appends a triangle (positions p, texture coordinates t) with its face normal.
void studioTriangle(MeshSource* mesh, const float p0[3], const float p1[3], const float p2[3], const float t0[2],
                    const float t1[2], const float t2[2]);
// A textured rectangle for nodes turned -90 degrees about X (background, toolbar, dialogs):
// in the model's XZ plane at depth y, centred on (cx, cz), facing the viewer; the image's top at +z.
MeshSource studioUprightImage(const std::string& texture, float cx, float cz, float width, float height, float y,
                              bool transparent);
// Appends one such rectangle, (x0, z0) to (x1, z1) at depth y, with the image coordinates (u0, v0) at its
// first corner and (u1, v1) at the opposite one: a part of a larger image.
void studioUprightRect(MeshSource* mesh, float x0, float z0, float x1, float z1, float y, float u0, float v0,
                       float u1, float v1);
// A textured rectangle for unturned nodes: in the XY plane at depth z, facing +Z; the image's top at +y.
MeshSource studioFacingImage(const std::string& texture, float cx, float cy, float width, float height, float z,
                             bool transparent);
// The model stream of the meshes.
std::vector<uint8_t> studioModel(const std::vector<MeshSource>& meshes);

// ---------------------------------------------------------------------------
// Dialog archives: types (languages.cpp and a languages_<screen>.cpp per screen)
// ---------------------------------------------------------------------------

// One interface language, in the game's language order.
struct DialogLanguage {
    const char* code;     // also the name of its PO file, code + ".po"
    const char* archive;
    const char* name;     // in English, for the PO file's first lines
};

// The texts of one language: key to UTF-8 text.
typedef std::map<std::string, std::string> TextTable;

// A colour: red, green and blue from 0 to 1.
struct Rgb {
    double r, g, b;
};

// A rectangle of a node's x/z plane in dialog units (x right, z up).
struct Area {
    double x0, z0, x1, z1;
};

// How the letters of a text are inked.
enum TextInk { INK_DARK, INK_SOFT, INK_WHITE };

// Where one text of the tables is drawn, and how.
struct TextPlace {
    const char* key;
    const char* image;        // the model the text is drawn into, for messages
    Area box;                 // the text must fit inside, relative to the image's node
    double size;              // preferred letter size (em) in units
    bool bold;
    int maxLines;
    PangoAlignment align;
    TextInk ink;
    const char* where;        // for translators: where the text appears and what it says there
};

// An image being drawn. It covers `area` of its node's plane; drawing happens
// in design pixels (kDesignPx per unit, y down from the area's top-left corner)
// and is scaled onto a texture with power-of-two sides.
struct Sheet {
    cairo_surface_t* surface;
    cairo_t* cr;
    Area area;
    std::string image;
    std::string language;
};

// The colours of a shaded shape: gradient from top to bottom, and its rim.
struct ShapeLook {
    Rgb top, bottom, edge;
};

// The small pictures used as icons in the contents and buttons.
enum DialogIcon {
    DIALOG_ICON_DOOR, DIALOG_ICON_CLEAR, DIALOG_ICON_CLEAR_ALL, DIALOG_ICON_GEAR, DIALOG_ICON_SPEAKER,
    DIALOG_ICON_NOTES, DIALOG_ICON_NUMBERS, DIALOG_ICON_MOSAIC, DIALOG_ICON_INFO, DIALOG_ICON_ERASER,
    DIALOG_ICON_TICK, DIALOG_ICON_CROSS, DIALOG_ICON_GLOBE, DIALOG_ICON_SPEECH, DIALOG_ICON_PALETTE,
    DIALOG_ICON_QUESTION, DIALOG_ICON_BRUSH, DIALOG_ICON_GROWN_UP, DIALOG_ICON_PRINTER, DIALOG_ICON_HOURGLASS
};

// ---------------------------------------------------------------------------
// Dialog archives: where the game puts the pieces, and their colours
// ---------------------------------------------------------------------------

// The interface languages, in the game's order (their texts, flags and archives).
const int kLanguageCount = 5;
extern const DialogLanguage kLanguages[kLanguageCount];

// Depths on a node: a panel's frame, its content just in front, the pieces' own images at their node.
const double kFrameY = 0.0;
const double kContentY = -0.05;
const double kPieceY = 0.0;

// Where the game places the pieces, relative to their panel (x, z; the pieces stand at y -0.2).
const double kConfirmOkX = -1.323, kConfirmCancelX = 1.696, kConfirmButtonsZ = -1.633;
const double kAboutCloseX = 0.255, kAboutCloseZ = -2.305;
const double kAboutFacebookX = -2.0, kAboutTwitterX = 2.45, kAboutLinksZ = -0.25;
const double kMenuCheckX = -3.202;
const double kMenuNumbersZ = 2.272, kMenuDetailZ = 1.589, kMenuSoundZ = 0.924, kMenuMusicZ = 0.292;
const double kMenuCloseX = 3.374, kMenuCloseZ = 2.256;
const double kMenuSideX = 2.246, kMenuAboutZ = -0.73, kMenuClearAllZ = 0.659;
const double kMenuWebX = -1.324, kMenuWebZ = -0.73;
const double kFlagX[kLanguageCount] = {-2.401, -1.17, 0.061, 1.292, 2.523};
const double kFlagZ = -2.582;
const double kModeX[3] = {-4.536, 0.095, 4.77};
const double kModeZ = -0.028;
const double kHelpCheckX = -4.644, kHelpCheckZ = -2.319;
const double kColourCloseX = 4.296, kColourCloseZ = 2.994;
// The grown-up gate: its close button; the sum's slate with its three words and signs ("seven × thirteen +
// four ="); the box where the answer's digits appear; two rows of five digit keys, the back key left of them
// and the tick right; the notice of the pause over all but the title and the close button.
const double kGateCloseX = 4.7, kGateCloseZ = 3.2;
const double kGateSumZ = 1.075;
const double kGateWordX[3] = {-3.55, -0.25, 3.05};
const double kGateTimesX = -2.05, kGatePlusX = 1.55, kGateEqualsX = 4.6;
const double kGateDisplayX = 0.0, kGateDisplayZ = -0.15;
const double kGateKeyX[5] = {-2.8, -1.4, 0.0, 1.4, 2.8};
const double kGateKeyZ[2] = {-1.55, -2.95};
const double kGateBackX = -4.35, kGateOkX = 4.35, kGateSideKeysZ = -2.25;
// The family page dialog, on the confirmations' frame: the progress bar's trough where their buttons stand (its
// fill inset by kFamilyBarInset), and, once a picture could not be made into a page, one OK button in the
// middle of that row instead.
const double kFamilyBarX0 = -3.2, kFamilyBarX1 = 3.6, kFamilyBarZ = -1.633, kFamilyBarHeight = 0.62;
const double kFamilyBarInset = 0.08;
const double kFamilyOkX = 0.187;
// Printing: the menu's printer button left of its web link; the choice of what to print, on the confirmations'
// frame, with its two picture cards and its close button; its message's OK button where the family page's is.
const double kMenuPrintX = -3.35, kMenuPrintZ = -0.73;
const double kPrintCardX[2] = {-1.85, 2.25}, kPrintCardZ = 0.0;
const double kPrintCloseX = 4.05, kPrintCloseZ = 2.45;

// Sizes of the pieces (units).
const double kCheckSide = 0.6;          // rows of the menu are 0.63 apart
const double kWordButtonW = 2.75, kWordButtonH = 1.0;
const double kSideButtonW = 3.1, kSideButtonH = 1.0;
const double kCloseWordW = 2.7, kCloseWordH = 0.95;
const double kCloseRadius = 0.46;
const double kWebButtonW = 2.4, kWebButtonH = 0.95;
const double kFlagW = 1.0, kFlagH = 0.68;  // flags are 1.231 apart
const double kModeCardW = 4.1, kModeCardH = 2.7;
// The gate's digits: on its keys, and up to three side by side kDigitPitch apart in the answer's box.
const double kDigitW = 0.85, kDigitH = 1.15, kDigitPitch = 0.66, kDigitSize = 1.2;
const double kGateKeySide = 1.25;
const double kGateDisplayW = 2.6, kGateDisplayH = 1.25;
// The words of the sum: a number from 2 to 9 (first and third), or from 11 to 19 (second).
const double kGateSmallWordW = 2.3, kGateTeenWordW = 2.9, kGateWordH = 0.8;
// The slate of the sum, and the notice of the pause over the slate and the keypad.
const Area kGateSlate = {-5.0, 0.55, 5.0, 1.6};
const Area kGateNotice = {-5.05, -3.65, 5.05, 1.65};
const double kPrintButtonW = 1.25, kPrintButtonH = 0.95;
const double kPrintCardW = 3.6, kPrintCardH = 2.9;

// Panel frames (bodies, without their shadows).
const Area kConfirmFrame = {-4.45, -3.2, 4.85, 3.25};
const Area kMenuFrame = {-4.35, -3.5, 4.6, 3.7};
const Area kHelpFrame = {-7.2, -4.45, 7.45, 4.9};
const Area kColourFrame = {-5.2, -3.75, 5.2, 3.7};
const Area kGateFrame = {-5.5, -4.0, 5.5, 4.0};
// How far a frame's soft shadow reaches beyond its body, and the width of its coloured rim.
const double kFrameShadow = 0.42, kFrameRim = 0.2;

// Colours: one palette for every dialog.
const Rgb kInkDark = {0.16, 0.22, 0.36};
const Rgb kInkSoft = {0.33, 0.4, 0.55};
const Rgb kOutline = {0.2, 0.25, 0.42};
const Rgb kSky = {0.31, 0.68, 0.97};
const Rgb kViolet = {0.6, 0.45, 0.92};
const Rgb kLeaf = {0.3, 0.76, 0.5};
const Rgb kSun = {1.0, 0.64, 0.2};
const Rgb kGold = {1.0, 0.8, 0.18};
const Rgb kWhite = {1.0, 1.0, 1.0};
const Rgb kRed = {0.95, 0.3, 0.27};
const Rgb kOrange = {1.0, 0.6, 0.18};
const Rgb kYellow = {1.0, 0.86, 0.25};
const Rgb kGreen = {0.36, 0.78, 0.32};
const Rgb kBlue = {0.25, 0.55, 0.95};
const Rgb kPurple = {0.62, 0.38, 0.85};
const Rgb kPink = {1.0, 0.55, 0.7};
const Rgb kWater = {0.78, 0.92, 1.0};

const ShapeLook kYesLook = {{0.5, 0.88, 0.42}, {0.24, 0.66, 0.27}, {0.13, 0.45, 0.2}};
const ShapeLook kNoLook = {{1.0, 0.55, 0.47}, {0.9, 0.3, 0.27}, {0.66, 0.17, 0.17}};
const ShapeLook kBlueLook = {{0.45, 0.75, 1.0}, {0.2, 0.5, 0.92}, {0.12, 0.32, 0.7}};
const ShapeLook kTealLook = {{0.38, 0.86, 0.84}, {0.12, 0.62, 0.66}, {0.06, 0.42, 0.47}};
const ShapeLook kOrangeLook = {{1.0, 0.75, 0.35}, {0.97, 0.52, 0.12}, {0.72, 0.34, 0.05}};
const ShapeLook kPurpleLook = {{0.74, 0.6, 1.0}, {0.52, 0.36, 0.88}, {0.34, 0.2, 0.64}};
const ShapeLook kGoldLook = {{1.0, 0.93, 0.45}, {1.0, 0.74, 0.1}, {0.8, 0.52, 0.02}};

// ---------------------------------------------------------------------------
// Dialog archives: texts (languages.cpp)
// ---------------------------------------------------------------------------

// Where the text of that key is drawn; fails the build for a key with no place.
const TextPlace& textPlace(const char* key);
// Sets a text into its place: shrinks it until it fits box, or fails the build naming the text, language and sizes.
void setText(const Sheet& s, const TextPlace& place, const std::string& text, const Area& box, const Rgb& outline);
// Sets the table's text of that key into its place (a help label's inside its bubble).
void setPlacedText(const Sheet& s, const char* key, const TextTable& texts, const Rgb& outline = kOutline);
// A short fixed word or number centred on its ink at (cx, cz): digits, "www", "?", "i".
void setMark(const Sheet& s, const char* text, double cx, double cz, double size, bool bold, const Rgb& fill,
             const Rgb* outline, double outlineShare = 0.14);
// A layout of the text in Andika at sizeUnits, in design pixels whatever the texture's scale; the caller unrefs it.
PangoLayout* newLayout(const Sheet& s, const std::string& text, double sizeUnits, bool bold);
// Fails when a letter of the layout is missing from Andika or set in another font.
void checkLetters(const Sheet& s, PangoLayout* layout, const char* what);

// ---------------------------------------------------------------------------
// Dialog archives: sheets and shapes (languages.cpp)
// ---------------------------------------------------------------------------

// A transparent sheet for the image covering area, on a texture with power-of-two sides.
Sheet openSheet(const std::string& image, const std::string& language, const Area& area);
// The same on a texture of exactly width x height texels.
Sheet openSheetSized(const std::string& image, const std::string& language, const Area& area, int width, int height);
// The sheet's drawing as PNG bytes; frees the sheet, or fails the build when drawing failed.
std::vector<uint8_t> closeSheet(Sheet* sheet);
// A length in units as design pixels.
double toPx(double units);
// Where x of the node's plane lies on the sheet, in design pixels from its left edge.
double px(const Sheet& s, double x);
// Where z of the node's plane lies on the sheet, in design pixels down from its top edge.
double pz(const Sheet& s, double z);
// The area with every edge moved out by `by` (in when negative).
Area grown(const Area& a, double by);
// The area of that size centred at (cx, cz).
Area centred(double cx, double cz, double w, double h);
// The colour t of the way from a to b.
Rgb mix(const Rgb& a, const Rgb& b, double t);
// Makes the colour cairo's source.
void setColour(cairo_t* cr, const Rgb& c, double alpha = 1.0);
// Adds a rectangle with rounded corners to the current path (the radius is cut to fit).
void roundedPath(const Sheet& s, const Area& a, double radius);
// Adds a circle to the current path.
void circlePath(const Sheet& s, double cx, double cz, double radius);
// Makes a gradient from top at zTop to bottom at zBottom cairo's source.
void setVerticalGradient(const Sheet& s, double zTop, double zBottom, const Rgb& top, const Rgb& bottom,
                         double alpha = 1.0);
// A soft shadow under a rounded shape: layers that widen and fade, a little lower than the shape.
void softShadow(const Sheet& s, const Area& a, double radius, double spread, double alpha);
// A glossy highlight over the upper part of the current clip.
void gloss(const Sheet& s, const Area& a, double radius, double strength);
// A shaded rounded shape: shadow, gradient body, gloss and rim.
void paintShape(const Sheet& s, const Area& a, double radius, const ShapeLook& look, double rim,
                double shadow = 0.12);
// A row of seven little paint drops in rainbow colours, centred at (cx, cz).
void paintDrops(const Sheet& s, double cx, double cz);

// ---------------------------------------------------------------------------
// Dialog archives: icons (languages.cpp)
// ---------------------------------------------------------------------------

// An icon centred at (cx, cz), about `size` units across.
void drawIcon(const Sheet& s, DialogIcon kind, double cx, double cz, double size);
// Starts drawing in an icon's local square: origin at (cx, cz), one local unit = size units, y down.
void beginIcon(const Sheet& s, double cx, double cz, double size);
// Ends drawing in the icon's local square.
void endIcon(const Sheet& s);
// Fills the current path and strokes its edge.
void fillAndEdge(cairo_t* cr, const Rgb& fill, const Rgb& edge, double width);
// A fat stroke with a darker border: drawn twice, wide in the edge colour, then narrower in the fill.
void fatStroke(cairo_t* cr, const Rgb& fill, const Rgb& edge, double width, double border);
// The tick's path in a local square.
void tickPath(cairo_t* cr);
// A gear's path of radius r around the local origin, eight teeth.
void gearPath(cairo_t* cr, double r);
// A four-pointed sparkle of radius r at (cx, cy), filled, in the current coordinates.
void drawSparkle(cairo_t* cr, double cx, double cy, double r, const Rgb& colour);

// ---------------------------------------------------------------------------
// Dialog archives: models (languages.cpp)
// ---------------------------------------------------------------------------

// Adds the sheet as the texture entry and returns a flat quad covering its area at depth y, textured with it.
MeshSource sheetMesh(PakArchive* pak, Sheet* sheet, const std::string& texture, double y);
// Adds the sheet as model + ".png" and the model of one such quad.
void addSheetModel(PakArchive* pak, Sheet* sheet, const std::string& model, double y);

// ---------------------------------------------------------------------------
// Dialog archives: the screens, each adding its entries in the archives' order
// ---------------------------------------------------------------------------

// The backdrop behind every dialog, "menu_alpha" (languages_pieces.cpp).
void addVeil(PakArchive* pak);
// The empty and the ticked tick box (languages_pieces.cpp).
void addTickBoxes(PakArchive* pak);
// The panel frames of the confirmations and about box, menu, help, colour dialog and gate (languages_pieces.cpp).
void addFrames(PakArchive* pak);
// The about box, the same in every language with every language's greeting (languages_about.cpp).
void addAbout(PakArchive* pak, const TextTable* texts);
// The round red close button (languages_pieces.cpp).
void addRoundClose(PakArchive* pak);
// The two web link buttons (languages_pieces.cpp).
void addWebButtons(PakArchive* pak);
// A glowing golden ring of that body size; the piece in front of it covers its middle (languages_pieces.cpp).
void addGlow(PakArchive* pak, const char* key, double w, double h, double radius);
// The help screen's marker and its three mode cards (languages_help.cpp).
void addHelpModeCards(PakArchive* pak);
// The language row's flags and the glow that marks the current one (languages_flags.cpp).
void addLanguageFlags(PakArchive* pak);
// The grown-up gate's keys and digits (languages_gate.cpp).
void addGatePieces(PakArchive* pak);
// The exit, clear and clear-all confirmations of one language (languages_confirmations.cpp).
void addConfirmations(PakArchive* pak, const DialogLanguage& language, const TextTable& texts);
// The settings menu's content in one language (languages_menu.cpp).
void addSettingsMenu(PakArchive* pak, const DialogLanguage& language, const TextTable& texts);
// The help screen's content and its background's labels in one language (languages_help.cpp).
void addHelpScreen(PakArchive* pak, const DialogLanguage& language, const TextTable& texts);
// The worded buttons of one language: yes, no, about, clear all, close (languages_pieces.cpp).
void addWordButtons(PakArchive* pak, const DialogLanguage& language, const TextTable& texts);
// The colour dialog's title in one language (languages_colour.cpp).
void addColourTitle(PakArchive* pak, const DialogLanguage& language, const TextTable& texts);
// The grown-up gate's content, the words of its sums and the notice of its pause in one language
// (languages_gate.cpp).
void addGateContent(PakArchive* pak, const DialogLanguage& language, const TextTable& texts);
// The family page dialog's progress bar fill, in three pieces (languages_family_page.cpp).
void addFamilyPagePieces(PakArchive* pak);
// The family page dialog's two contents in one language: while a page is made, and when none could be
// (languages_family_page.cpp).
void addFamilyPageContent(PakArchive* pak, const DialogLanguage& language, const TextTable& texts);
// Printing's pieces: the menu's printer button and the choice's two picture cards (languages_print.cpp).
void addPrintPieces(PakArchive* pak);
// Printing's contents in one language: the choice's title and captions, and the four messages (going to the
// printer, sent, no printer, failed) (languages_print.cpp).
void addPrintContent(PakArchive* pak, const DialogLanguage& language, const TextTable& texts);
// The room inside the bubble of a help label's text; false for a text that is no help label (languages_help.cpp).
bool helpLabelRoom(const char* key, Area* room);
