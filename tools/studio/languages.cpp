// Dialog archives: "langall.pak" with the images every language shares (the
// backdrop veil, panel frames, tick boxes, round close button, web buttons,
// help mode cards and marker, language flags, the about box, the grown-up
// gate's answer button and digits) and one archive per interface language with
// the texts drawn as images (confirmations, the settings and help contents,
// the help labels, worded buttons, the colour dialog's title, the grown-up
// gate's request and sum). Every text is set with Pango in the Andika font, measured
// against the place it is drawn into, shrunk a little when needed, and the
// build fails when it still does not fit.
//
// This file holds what the screens share: the texts read from the PO files
// and the place of each, the setting of a text into its place, the layout
// checks, the drawing kit (sheets, shapes, icons) and the order in which the
// archives are assembled. Each screen's own images are drawn in a
// languages_<screen>.cpp of its own.
//
// Dialog pieces hang under nodes turned -90 degrees about X: a model point
// (x, y, z) lands at the node's position + (x, z, -y), so the images are drawn
// in the model's x/z plane (x right, z up) and y is depth (negative is nearer).
#include "tools/studio/po_file.h"
#include "tools/studio/studio.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// A piece of a dialog where the game puts it (centre and size of its body), for the build-time layout check.
struct PiecePlace {
    // Only the messages of checkLayouts print this; several pieces may share a key, such as the
    // four tick boxes of the settings menu, so it need not be unique.
    const char* key;
    // The piece's centre (x, z) in the dialog's model plane and its full width and height;
    // checkLayouts turns them into a box with centred(), so a piece at (1, 0) that is 2 wide spans
    // x from 0 to 2.
    double x, z, w, h;
};

// A dialog's frame and the pieces the game places on it.
struct DialogLayout {
    // Names the dialog in failure messages only.
    const char* name;
    // The frame's body: checkLayouts grows it by kFrameShadow to test it against the screen and
    // shrinks it by kFrameRim to get the paper the pieces must stay on.
    Area frame;
    // Each piece is tested against every later one, so the order of the list does not change the
    // result.
    std::vector<PiecePlace> pieces;
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

const DialogLanguage kLanguages[kLanguageCount] = {{"en", "langen.pak", "English"},
                                                   {"de", "langde.pak", "German"},
                                                   {"es", "langes.pak", "Spanish"},
                                                   {"ru", "langru.pak", "Russian"},
                                                   {"fr", "langfr.pak", "French"}};

// The texts: the template (English) and one PO file per language, code + ".po", in the texts folder.
static const char* const kTemplateName = "tintaria.pot";
// translatorNote starts a new "#. " line when the next word would take the current line past this
// many characters; a single word longer than this still gets a line of its own.
static const size_t kNoteWidth = 76;  // columns of a translator's note, after its "#. "

// Both checkFontInstalled and checkLetters compare the family name Pango actually resolved against
// this exact string, so a substitute font fails the build instead of being used quietly.
static const char* const kFontFamily = "Andika";
// Pango lays text out in these design pixels, and toPx, px and pz convert units with this factor:
// a text size of 0.48 units is 48 design pixels. openSheetSized scales cairo so the design-pixel
// drawing fills whatever texture size was chosen.
static const double kDesignPx = 100.0;      // design pixels per unit
// textureSide picks the smallest power of two, from 16 up to 2048, that gives at least this many
// texels per unit: a side of 4.4 units needs 352 texels and gets 512.
static const double kTexelsPerUnit = 80.0;  // at least this many texels per unit on a texture
// setText never tries a size below this share of the place's size; it is also printed as a
// percentage (72) in the header comment of new PO files, so translators see the same limit.
static const double kMinTextScale = 0.72;   // a text may shrink to this share of its preferred size
// Each try in setText multiplies the size by this: ten steps reach about 0.737 of the preferred
// size, and the eleventh would fall below kMinTextScale, so eleven sizes are tried for each line
// limit.
static const double kShrinkStep = 0.97;
// Passed to pango_layout_set_line_spacing as a factor of the font's own line height, so it only
// changes the distance between the lines of one text.
static const float kLineSpacing = 0.82f;    // share of the font's own line height

// Panels must fit a 4:3 screen at their depth (eye depth 18.5: half width 10.2, half height 7.66).
static const double kPanelMaxX = 9.5, kPanelMaxZ = 7.0;

// Every dialog's frame and its pieces at their places, checked when the archives are built.
static const DialogLayout kDialogLayouts[] = {
    {"confirmation",
     kConfirmFrame,
     {{"button_ok", kConfirmOkX, kConfirmButtonsZ, kWordButtonW, kWordButtonH},
      {"button_cancel", kConfirmCancelX, kConfirmButtonsZ, kWordButtonW, kWordButtonH}}},
    {"about",
     kConfirmFrame,
     {{"button_close", kAboutCloseX, kAboutCloseZ, kCloseWordW, kCloseWordH},
      {"button_facebook", kAboutFacebookX, kAboutLinksZ, kWebButtonW, kWebButtonH},
      {"button_twitter", kAboutTwitterX, kAboutLinksZ, kWebButtonW, kWebButtonH}}},
    {"settings",
     kMenuFrame,
     {{"checkbox", kMenuCheckX, kMenuNumbersZ, kCheckSide, kCheckSide},
      {"checkbox", kMenuCheckX, kMenuDetailZ, kCheckSide, kCheckSide},
      {"checkbox", kMenuCheckX, kMenuSoundZ, kCheckSide, kCheckSide},
      {"checkbox", kMenuCheckX, kMenuMusicZ, kCheckSide, kCheckSide},
      {"button_close", kMenuCloseX, kMenuCloseZ, 2 * kCloseRadius, 2 * kCloseRadius},
      {"setup_button_about", kMenuSideX, kMenuAboutZ, kSideButtonW, kSideButtonH},
      {"setup_button_clearall", kMenuSideX, kMenuClearAllZ, kSideButtonW, kSideButtonH},
      {"button_facebook", kMenuWebX, kMenuWebZ, kWebButtonW, kWebButtonH},
      {"setup_button_print", kMenuPrintX, kMenuPrintZ, kPrintButtonW, kPrintButtonH},
      {"setup_lang_en", kFlagX[0], kFlagZ, kFlagW, kFlagH},
      {"setup_lang_de", kFlagX[1], kFlagZ, kFlagW, kFlagH},
      {"setup_lang_es", kFlagX[2], kFlagZ, kFlagW, kFlagH},
      {"setup_lang_ru", kFlagX[3], kFlagZ, kFlagW, kFlagH},
      {"setup_lang_fr", kFlagX[4], kFlagZ, kFlagW, kFlagH}}},
    {"help",
     kHelpFrame,
     {{"help_mode1", kModeX[0], kModeZ, kModeCardW, kModeCardH},
      {"help_mode2", kModeX[1], kModeZ, kModeCardW, kModeCardH},
      {"help_mode3", kModeX[2], kModeZ, kModeCardW, kModeCardH},
      {"checkbox", kHelpCheckX, kHelpCheckZ, kCheckSide, kCheckSide}}},
    {"colour", kColourFrame, {{"button_close", kColourCloseX, kColourCloseZ, 2 * kCloseRadius, 2 * kCloseRadius}}},
    {"gate",
     kGateFrame,
     {{"button_close", kGateCloseX, kGateCloseZ, 2 * kCloseRadius, 2 * kCloseRadius},
      {"the sum's slate", (kGateSlate.x0 + kGateSlate.x1) / 2, (kGateSlate.z0 + kGateSlate.z1) / 2,
       kGateSlate.x1 - kGateSlate.x0, kGateSlate.z1 - kGateSlate.z0},
      {"the answer's box", kGateDisplayX, kGateDisplayZ, kGateDisplayW, kGateDisplayH},
      {"gate_key 1", kGateKeyX[0], kGateKeyZ[0], kGateKeySide, kGateKeySide},
      {"gate_key 2", kGateKeyX[1], kGateKeyZ[0], kGateKeySide, kGateKeySide},
      {"gate_key 3", kGateKeyX[2], kGateKeyZ[0], kGateKeySide, kGateKeySide},
      {"gate_key 4", kGateKeyX[3], kGateKeyZ[0], kGateKeySide, kGateKeySide},
      {"gate_key 5", kGateKeyX[4], kGateKeyZ[0], kGateKeySide, kGateKeySide},
      {"gate_key 6", kGateKeyX[0], kGateKeyZ[1], kGateKeySide, kGateKeySide},
      {"gate_key 7", kGateKeyX[1], kGateKeyZ[1], kGateKeySide, kGateKeySide},
      {"gate_key 8", kGateKeyX[2], kGateKeyZ[1], kGateKeySide, kGateKeySide},
      {"gate_key 9", kGateKeyX[3], kGateKeyZ[1], kGateKeySide, kGateKeySide},
      {"gate_key 0", kGateKeyX[4], kGateKeyZ[1], kGateKeySide, kGateKeySide},
      {"gate_back", kGateBackX, kGateSideKeysZ, kGateKeySide, kGateKeySide},
      {"gate_ok", kGateOkX, kGateSideKeysZ, kGateKeySide, kGateKeySide}}},
    {"family page (making)",
     kConfirmFrame,
     {{"progress bar", (kFamilyBarX0 + kFamilyBarX1) / 2, kFamilyBarZ, kFamilyBarX1 - kFamilyBarX0, kFamilyBarHeight}}},
    {"family page (failed)", kConfirmFrame, {{"family_button_ok", kFamilyOkX, kFamilyBarZ, kWordButtonW, kWordButtonH}}},
    {"print choice",
     kConfirmFrame,
     {{"print_painted", kPrintCardX[0], kPrintCardZ, kPrintCardW, kPrintCardH},
      {"print_numbered", kPrintCardX[1], kPrintCardZ, kPrintCardW, kPrintCardH},
      {"button_close", kPrintCloseX, kPrintCloseZ, 2 * kCloseRadius, 2 * kCloseRadius}}},
    {"print message", kConfirmFrame, {{"family_button_ok", kFamilyOkX, kFamilyBarZ, kWordButtonW, kWordButtonH}}},
};

// The room of a word of the grown-up gate's sums on its own image, centred on the node the game puts it on.
static const Area kGateSmallWord = {-kGateSmallWordW / 2, -kGateWordH / 2, kGateSmallWordW / 2, kGateWordH / 2};
// The room for the number words 11 to 19: as tall as kGateSmallWord but with its own width,
// centred on the same node origin.
static const Area kGateTeenWord = {-kGateTeenWordW / 2, -kGateWordH / 2, kGateTeenWordW / 2, kGateWordH / 2};

// Every text of the tables and where it goes.
static const TextPlace kTextPlaces[] = {
    {"exit.question", "menu_exit", {-1.55, -0.85, 4.4, 2.8}, 0.52, true, 4, PANGO_ALIGN_CENTER, INK_DARK,
     "The exit confirmation (Escape or the stop button): the question, right of a door, above the Yes and "
     "No buttons"},
    {"clear.question", "menu_clear", {-1.55, -0.85, 4.4, 2.8}, 0.52, true, 4, PANGO_ALIGN_CENTER, INK_DARK,
     "The confirmation of the toolbar's clear button: the question, right of a picture, above the Yes and "
     "No buttons"},
    {"clearall.question", "menu_clearall", {-1.55, -0.85, 4.4, 2.8}, 0.52, true, 4, PANGO_ALIGN_CENTER, INK_DARK,
     "The confirmation of \"Clear all\" in the settings menu: the question, right of a picture, above the "
     "Yes and No buttons"},
    {"button.yes", "button_ok", {-0.52, -0.4, 1.22, 0.4}, 0.48, true, 1, PANGO_ALIGN_CENTER, INK_WHITE,
     "The green button that answers a confirmation with yes, right of a tick"},
    {"button.no", "button_cancel", {-0.52, -0.4, 1.22, 0.4}, 0.48, true, 1, PANGO_ALIGN_CENTER, INK_WHITE,
     "The red button that answers a confirmation with no, right of a cross"},
    {"button.close", "button_close", {-0.42, -0.38, 1.2, 0.38}, 0.42, true, 1, PANGO_ALIGN_CENTER, INK_WHITE,
     "The red button that closes the About box, right of a cross"},
    {"settings.title", "setup", {-3.15, 2.82, 2.7, 3.42}, 0.48, true, 1, PANGO_ALIGN_LEFT, INK_DARK,
     "The title of the settings menu, right of a gear"},
    {"settings.numbers", "setup", {-2.2, 2.0, 2.75, 2.545}, 0.38, false, 1, PANGO_ALIGN_LEFT, INK_DARK,
     "Settings menu: the switch between colouring by numbers and free colouring, right of its tick box"},
    {"settings.detailed", "setup", {-2.2, 1.317, 4.1, 1.862}, 0.38, false, 1, PANGO_ALIGN_LEFT, INK_DARK,
     "Settings menu: the switch to the pictures with more, smaller parts, right of its tick box"},
    {"settings.sound", "setup", {-2.2, 0.652, 0.45, 1.197}, 0.38, false, 1, PANGO_ALIGN_LEFT, INK_DARK,
     "Settings menu: the switch for the sounds, right of its tick box"},
    {"settings.music", "setup", {-2.2, 0.02, 0.45, 0.565}, 0.38, false, 1, PANGO_ALIGN_LEFT, INK_DARK,
     "Settings menu: the switch for the music, right of its tick box"},
    {"settings.about", "setup_button_about", {-0.66, -0.42, 1.42, 0.42}, 0.4, true, 2, PANGO_ALIGN_CENTER,
     INK_WHITE,
     "Settings menu: the blue button that opens the About box, right of an \"i\""},
    {"settings.clearall", "setup_button_clearall", {-0.66, -0.42, 1.42, 0.42}, 0.4, true, 2, PANGO_ALIGN_CENTER,
     INK_WHITE,
     "Settings menu: the orange button that clears every picture, right of an eraser"},
    {"help.title", "help", {-6.6, 3.88, 6.85, 4.62}, 0.62, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The title of the help screen, which opens at the first start and with F1 or the question mark"},
    {"help.intro", "help", {-6.6, 2.95, 6.85, 3.8}, 0.4, false, 2, PANGO_ALIGN_CENTER, INK_DARK,
     "The help screen, below the title: how to paint"},
    {"help.mode1.title", "help", {-6.8, 2.15, -2.27, 2.75}, 0.38, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The help screen: the name of the first way to play (numbers, simple pictures), above its card"},
    {"help.mode1.text", "help", {-6.8, 1.62, -2.27, 2.15}, 0.32, false, 1, PANGO_ALIGN_CENTER, INK_SOFT,
     "The help screen: the line under the name of the first way to play"},
    {"help.mode2.title", "help", {-2.17, 2.15, 2.36, 2.75}, 0.38, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The help screen: the name of the second way to play (numbers, detailed pictures), above its card"},
    {"help.mode2.text", "help", {-2.17, 1.62, 2.36, 2.15}, 0.32, false, 1, PANGO_ALIGN_CENTER, INK_SOFT,
     "The help screen: the line under the name of the second way to play"},
    {"help.mode3.title", "help", {2.46, 2.15, 7.08, 2.75}, 0.38, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The help screen: the name of the third way to play (free colouring), above its card"},
    {"help.mode3.text", "help", {2.46, 1.62, 7.08, 2.15}, 0.32, false, 1, PANGO_ALIGN_CENTER, INK_SOFT,
     "The help screen: the line under the name of the third way to play"},
    {"help.startup", "help", {-4.2, -2.62, 3.2, -2.02}, 0.36, false, 1, PANGO_ALIGN_LEFT, INK_DARK,
     "The help screen: right of the tick box that shows this screen at every start"},
    {"help.close", "help", {-5.85, -3.92, -2.95, -3.28}, 0.34, false, 1, PANGO_ALIGN_LEFT, INK_DARK,
     "The help screen's legend: what the red button with a cross in the screen's corner does"},
    {"help.help", "help", {-1.23, -3.92, 2.05, -3.28}, 0.34, false, 1, PANGO_ALIGN_LEFT, INK_DARK,
     "The help screen's legend: what the question-mark button does"},
    {"help.menu", "help", {3.4, -3.92, 6.95, -3.28}, 0.34, false, 1, PANGO_ALIGN_LEFT, INK_DARK,
     "The help screen's legend: what the gear button does"},
    // The help labels' boxes are their bubbles (kHelpLabels in languages_help.cpp).
    {"label.colour", "help_bg", {0, 0, 0, 0}, 0.3, true, 2, PANGO_ALIGN_CENTER, INK_DARK,
     "The help screen: a speech bubble pointing at the toolbar button that opens the colour dialog"},
    {"label.reset", "help_bg", {0, 0, 0, 0}, 0.3, true, 2, PANGO_ALIGN_CENTER, INK_DARK,
     "The help screen: a speech bubble pointing at the toolbar button that brings the first colours back"},
    {"label.back", "help_bg", {0, 0, 0, 0}, 0.3, true, 2, PANGO_ALIGN_CENTER, INK_DARK,
     "The help screen: a speech bubble pointing at the toolbar's undo button"},
    {"label.clear", "help_bg", {0, 0, 0, 0}, 0.3, true, 2, PANGO_ALIGN_CENTER, INK_DARK,
     "The help screen: a speech bubble pointing at the toolbar button that clears the picture"},
    {"label.arrows", "help_bg", {0, 0, 0, 0}, 0.3, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The help screen: a speech bubble pointing at the arrows that turn to the other pictures"},
    {"colour.title", "text_void", {-3.95, 2.58, 3.65, 3.32}, 0.44, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The title of the colour dialog, where a paint tube gets a new colour, right of a palette"},
    {"about.greeting", "about", {-3.7, 0.45, 4.2, 1.45}, 0.34, false, 2, PANGO_ALIGN_CENTER, INK_SOFT,
     "The About box: a greeting, set in one block with the other languages' greetings between dots; all "
     "five share the room, so keep it to a few words"},
    // The grown-up gate: a request to the child, the task for the grown-up, the words of the sums (each drawn
    // into an image of its own, which the game sets into the slate), and the notice of the pause.
    {"gate.title", "gate", {-3.8, 2.72, 3.8, 3.45}, 0.52, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate before a link out of the game: the request to the child, right of a grown-up and a child"},
    {"gate.task", "gate", {-5.0, 1.72, 5.0, 2.62}, 0.34, false, 2, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the task for the grown-up, above a sum written in words (such as \"seven × thirteen + "
     "four =\"), the box for the answer, a keypad of ten digits, a key to take a digit back and a key with a tick"},
    {"gate.number2", "gate_number2", kGateSmallWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 2 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.number3", "gate_number3", kGateSmallWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 3 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.number4", "gate_number4", kGateSmallWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 4 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.number5", "gate_number5", kGateSmallWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 5 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.number6", "gate_number6", kGateSmallWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 6 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.number7", "gate_number7", kGateSmallWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 7 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.number8", "gate_number8", kGateSmallWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 8 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.number9", "gate_number9", kGateSmallWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 9 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.number11", "gate_number11", kGateTeenWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 11 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.number12", "gate_number12", kGateTeenWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 12 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.number13", "gate_number13", kGateTeenWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 13 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.number14", "gate_number14", kGateTeenWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 14 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.number15", "gate_number15", kGateTeenWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 15 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.number16", "gate_number16", kGateTeenWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 16 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.number17", "gate_number17", kGateTeenWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 17 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.number18", "gate_number18", kGateTeenWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 18 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.number19", "gate_number19", kGateTeenWord, 0.5, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate: the number 19 as a word, one of the three numbers of a sum such as \"seven × "
     "thirteen + four\" that a grown-up works out"},
    {"gate.wait", "gate_wait", {-3.6, -1.6, 4.7, 0.4}, 0.5, true, 3, PANGO_ALIGN_CENTER, INK_DARK,
     "The grown-up gate after two wrong answers: the keypad is shut for a minute; this notice, right of an "
     "hourglass, covers the sum and the keypad until then"},
    // A page made from a family's own picture (the game opened on a picture file): while it is made, and when
    // it could not be.
    {"family.making", "family_making", {-1.55, -0.85, 4.4, 2.8}, 0.5, true, 4, PANGO_ALIGN_CENTER, INK_DARK,
     "While a page is made from a picture the family opened the game with (a photo or a drawing): the "
     "message right of a photo turning into a page, above a bar that fills as the page is made"},
    {"family.failed", "family_failed", {-1.55, -0.85, 4.4, 2.8}, 0.5, true, 4, PANGO_ALIGN_CENTER, INK_DARK,
     "When no page could be made from a picture the family opened the game with (not a picture the game can "
     "read): the message right of the picture, above the OK button"},
    {"button.ok", "family_button_ok", {-0.52, -0.4, 1.22, 0.4}, 0.48, true, 1, PANGO_ALIGN_CENTER, INK_WHITE,
     "The green button that closes a message (no picture could be made into a page), right of a tick"},
    // Printing the page, from the settings menu once a grown-up has answered the gate: what to print, then
    // how the page went to the printer.
    {"print.choose", "print_choice", {-3.7, 1.72, 3.5, 2.95}, 0.48, true, 1, PANGO_ALIGN_CENTER, INK_DARK,
     "Printing: the question above two big pictures to choose from, the painted picture or a white page "
     "with numbers"},
    {"print.painted", "print_choice", {-3.75, -2.75, 0.05, -1.55}, 0.34, true, 2, PANGO_ALIGN_CENTER, INK_DARK,
     "Printing: below the left picture, which prints the picture as it is painted"},
    {"print.numbered", "print_choice", {0.35, -2.75, 4.15, -1.55}, 0.34, true, 2, PANGO_ALIGN_CENTER, INK_DARK,
     "Printing: below the right picture, which prints the white page with the numbers and a legend of its "
     "colours, to colour with crayons"},
    {"print.sending", "print_sending", {-1.55, -0.85, 4.4, 2.8}, 0.5, true, 4, PANGO_ALIGN_CENTER, INK_DARK,
     "Printing: the message right of a printer while the page is being sent to it"},
    {"print.sent", "print_sent", {-1.55, -0.85, 4.4, 2.8}, 0.5, true, 4, PANGO_ALIGN_CENTER, INK_DARK,
     "Printing: the message right of a printer once the printer has taken the page, above the OK button"},
    {"print.noprinter", "print_noprinter", {-1.55, -0.85, 4.4, 2.8}, 0.5, true, 4, PANGO_ALIGN_CENTER, INK_DARK,
     "Printing: the message right of a printer when the computer has no printer, above the OK button"},
    {"print.failed", "print_failed", {-1.55, -0.85, 4.4, 2.8}, 0.5, true, 4, PANGO_ALIGN_CENTER, INK_DARK,
     "Printing: the message right of a printer when the page could not be printed, above the OK button"},
};

// ---------------------------------------------------------------------------
// Internal helpers: texts
// ---------------------------------------------------------------------------

static std::string textFolder() {
    // The texts can be read from elsewhere, so a test can check that a text too long fails the build.
    const char* other = getenv("TINTARIA_STUDIO_TEXTS");
    // A variable that is set but empty counts as unset.
    if (other && *other) return other;
    // The default folder lies under the sources the tool was built with.
    return std::string(TINTARIA_STUDIO_SOURCES) + "/assets/texts";
}

// The template lives in the same folder as the language files, so the environment variable moves
// both at once.
static std::string templatePath() { return textFolder() + "/" + kTemplateName; }

// The file name is the language's code, such as "de.po"; readTranslation also checks that the
// header's Language field names the same code.
static std::string languagePath(const DialogLanguage& language) {
    return textFolder() + "/" + language.code + ".po";
}

// A linear search over kTextPlaces; both the PO reader and the old "key = text" reader use it, so
// a key is known exactly when a place for it exists.
static bool isKnownKey(const std::string& key) {
    for (const TextPlace& place : kTextPlaces)
        if (key == place.key) return true;
    return false;
}

// A PO file of the texts; fails the build naming the file and line when it cannot be read.
static PoCatalogue readCatalogue(const std::string& path) {
    // readFileBytes fills the buffer; a false result ends the build before the parser sees
    // anything.
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path.c_str(), bytes)) studioFail("cannot read the texts %s", path.c_str());
    PoCatalogue catalogue;
    std::string error;
    // The parser reports its problem in error, and the message is prefixed with the file's path so
    // the failing file is named.
    if (!parsePoCatalogue(bytes.data(), bytes.size(), &catalogue, &error))
        studioFail("%s, %s", path.c_str(), error.c_str());
    return catalogue;
}

// The key a message's context names; fails on a message without one, an unknown one or one seen before.
static const std::string& messageKey(const std::string& path, const PoMessage& m, const TextTable& seen) {
    // Every message must carry a msgctxt, because the context, not the English msgid, is what ties
    // a text to its place; two places may share the same English.
    if (!m.hasContext)
        studioFail("%s, line %d: a message without msgctxt (each text names its place)", path.c_str(), m.line);
    // The context must name a place in kTextPlaces, so a PO file cannot add texts the build would
    // never draw.
    if (!isKnownKey(m.context))
        studioFail("%s, line %d: unknown text \"%s\" (no place in tools/studio/languages.cpp)", path.c_str(), m.line,
                   m.context.c_str());
    // seen is the table the caller is filling; the key is inserted only after this returns, so a
    // second message with the same context is found here.
    if (seen.count(m.context))
        studioFail("%s, line %d: text \"%s\" given twice", path.c_str(), m.line, m.context.c_str());
    // Returns a reference into the message, which stays valid only as long as the catalogue the
    // caller holds.
    return m.context;
}

// The English texts by key: the template's msgids, one for every place.
static TextTable readTemplate() {
    // The template's path depends on textFolder, so a test can point the build at other texts.
    std::string path = templatePath();
    PoCatalogue catalogue = readCatalogue(path);
    TextTable english;
    // The key is checked before operator[] inserts it, so a repeated context fails rather than
    // overwriting; the value is the English msgid.
    for (const PoMessage& m : catalogue.messages) english[messageKey(path, m, english)] = m.id;
    // With unknown and repeated keys already failing in messageKey, this pass leaves the table
    // holding exactly the keys of kTextPlaces, which readTranslation's english.at() relies on.
    for (const TextPlace& place : kTextPlaces)
        if (!english.count(place.key)) studioFail("%s: text \"%s\" is missing", path.c_str(), place.key);
    return english;
}

// One language's texts by key. Its PO file must translate the template's English as it stands now, with no
// text missing, empty or still marked fuzzy.
static TextTable readTranslation(const DialogLanguage& language, const TextTable& english) {
    // The catalogue read here must be the one for this language; the header check below catches a
    // file copied under another code's name.
    std::string path = languagePath(language);
    PoCatalogue catalogue = readCatalogue(path);
    // An absent Language field gives a string that does not match the code, so the build fails
    // naming what the header said.
    std::string declared = poHeaderField(catalogue, "Language");
    if (declared != language.code)
        studioFail("%s: the header says \"Language: %s\", the file is the one for %s", path.c_str(), declared.c_str(),
                   language.code);
    TextTable table;
    // Each message is checked in file order, so the first bad message stops the build and its line
    // is reported.
    for (const PoMessage& m : catalogue.messages) {
        // messageKey has already failed on an unknown key, so english.at(key) below always finds
        // the key.
        const std::string& key = messageKey(path, m, table);
        // The msgid must equal the template's current English; a translation of older English
        // fails until msgmerge brings the file up to date and the translation is checked.
        if (m.id != english.at(key))
            studioFail("%s, line %d: text \"%s\" translates \"%s\", but the template's English is now \"%s\" (update "
                       "the file with msgmerge and check the translation)",
                       path.c_str(), m.line, key.c_str(), m.id.c_str(), english.at(key).c_str());
        // A fuzzy message may have a translation that no longer matches its English, so it fails
        // even when its msgstr is filled.
        if (m.fuzzy)
            studioFail("%s, line %d: text \"%s\" is marked fuzzy: a translator has to check it", path.c_str(), m.line,
                       key.c_str());
        // An empty msgstr means not translated; it fails rather than falling back to English.
        if (m.text.empty()) studioFail("%s, line %d: text \"%s\" is not translated", path.c_str(), m.line, key.c_str());
        table[key] = m.text;
    }
    // A place with no message in the language file fails here, after every message present has
    // passed the checks above.
    for (const TextPlace& place : kTextPlaces)
        if (!table.count(place.key))
            studioFail("%s: text \"%s\" is missing (msgmerge adds it from the template)", path.c_str(), place.key);
    return table;
}

// Every language's texts, in the order of kLanguages.
static void readTexts(TextTable texts[kLanguageCount]) {
    // The template is read once, and its English is the reference every language's msgids are
    // compared with.
    TextTable english = readTemplate();
    // texts[i] belongs to kLanguages[i]; buildLanguages and the shared archive rely on that index
    // order.
    for (int i = 0; i < kLanguageCount; ++i) texts[i] = readTranslation(kLanguages[i], english);
}

// ---------------------------------------------------------------------------
// Internal helpers: sheets
// ---------------------------------------------------------------------------

static int textureSide(double units) {
    // Starting at 16 means even a tiny area gets a 16-texel side.
    int side = 16;
    while (side < units * kTexelsPerUnit && side < 2048) side *= 2;
    return side;
}

// ---------------------------------------------------------------------------
// Internal helpers: letters
// ---------------------------------------------------------------------------

// Whether a line of the wrapped layout starts inside a word (Pango breaks a word that is too long for a line).
static bool breaksInsideWord(PangoLayout* layout, const std::string& text) {
    // The lines stay owned by the layout; nothing here frees them.
    GSList* lines = pango_layout_get_lines_readonly(layout);
    bool first = true;
    for (GSList* l = lines; l; l = l->next) {
        PangoLayoutLine* line = (PangoLayoutLine*)l->data;
        // start_index is a byte offset into the UTF-8 text; the first line is skipped because it
        // starts the text itself.
        if (!first && line->start_index > 0) {
            // The byte before the line's start is ASCII only for the characters tested here; the
            // last byte of a multibyte letter is never a space, newline or hyphen, so a break
            // after such a letter counts as inside a word.
            char before = text[line->start_index - 1];
            // Breaks after a space, an explicit line break or a hyphen are ordinary; a break after
            // any other character means the line starts inside a word, and setText treats that
            // text as not fitting.
            if (before != ' ' && before != '\n' && before != '-') return true;
        }
        first = false;
    }
    return false;
}

// The room a text has: its place's box, or for a help label the inside of its bubble.
static Area placeRoom(const TextPlace& place) {
    // Filled by helpLabelRoom only when the key belongs to a help label; otherwise it is unused.
    Area bubble;
    // The help labels' boxes in kTextPlaces are all zero, so their room must come from here.
    if (helpLabelRoom(place.key, &bubble)) return bubble;
    // Every other text uses the box of its place, in the dialog's units.
    return place.box;
}

// ---------------------------------------------------------------------------
// Internal helpers: icons
// ---------------------------------------------------------------------------

static void localRounded(cairo_t* cr, double x0, double y0, double x1, double y1, double r) {
    // A new sub-path keeps cairo from drawing a line from the current point to the first arc.
    cairo_new_sub_path(cr);
    // The corners go top-right, bottom-right, bottom-left, top-left in a y-down space, each arc
    // joined to the last by a straight side; the radius is not clamped, unlike roundedPath, so
    // callers pass one no larger than half the shorter side.
    cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
    cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Two separate strokes in local icon units, spanning 0.22 either side of the centre; the caller
// strokes them, as a path without area has nothing to fill.
static void crossPath(cairo_t* cr) {
    cairo_move_to(cr, -0.22, -0.22);
    cairo_line_to(cr, 0.22, 0.22);
    cairo_move_to(cr, 0.22, -0.22);
    cairo_line_to(cr, -0.22, 0.22);
}

// A small framed landscape in local icon units: a white card with an outline, a blue inset, a
// yellow sun and a green hill.
static void drawPictureFrame(cairo_t* cr, double x0, double y0, double x1, double y1) {
    localRounded(cr, x0, y0, x1, y1, 0.06);
    fillAndEdge(cr, kWhite, kOutline, 0.035);
    // The inset is 0.06 inside the card on every side, which leaves a white border inside the
    // outline.
    localRounded(cr, x0 + 0.06, y0 + 0.06, x1 - 0.06, y1 - 0.06, 0.03);
    setColour(cr, kWater);
    cairo_fill(cr);
    double w = x1 - x0, h = y1 - y0;
    // The sun sits 70% across and 32% down the frame, with a radius of 13% of the frame's height.
    cairo_arc(cr, x0 + w * 0.7, y0 + h * 0.32, h * 0.13, 0, 2 * M_PI);
    setColour(cr, kYellow);
    cairo_fill(cr);
    // The hill runs from the inset's bottom-left corner, curves up to 62% down the right edge,
    // then closes along the bottom.
    cairo_move_to(cr, x0 + 0.06, y1 - 0.06);
    cairo_curve_to(cr, x0 + w * 0.3, y0 + h * 0.45, x0 + w * 0.55, y0 + h * 0.6, x1 - 0.06, y0 + h * 0.62);
    cairo_line_to(cr, x1 - 0.06, y1 - 0.06);
    cairo_close_path(cr);
    setColour(cr, kGreen);
    cairo_fill(cr);
}

// The save and restore keep the translation, rotation and scale local to the eraser.
static void drawEraser(cairo_t* cr, double cx, double cy, double scale) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Tilted by -0.6 radians (about 34 degrees).
    cairo_rotate(cr, -0.6);
    cairo_scale(cr, scale, scale);
    localRounded(cr, -0.3, -0.14, 0.3, 0.14, 0.06);
    setColour(cr, kPink);
    cairo_fill(cr);
    // The blue sleeve covers the right part of the pink body, from 0.02 to 0.3.
    localRounded(cr, 0.02, -0.14, 0.3, 0.14, 0.06);
    setColour(cr, kBlue);
    cairo_fill(cr);
    // A white band at the sleeve's left edge.
    cairo_rectangle(cr, 0.0, -0.14, 0.06, 0.28);
    setColour(cr, kWhite);
    cairo_fill(cr);
    // The whole body's outline is traced again so one stroke goes around the pink and blue parts
    // together.
    localRounded(cr, -0.3, -0.14, 0.3, 0.14, 0.06);
    // The width is divided by the scale so the stroke stays 0.035 wide in the units outside the
    // eraser's transform.
    cairo_set_line_width(cr, 0.035 / scale);
    setColour(cr, kOutline);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// ---------------------------------------------------------------------------
// Internal helpers: importing texts
// ---------------------------------------------------------------------------

static std::string trimmed(const std::string& s) {
    // Carriage returns are trimmed too, so files with CRLF line ends read the same as LF files.
    size_t a = s.find_first_not_of(" \t\r");
    // A line of only blanks gives an empty string, which readKeyTextFile skips as a blank line.
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Only the two-character sequence backslash-n is turned into a line break; any other backslash is
// copied as it stands.
static std::string unescaped(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The check on i + 1 keeps a lone backslash at the end of the text from reading past it;
        // it is copied unchanged.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Texts in the form they had before the PO files: UTF-8 "key = text" lines,
// "#" comments, "\n" in a text for a line break. A file may hold any of the
// keys; fails on an unreadable file, a malformed line, an unknown or repeated
// key or an empty text.
static TextTable readKeyTextFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path.c_str(), bytes)) studioFail("cannot read the texts %s", path.c_str());
    // The whole file is checked as UTF-8 at once, so a bad byte fails the file without naming a
    // line.
    std::string all(bytes.begin(), bytes.end());
    if (!g_utf8_validate(all.c_str(), (gssize)all.size(), nullptr)) studioFail("%s is not UTF-8", path.c_str());
    TextTable table;
    size_t start = 0;
    int lineNumber = 0;
    while (start < all.size()) {
        // A last line without a newline still ends at the text's end.
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        // Trimming removes the CR of CRLF files along with surrounding blanks.
        std::string content = trimmed(all.substr(start, end - start));
        // The next line starts after the newline; at the end of the text this moves past the size
        // and ends the loop.
        start = end + 1;
        // Lines are counted from 1 and include blank and comment lines, so the numbers in messages
        // match an editor's.
        ++lineNumber;
        // Only a line whose first non-blank character is "#" is a comment; a "#" later in a line
        // belongs to the text.
        if (content.empty() || content[0] == '#') continue;
        // The first "=" splits key from text, so the text may hold more: "a = b = c" gives key "a"
        // and text "b = c".
        size_t equals = content.find('=');
        if (equals == std::string::npos) studioFail("%s:%d: expected \"key = text\"", path.c_str(), lineNumber);
        std::string key = trimmed(content.substr(0, equals));
        // Trimming happens before unescaping, so a "\n" written at either end survives as a line
        // break.
        std::string text = unescaped(trimmed(content.substr(equals + 1)));
        if (!isKnownKey(key)) studioFail("%s:%d: unknown text key \"%s\"", path.c_str(), lineNumber, key.c_str());
        // A key may appear once per file; the other language files are read separately, so each
        // may hold it once.
        if (table.count(key)) studioFail("%s:%d: text \"%s\" given twice", path.c_str(), lineNumber, key.c_str());
        // An empty text fails here instead of reaching the PO files as an empty translation.
        if (text.empty()) studioFail("%s:%d: text \"%s\" is empty", path.c_str(), lineNumber, key.c_str());
        table[key] = text;
    }
    return table;
}

// How many letters of ordinary words fit one line of the place's room at the text's full size.
static int lettersPerLine(const TextPlace& place) {
    // The sample has 43 characters including its spaces, so the average covers the gaps between
    // words too.
    static const char sample[] = "the quick brown fox jumps over the lazy dog";
    // A 16 by 16 sheet gives Pango a cairo context to measure with; newLayout lays out in design
    // pixels without hinting, so the texture size does not change the measure.
    Sheet s = openSheetSized("measure", "en", Area{0, 0, 1, 1}, 16, 16);
    // Set at the place's full size and weight, the size translatorNote promises the letter count
    // for.
    PangoLayout* layout = newLayout(s, sample, place.size, place.bold);
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    // The layout is released before the sheet closes, as the layout was made from the sheet's
    // cairo context.
    g_object_unref(layout);
    closeSheet(&s);
    // Logical width in design pixels, over kDesignPx, over 43 characters gives the average width
    // of one character in units.
    double letterWidth = (double)logical.width / PANGO_SCALE / kDesignPx / (double)(sizeof sample - 1);
    Area room = placeRoom(place);
    // Truncated toward zero: if letters averaged 0.25 units, the 5.95 units of the exit question's
    // box would give 23 letters.
    return (int)((room.x1 - room.x0) / letterWidth);
}

// The note for translators, as "#." lines: where the text appears and how much room it has.
static std::string translatorNote(const TextPlace& place) {
    // Every place needs a note, because importDialogTexts writes it above each new message for the
    // translators.
    if (!place.where)
        studioFail("text \"%s\" has no note for translators (the last column of its place in kTextPlaces)", place.key);
    // A place of one line is worded "one line"; others say "at most N lines".
    std::string lines = place.maxLines == 1 ? "one line" : studioFormat("at most %d lines", place.maxLines);
    // The note names the image the text is drawn into and the letters of one line at full size
    // from lettersPerLine.
    std::string note = studioFormat("%s (image \"%s\"). Room: %s of about %d letters.", place.where, place.image,
                                    lines.c_str(), lettersPerLine(place));
    std::string out, line;
    size_t at = 0;
    while (at < note.size()) {
        // Words are split at single spaces; the note has no other blanks to split at.
        size_t space = note.find(' ', at);
        if (space == std::string::npos) space = note.size();
        std::string word = note.substr(at, space - at);
        // Moving past the space; after the last word this passes the note's end and stops the
        // loop.
        at = space + 1;
        // A full line is written out before the word that would take it past kNoteWidth: a line of
        // 70 characters and a word of 8 make 79, so the word starts the next line.
        if (!line.empty() && line.size() + 1 + word.size() > kNoteWidth) {
            out += "#. " + line + "\n";
            line.clear();
        }
        // The first word of a line takes no leading space.
        line += (line.empty() ? "" : " ") + word;
    }
    // The last line is always written, so a short note gives a single "#. " line.
    return out + "#. " + line + "\n";
}

// One message of a PO file, after a blank line.
static std::string poEntry(const std::string& note, const char* key, const std::string& english,
                           const std::string& text) {
    // The leading newline leaves a blank line between this entry and the one before; the template
    // passes an empty text, so its msgstr is empty.
    return "\n" + note + "msgctxt " + poQuoted(key) + "\nmsgid " + poQuoted(english) + "\nmsgstr " + poQuoted(text) +
           "\n";
}

// The first lines of a new PO file: whose it is and the header entry; no language for the template.
static std::string poFileStart(const DialogLanguage* language) {
    // The creation date is the time of the import, in UTC, so it does not depend on the machine's
    // time zone.
    time_t now = time(nullptr);
    struct tm utc;
    // gmtime_r writes into utc, which is the caller's own buffer.
    gmtime_r(&now, &utc);
    char date[32];
    strftime(date, sizeof date, "%Y-%m-%d %H:%M+0000", &utc);
    // A language file names its language in its first comment; the template is described as the
    // template.
    std::string out = language ? std::string("# ") + language->name + " texts of the tintaria dialogs.\n"
                               : "# The texts of the tintaria dialogs: the template of their translations.\n";
    out += "# Copyright (C) 2026 The Tintaria developers\n"
           "# This file is distributed under the MIT licence, like the rest of tintaria.\n"
           "#\n"
           "# Each text is drawn into a dialog image when the archives are built. Its\n"
           "# note says where, and how many letters of ordinary words fit there at full\n"
           "# size; a longer text is set smaller, down to " +
           std::to_string((int)lround(kMinTextScale * 100)) +
           "% of that size, and one that\n"
           "# still does not fit fails the build, naming the text and its language.\n";
    // The template's header entry is marked fuzzy, as is usual for a gettext template.
    if (!language) out += "#, fuzzy\n";
    out += "msgid \"\"\nmsgstr \"\"\n\"Project-Id-Version: tintaria\\n\"\n"
           "\"Report-Msgid-Bugs-To: games@tintaria.example\\n\"\n";
    // Both kinds of file record when they were started.
    out += std::string("\"POT-Creation-Date: ") + date + "\\n\"\n";
    // A language file fills in its own revision date, team and Language field; readTranslation
    // later requires that Language field to equal the code.
    if (language) {
        out += std::string("\"PO-Revision-Date: ") + date + "\\n\"\n" +
               "\"Last-Translator: The Tintaria developers <games@tintaria.example>\\n\"\n" +
               "\"Language-Team: " + language->name + "\\n\"\n" + "\"Language: " + language->code + "\\n\"\n";
    } else {
        // The template keeps gettext's placeholder header fields and an empty Language, to be
        // filled in for each language.
        out += "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
               "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
               "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
               "\"Language: \\n\"\n";
    }
    // The texts are declared UTF-8 with 8-bit transfer, which matches how readKeyTextFile
    // validated them.
    return out + "\"MIME-Version: 1.0\\n\"\n"
                 "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                 "\"Content-Transfer-Encoding: 8bit\\n\"\n";
}

static bool fileExists(const std::string& path) {
    // Any entry stat can see counts, whatever its kind.
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Appends the entries to a PO file, starting it with its header when it is new.
static void appendToPoFile(const std::string& path, const DialogLanguage* language, const std::string& entries) {
    std::vector<uint8_t> bytes;
    // A missing file is not an error here; only an existing file that cannot be read fails.
    if (fileExists(path) && !readFileBytes(path.c_str(), bytes)) studioFail("cannot read %s", path.c_str());
    // A new file, or an existing file with no bytes, starts with its header; otherwise the old
    // content is kept unchanged.
    std::string all = bytes.empty() ? poFileStart(language) : std::string(bytes.begin(), bytes.end());
    // The content is never empty here: the header ends with a newline, or the old bytes are
    // non-empty; a missing final newline is added so the new entries start on a line of their own.
    if (all.back() != '\n') all += '\n';
    all += entries;
    // The file is rewritten whole, in binary mode, so the bytes written are exactly the string
    // built here.
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) studioFail("cannot write %s", path.c_str());
    // A short write and a failing close are both checked, since buffered data may fail only when
    // the file is closed.
    bool written = fwrite(all.data(), 1, all.size(), file) == all.size();
    if (fclose(file) != 0 || !written) studioFail("cannot write %s", path.c_str());
}

// ---------------------------------------------------------------------------
// Internal helpers: archives
// ---------------------------------------------------------------------------

// Fails when a frame with its shadow would not fit a 4:3 screen, or a piece at its place would stick out of
// its frame's paper or touch another piece: the images are drawn for these places.
static void checkLayouts() {
    for (const DialogLayout& dialog : kDialogLayouts) {
        // outer is the frame with its shadow, which must fit the screen; paper is the frame less
        // its rim, which the pieces must stay on.
        Area outer = grown(dialog.frame, kFrameShadow), paper = grown(dialog.frame, -kFrameRim);
        // The frame must lie within plus and minus kPanelMaxX across and kPanelMaxZ up and down.
        if (outer.x0 < -kPanelMaxX || outer.x1 > kPanelMaxX || outer.z0 < -kPanelMaxZ || outer.z1 > kPanelMaxZ)
            studioFail("the %s frame does not fit a 4:3 screen at its depth", dialog.name);
        for (size_t i = 0; i < dialog.pieces.size(); ++i) {
            const PiecePlace& p = dialog.pieces[i];
            // The piece's box from its centre and size.
            Area a = centred(p.x, p.z, p.w, p.h);
            // The comparisons are strict, so a piece whose edge lies exactly on the paper's edge
            // passes.
            if (a.x0 < paper.x0 || a.x1 > paper.x1 || a.z0 < paper.z0 || a.z1 > paper.z1)
                studioFail("\"%s\" at (%.3f, %.3f) sticks out of the %s frame", p.key, p.x, p.z, dialog.name);
            // Each pair is tested once, the earlier piece against every later one.
            for (size_t j = i + 1; j < dialog.pieces.size(); ++j) {
                const PiecePlace& q = dialog.pieces[j];
                Area b = centred(q.x, q.z, q.w, q.h);
                // The boxes overlap only when they share area: a piece spanning x from 0 to 1 and
                // one from 1 to 2 pass, because 1 < 1 is false.
                if (a.x0 < b.x1 && b.x0 < a.x1 && a.z0 < b.z1 && b.z0 < a.z1)
                    studioFail("\"%s\" and \"%s\" overlap in the %s dialog", p.key, q.key, dialog.name);
            }
        }
    }
}

// Makes sure the letters come from Andika, not from a font the machine happens to pick instead.
static void checkFontInstalled() {
    // The default map resolves names through the machine's font configuration, which substitutes
    // another family when the wanted one is missing.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* want = pango_font_description_from_string(kFontFamily);
    // Loads the best match for the family name; it may give no font at all, which leaves the
    // family empty and fails below.
    PangoFont* font = pango_font_map_load_font(map, context, want);
    std::string family;
    if (font) {
        PangoFontDescription* got = pango_font_describe(font);
        // A font without a family name also leaves the string empty.
        if (pango_font_description_get_family(got)) family = pango_font_description_get_family(got);
        pango_font_description_free(got);
        // The font and its description are released before the comparison, so nothing leaks on the
        // way to a failure.
        g_object_unref(font);
    }
    pango_font_description_free(want);
    g_object_unref(context);
    // The resolved family must be exactly kFontFamily; any other match means the wanted font is
    // not installed.
    if (family != kFontFamily)
        studioFail("the font %s is not installed (Debian: fonts-sil-andika); found \"%s\" instead", kFontFamily,
                   family.c_str());
}

// Each screen adds its entries in a fixed order, so the same sources give the same archive bytes.
static void buildSharedArchive(const std::string& outDir, const TextTable* texts) {
    // The shared archive holds the images that are the same in every language.
    PakArchive pak;
    addVeil(&pak);
    addTickBoxes(&pak);
    addFrames(&pak);
    // The About box gets every language's texts at once, because its greetings of all languages
    // are set together in one block.
    addAbout(&pak, texts);
    addRoundClose(&pak);
    addWebButtons(&pak);
    addHelpModeCards(&pak);
    addLanguageFlags(&pak);
    addGatePieces(&pak);
    addFamilyPagePieces(&pak);
    addPrintPieces(&pak);
    // Written as "langall.pak" into the output folder.
    studioWrite(&pak, outDir, "langall.pak");
}

static void buildLanguageArchive(const std::string& outDir, const DialogLanguage& language,
                                 const TextTable& texts) {
    // One archive for each language, holding only the images that carry words.
    PakArchive pak;
    addConfirmations(&pak, language, texts);
    addSettingsMenu(&pak, language, texts);
    addHelpScreen(&pak, language, texts);
    addWordButtons(&pak, language, texts);
    addColourTitle(&pak, language, texts);
    addGateContent(&pak, language, texts);
    addFamilyPageContent(&pak, language, texts);
    addPrintContent(&pak, language, texts);
    // Named by the language's archive field, such as "langde.pak".
    studioWrite(&pak, outDir, language.archive);
}

// ---------------------------------------------------------------------------
// Public operations: texts
// ---------------------------------------------------------------------------

const TextPlace& textPlace(const char* key) {
    // A linear search by name; the kTextPlaces table is small.
    for (const TextPlace& place : kTextPlaces)
        if (strcmp(place.key, key) == 0) return place;
    // An unknown key ends the build, so callers always get a real place.
    studioFail("no place for the text \"%s\"", key);
}

// Sets a text into its place: shrinks it until it fits, or fails the build naming the text, language and sizes.
void setText(const Sheet& s, const TextPlace& place, const std::string& text, const Area& box, const Rgb& outline) {
    // The box is in the dialog's units; widths and heights are compared after dividing Pango's
    // measures by kDesignPx.
    const double boxW = box.x1 - box.x0, boxH = box.z1 - box.z0;
    // Fewer lines first: a text takes a second line only when one line would have to shrink too far.
    int lineLimit = 1;
    // Each line limit starts again from the place's full size.
    double size = place.size;
    for (;;) {
        // A new layout for every try, as the font size changes from one try to the next.
        PangoLayout* layout = newLayout(s, text, size, place.bold);
        // The wrap width is the box's width in Pango units, so any text wider than the box is
        // wrapped onto more lines.
        pango_layout_set_width(layout, (int)(toPx(boxW) * PANGO_SCALE));
        // Wraps at word boundaries; a word too long for the line is broken inside, which
        // breaksInsideWord reports.
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        // The alignment works within the wrap width, so centred text is centred in the box.
        pango_layout_set_alignment(layout, place.align);
        std::string what = std::string("\"") + place.key + "\"";
        // Checked on every try, so a letter set in a substitute font fails before any size is
        // judged.
        checkLetters(s, layout, what.c_str());
        // Measured by the letters' ink: accents need room, the font's generous line gap does not.
        PangoRectangle ink, logical;
        pango_layout_get_extents(layout, &ink, &logical);
        // Ink edges in design pixels from the layout's origin; with centred or left alignment the
        // ink may start to the right of 0.
        double inkLeft = (double)ink.x / PANGO_SCALE, inkRight = (double)(ink.x + ink.width) / PANGO_SCALE;
        double width = (inkRight - inkLeft) / kDesignPx;
        // The ink height, without the font's line gap above and below.
        double height = (double)ink.height / PANGO_SCALE / kDesignPx;
        // The layout wraps at the box's width, so a text too wide for one line at this size takes
        // more lines.
        int lines = pango_layout_get_line_count(layout);
        bool broken = breaksInsideWord(layout, text);
        // The ink must lie within the wrap width, with a small tolerance for rounding; a glyph
        // overhanging the layout's left edge fails here.
        bool inside = inkLeft >= -1e-6 && inkRight <= toPx(boxW) + 1e-6;
        // A text fits only when it uses no more lines than the current limit, breaks no word and
        // its ink fits the box both ways.
        bool fits = lines <= lineLimit && !broken && inside && height <= boxH + 1e-6;
        if (fits) {
            // pz(s, box.z1) is the box's top in design pixels; half the spare height is added, and
            // ink.y subtracted so the ink's top, not the layout's, lands there: a box 80 pixels
            // tall, ink 50 tall and ink.y 12 give top + 3, with ink from 15 to 65.
            double top = pz(s, box.z1) + (toPx(boxH) - (double)ink.height / PANGO_SCALE) / 2 -
                         (double)ink.y / PANGO_SCALE;
            cairo_save(s.cr);
            if (place.ink == INK_WHITE) {
                // A soft shadow, a dark outline and white letters: readable on any button colour.
                cairo_move_to(s.cr, px(s, box.x0), top + toPx(0.035));
                pango_cairo_layout_path(s.cr, layout);
                // The shadow stroke is 16% of the text size wide at 35% opacity; the outline after
                // it is 13% wide and opaque, so the shadow shows just below it.
                cairo_set_line_width(s.cr, toPx(size * 0.16));
                setColour(s.cr, outline, 0.35);
                cairo_stroke(s.cr);
                cairo_move_to(s.cr, px(s, box.x0), top);
                pango_cairo_layout_path(s.cr, layout);
                cairo_set_line_width(s.cr, toPx(size * 0.13));
                setColour(s.cr, outline);
                cairo_stroke(s.cr);
                cairo_move_to(s.cr, px(s, box.x0), top);
                setColour(s.cr, kWhite);
                // The white letters are drawn last, over the inner half of both strokes.
                pango_cairo_show_layout(s.cr, layout);
            } else {
                cairo_move_to(s.cr, px(s, box.x0), top);
                // Any ink other than INK_DARK is drawn in kInkSoft here.
                setColour(s.cr, place.ink == INK_DARK ? kInkDark : kInkSoft);
                pango_cairo_show_layout(s.cr, layout);
            }
            cairo_restore(s.cr);
            g_object_unref(layout);
            return;
        }
        g_object_unref(layout);
        // Each try uses 97% of the last size.
        double next = size * kShrinkStep;
        // When the next size would fall below 72% of the preferred size and the place allows more
        // lines, one more line is allowed and the sizes start again at full size: a place of two
        // lines gets eleven tries in one line, then eleven in two, before failing.
        if (next < place.size * kMinTextScale && lineLimit < place.maxLines) {
            ++lineLimit;
            size = place.size;
            continue;
        }
        // No lines are left to add and no smaller size is allowed, so the build fails naming the
        // last size tried and the measures it gave.
        if (next < place.size * kMinTextScale)
            studioFail("text \"%s\" (%s) does not fit image \"%s\": at the smallest size %.3f it takes %.2f x %.2f "
                       "units in %d line%s%s, the place is %.2f x %.2f units for at most %d line%s",
                       place.key, s.language.c_str(), s.image.c_str(), size, width, height, lines,
                       lines == 1 ? "" : "s", broken ? " with a word broken" : "", boxW, boxH, place.maxLines,
                       place.maxLines == 1 ? "" : "s");
        // Continue with the smaller size at the same line limit.
        size = next;
    }
}

void setPlacedText(const Sheet& s, const char* key, const TextTable& texts, const Rgb& outline) {
    // Fails the build for a key without a place.
    const TextPlace& place = textPlace(key);
    // texts holds every key of kTextPlaces once readTexts has run, so at() finds the text; the
    // room is the box or, for a help label, its bubble.
    setText(s, place, texts.at(key), placeRoom(place), outline);
}

// A short fixed word or number centred at (cx, cz): digits, "www", "?", "i".
void setMark(const Sheet& s, const char* text, double cx, double cz, double size, bool bold, const Rgb& fill,
             const Rgb* outline, double outlineShare) {
    // No wrap width is set, so the mark stays on one line, and no fit check is made: the caller
    // chooses a size that fits.
    PangoLayout* layout = newLayout(s, text, size, bold);
    std::string what = std::string("\"") + text + "\"";
    // The mark's letters must come from the same font as the texts.
    checkLetters(s, layout, what.c_str());
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    // Centred on the ink, so digits and signs sit in the middle of their badges.
    double x = px(s, cx) - ((double)ink.x + ink.width / 2.0) / PANGO_SCALE;
    double y = pz(s, cz) - ((double)ink.y + ink.height / 2.0) / PANGO_SCALE;
    cairo_save(s.cr);
    // The outline is optional; without one only the fill is drawn.
    if (outline) {
        cairo_move_to(s.cr, x, y);
        pango_cairo_layout_path(s.cr, layout);
        // The stroke width is outlineShare of the text size, so a larger mark gets a thicker
        // outline.
        cairo_set_line_width(s.cr, toPx(size * outlineShare));
        setColour(s.cr, *outline);
        cairo_stroke(s.cr);
    }
    // The fill is drawn over the stroke at the same origin, covering its inner half.
    cairo_move_to(s.cr, x, y);
    setColour(s.cr, fill);
    pango_cairo_show_layout(s.cr, layout);
    cairo_restore(s.cr);
    g_object_unref(layout);
}

PangoLayout* newLayout(const Sheet& s, const std::string& text, double sizeUnits, bool bold) {
    // The layout takes its context from the sheet's cairo context, including its transform, which
    // the matrix line below removes.
    PangoLayout* layout = pango_cairo_create_layout(s.cr);
    // Unhinted outlines and metrics: the measures do not depend on the texture's scale.
    cairo_font_options_t* options = cairo_font_options_create();
    // No hinting of outlines or metrics, so a text measures the same on a 16-texel sheet as on a
    // 2048-texel one.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    // Grey antialiasing, without colour fringes, since the textures are shown at any angle and
    // scale.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    PangoContext* context = pango_layout_get_context(layout);
    pango_cairo_context_set_font_options(context, options);
    // The context keeps its own copy of the options, so the local ones are freed at once.
    cairo_font_options_destroy(options);
    // Laid out in design pixels, whatever the texture's own (unequal) scales: cairo stretches the
    // finished glyphs, and the quad stretches them back.
    pango_context_set_matrix(context, nullptr);
    // Tells the layout its context changed, so the new options and matrix apply to its measures.
    pango_layout_context_changed(layout);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFontFamily);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size in Pango units: 0.48 units is 48 design pixels, times PANGO_SCALE (1024),
    // is 49152.
    pango_font_description_set_absolute_size(font, toPx(sizeUnits) * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    // The layout keeps its own copy of the description.
    pango_font_description_free(font);
    // Andika leaves room for stacked accents between lines; lines of one text can sit closer.
    pango_layout_set_line_spacing(layout, kLineSpacing);
    // A length of -1 means the text runs to its terminating NUL.
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

// Fails when a letter of the layout is missing from Andika or set in another font.
void checkLetters(const Sheet& s, PangoLayout* layout, const char* what) {
    // A glyph no installed font can show makes the text unusable whatever its size.
    if (pango_layout_get_unknown_glyphs_count(layout) > 0)
        studioFail("text %s (%s, image \"%s\") has letters no font can show", what, s.language.c_str(),
                   s.image.c_str());
    // Walks each run of glyphs of the laid-out text, line by line.
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
        // A run is absent at the end of each line; continue in a do-while jumps to the condition,
        // so the iterator still advances.
        if (!run) continue;
        // The font Pango chose for this run, after any fallback.
        PangoFontDescription* d = pango_font_describe(run->item->analysis.font);
        std::string family = pango_font_description_get_family(d) ? pango_font_description_get_family(d) : "";
        pango_font_description_free(d);
        // A run set in any other family means Andika lacks a letter and Pango fell back to another
        // font, so the text fails.
        if (family != kFontFamily)
            studioFail("text %s (%s, image \"%s\") is partly set in \"%s\", not in %s", what, s.language.c_str(),
                       s.image.c_str(), family.c_str(), kFontFamily);
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
}

// ---------------------------------------------------------------------------
// Public operations: sheets and shapes
// ---------------------------------------------------------------------------

Sheet openSheetSized(const std::string& image, const std::string& language, const Area& area, int width, int height) {
    Sheet sheet;
    // studioCanvas makes the surface of the requested size; the cairo context draws on it until
    // closeSheet.
    sheet.surface = studioCanvas(width, height);
    sheet.cr = cairo_create(sheet.surface);
    sheet.area = area;
    sheet.image = image;
    sheet.language = language;
    // Design pixels are stretched onto texels, each axis on its own: an area 5.95 units wide is
    // 595 design pixels on a 512-texel width, a scale of about 0.86.
    cairo_scale(sheet.cr, width / ((area.x1 - area.x0) * kDesignPx), height / ((area.z1 - area.z0) * kDesignPx));
    // Round joins and caps are the default for every stroke drawn on this sheet.
    cairo_set_line_join(sheet.cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(sheet.cr, CAIRO_LINE_CAP_ROUND);
    return sheet;
}

Sheet openSheet(const std::string& image, const std::string& language, const Area& area) {
    // Each side is rounded up to a power of two separately, so a sheet may be wider than it is
    // tall.
    return openSheetSized(image, language, area, textureSide(area.x1 - area.x0), textureSide(area.z1 - area.z0));
}

std::vector<uint8_t> closeSheet(Sheet* sheet) {
    // Cairo keeps the first error on its context, so one check after all drawing finds any failure
    // on this sheet.
    if (cairo_status(sheet->cr) != CAIRO_STATUS_SUCCESS)
        studioFail("drawing \"%s\" (%s) failed: %s", sheet->image.c_str(), sheet->language.c_str(),
                   cairo_status_to_string(cairo_status(sheet->cr)));
    cairo_destroy(sheet->cr);
    // The PNG is made before the surface is freed.
    std::vector<uint8_t> png = studioPng(sheet->surface);
    cairo_surface_destroy(sheet->surface);
    // Both pointers are cleared so the Sheet no longer refers to the freed context and surface.
    sheet->cr = nullptr;
    sheet->surface = nullptr;
    return png;
}

// A length in units to design pixels, for sizes that do not depend on the sheet's position.
double toPx(double units) { return units * kDesignPx; }
// Measured from the area's left edge, so x0 is 0 and x1 is the width in design pixels.
double px(const Sheet& s, double x) { return (x - s.area.x0) * kDesignPx; }
// The model's z goes up and the image's y goes down: with z0 at -1 and z1 at 3, pz(3) is 0 and
// pz(-1) is 400.
double pz(const Sheet& s, double z) { return (s.area.z1 - z) * kDesignPx; }

// Grows by the same amount on every side; a negative amount shrinks, as checkLayouts does to find
// the paper.
Area grown(const Area& a, double by) { return Area{a.x0 - by, a.z0 - by, a.x1 + by, a.z1 + by}; }
// A box of size w by h with (cx, cz) at its middle.
Area centred(double cx, double cz, double w, double h) {
    return Area{cx - w / 2, cz - h / 2, cx + w / 2, cz + h / 2};
}

// Linear blend per channel: t of 0 gives a, 1 gives b.
Rgb mix(const Rgb& a, const Rgb& b, double t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void setColour(cairo_t* cr, const Rgb& c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void roundedPath(const Sheet& s, const Area& a, double radius) {
    // l and r come from the area's x, t from its top (z1) and b from its bottom (z0), in design
    // pixels.
    double l = px(s, a.x0), r = px(s, a.x1), t = pz(s, a.z1), b = pz(s, a.z0);
    // The radius is limited to half the shorter side, so the corner arcs never cross; a box of no
    // width gets a radius of 0.
    double rr = std::min(toPx(radius), std::min(r - l, b - t) / 2);
    cairo_new_sub_path(s.cr);
    cairo_arc(s.cr, r - rr, t + rr, rr, -M_PI / 2, 0);
    cairo_arc(s.cr, r - rr, b - rr, rr, 0, M_PI / 2);
    cairo_arc(s.cr, l + rr, b - rr, rr, M_PI / 2, M_PI);
    cairo_arc(s.cr, l + rr, t + rr, rr, M_PI, 3 * M_PI / 2);
    cairo_close_path(s.cr);
}

void circlePath(const Sheet& s, double cx, double cz, double radius) {
    cairo_new_sub_path(s.cr);
    // The sub-path is new, so no line joins it to any earlier current point.
    cairo_arc(s.cr, px(s, cx), pz(s, cz), toPx(radius), 0, 2 * M_PI);
    cairo_close_path(s.cr);
}

void setVerticalGradient(const Sheet& s, double zTop, double zBottom, const Rgb& top, const Rgb& bottom, double alpha) {
    // The gradient runs down the image from zTop to zBottom and does not vary across.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, pz(s, zTop), 0, pz(s, zBottom));
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
    cairo_set_source(s.cr, p);
    // Cairo holds its own reference to the pattern once it is the source, so this one can be
    // dropped at once.
    cairo_pattern_destroy(p);
}

// A soft shadow under a rounded shape: layers that widen and fade, a little lower than the shape.
void softShadow(const Sheet& s, const Area& a, double radius, double spread, double alpha) {
    const int layers = 14;
    // Layers go from the widest to the narrowest, each over the last, so the overlapping layers
    // are darkest near the shape.
    for (int i = layers; i >= 1; --i) {
        // g grows in equal steps from spread / 14 to the full spread.
        double g = spread * i / layers;
        // Each layer spreads 0.7 g sideways, g downward and only 0.5 g upward, all moved down by
        // 0.3 of the spread, so the shadow falls below the shape.
        Area layer{a.x0 - g * 0.7, a.z0 - g - spread * 0.3, a.x1 + g * 0.7, a.z1 + g * 0.5 - spread * 0.3};
        roundedPath(s, layer, radius + g);
        // Each layer gets 1.6 / 14 of alpha: an alpha of 0.35, as paintShape passes, gives 0.04 a
        // layer, and the middle, under all 14, builds up darker than alpha.
        cairo_set_source_rgba(s.cr, 0.08, 0.1, 0.25, alpha / layers * 1.6);
        cairo_fill(s.cr);
    }
}

// A glossy highlight over the upper part of the current clip.
void gloss(const Sheet& s, const Area& a, double radius, double strength) {
    double h = a.z1 - a.z0;
    // The highlight covers the upper half, inset from the sides by 12% of the height and from the
    // top by 6%, each at most 0.12 and 0.06 units.
    Area shine{a.x0 + std::min(0.12, h * 0.12), a.z1 - h * 0.5, a.x1 - std::min(0.12, h * 0.12),
               a.z1 - std::min(0.06, h * 0.06)};
    // The radius is 0.05 smaller than the shape's, but never below 0.
    roundedPath(s, shine, std::max(0.0, radius - 0.05));
    // Strongest at the top of the highlight, fading to almost nothing at its lower edge.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, pz(s, shine.z1), 0, pz(s, shine.z0));
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, strength);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.02);
    cairo_set_source(s.cr, p);
    cairo_fill(s.cr);
    cairo_pattern_destroy(p);
}

// A shaded rounded shape: shadow, gradient body, gloss and rim.
void paintShape(const Sheet& s, const Area& a, double radius, const ShapeLook& look, double rim, double shadow) {
    // The shadow is painted first so the body covers its inner part.
    if (shadow > 0) softShadow(s, a, radius, shadow, 0.35);
    roundedPath(s, a, radius);
    setVerticalGradient(s, a.z1, a.z0, look.top, look.bottom);
    // The path is kept after the fill so it can become the clip.
    cairo_fill_preserve(s.cr);
    cairo_save(s.cr);
    // Clipped to the body, the highlight cannot spill over the edge; the restore removes the clip
    // again.
    cairo_clip(s.cr);
    gloss(s, a, radius, 0.5);
    cairo_restore(s.cr);
    // The rim follows a path moved half a rim inward, so the whole stroke lies inside the area.
    roundedPath(s, grown(a, -rim / 2), std::max(0.0, radius - rim / 2));
    cairo_set_line_width(s.cr, toPx(rim));
    setColour(s.cr, look.edge);
    cairo_stroke(s.cr);
}

// A row of seven little paint drops in rainbow colours, centred at (cx, cz).
void paintDrops(const Sheet& s, double cx, double cz) {
    const Rgb drops[7] = {kRed, kOrange, kYellow, kGreen, kSky, kBlue, kPurple};
    for (int i = 0; i < 7; ++i) {
        // Seven drops 0.75 apart, from 2.25 left of cx to 2.25 right of it.
        double x = cx + (i - 3) * 0.75;
        circlePath(s, x, cz, 0.15);
        setColour(s.cr, drops[i]);
        cairo_fill_preserve(s.cr);
        cairo_set_line_width(s.cr, toPx(0.025));
        // Each edge is the drop's colour mixed 35% toward a dark blue.
        setColour(s.cr, mix(drops[i], Rgb{0, 0, 0.2}, 0.35));
        cairo_stroke(s.cr);
        // A small white highlight up and to the left of each drop's centre.
        circlePath(s, x - 0.05, cz + 0.05, 0.04);
        setColour(s.cr, kWhite, 0.8);
        cairo_fill(s.cr);
    }
}

// ---------------------------------------------------------------------------
// Public operations: icons
// ---------------------------------------------------------------------------

// An icon centred at (cx, cz), about `size` units across.
void drawIcon(const Sheet& s, DialogIcon kind, double cx, double cz, double size) {
    cairo_t* cr = s.cr;
    // These badges are drawn with the sheet's own coordinates and return before the local icon
    // space is set up, so they never reach endIcon.
    if (kind == DIALOG_ICON_NUMBERS) {
        paintShape(s, centred(cx, cz, size * 0.95, size * 0.8), size * 0.2,
                   ShapeLook{{1.0, 0.82, 0.45}, {1.0, 0.62, 0.22}, {0.75, 0.4, 0.08}}, size * 0.06, 0.0);
        setMark(s, "123", cx, cz, size * 0.42, true, kWhite, &kOutline, 0.2);
        return;
    }
    // A square body with a radius of half its side is a circle.
    if (kind == DIALOG_ICON_QUESTION || kind == DIALOG_ICON_INFO) {
        const ShapeLook& look = kBlueLook;
        Area a = centred(cx, cz, size, size);
        paintShape(s, a, size / 2, look, size * 0.07, 0.0);
        setMark(s, kind == DIALOG_ICON_QUESTION ? "?" : "i", cx, cz, size * 0.62, true, kWhite, &look.edge, 0.16);
        return;
    }
    // The remaining icons use local units: origin at the centre, one unit across, y downward.
    beginIcon(s, cx, cz, size);
    // Set inside beginIcon's save, so endIcon puts them back.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    switch (kind) {
    case DIALOG_ICON_DOOR: {
        // A pale disc of radius 0.5 fills the icon's square as its background.
        cairo_arc(cr, 0, 0, 0.5, 0, 2 * M_PI);
        setColour(cr, {0.88, 0.94, 1.0});
        cairo_fill(cr);
        // The door frame, then the lighter doorway inside it.
        localRounded(cr, -0.28, -0.36, 0.14, 0.38, 0.05);
        fillAndEdge(cr, {0.55, 0.36, 0.22}, {0.35, 0.22, 0.12}, 0.03);
        localRounded(cr, -0.22, -0.3, 0.08, 0.38, 0.03);
        setColour(cr, {0.98, 0.96, 0.85});
        cairo_fill(cr);
        // The open door leaf.
        cairo_move_to(cr, -0.22, -0.3);
        cairo_line_to(cr, -0.02, -0.24);
        cairo_line_to(cr, -0.02, 0.44);
        cairo_line_to(cr, -0.22, 0.38);
        cairo_close_path(cr);
        fillAndEdge(cr, {0.85, 0.55, 0.3}, {0.45, 0.28, 0.14}, 0.03);
        // The knob sits on the open leaf.
        cairo_arc(cr, -0.06, 0.07, 0.025, 0, 2 * M_PI);
        setColour(cr, kGold);
        cairo_fill(cr);
        // The way out.
        cairo_move_to(cr, 0.02, 0.02);
        // An arrow pointing right, away from the door: a shaft and then a head, each given the
        // same fat stroke.
        cairo_line_to(cr, 0.36, 0.02);
        fatStroke(cr, kGreen, {0.15, 0.45, 0.18}, 0.1, 0.025);
        cairo_move_to(cr, 0.26, -0.1);
        cairo_line_to(cr, 0.4, 0.02);
        cairo_line_to(cr, 0.26, 0.14);
        fatStroke(cr, kGreen, {0.15, 0.45, 0.18}, 0.1, 0.025);
        break;
    }
    case DIALOG_ICON_CLEAR:
        // The same pale pink disc as the clear-all icon, behind one picture.
        cairo_arc(cr, 0, 0, 0.5, 0, 2 * M_PI);
        setColour(cr, {1.0, 0.93, 0.95});
        cairo_fill(cr);
        drawPictureFrame(cr, -0.34, -0.3, 0.24, 0.16);
        drawEraser(cr, 0.14, 0.22, 0.75);
        drawSparkle(cr, -0.2, 0.3, 0.07, kGold);
        drawSparkle(cr, 0.36, -0.12, 0.06, kGold);
        break;
    case DIALOG_ICON_CLEAR_ALL:
        cairo_arc(cr, 0, 0, 0.5, 0, 2 * M_PI);
        setColour(cr, {1.0, 0.93, 0.95});
        cairo_fill(cr);
        // Three pictures drawn from the back to the front, each shifted up and left of the last,
        // so the front one covers the others.
        drawPictureFrame(cr, -0.2, -0.4, 0.32, 0.0);
        drawPictureFrame(cr, -0.3, -0.3, 0.22, 0.1);
        drawPictureFrame(cr, -0.4, -0.2, 0.12, 0.2);
        drawEraser(cr, 0.16, 0.26, 0.75);
        drawSparkle(cr, -0.22, 0.34, 0.07, kGold);
        drawSparkle(cr, 0.38, -0.08, 0.06, kGold);
        break;
    case DIALOG_ICON_GEAR:
        // The gear's outer radius is 0.48; gearPath gives its teeth.
        gearPath(cr, 0.48);
        fillAndEdge(cr, {0.55, 0.62, 0.78}, kOutline, 0.05);
        // The white hub is drawn over the gear's middle.
        cairo_arc(cr, 0, 0, 0.16, 0, 2 * M_PI);
        fillAndEdge(cr, kWhite, kOutline, 0.05);
        break;
    case DIALOG_ICON_SPEAKER:
        // The speaker's box and cone as one closed shape.
        cairo_move_to(cr, -0.42, -0.12);
        cairo_line_to(cr, -0.22, -0.12);
        cairo_line_to(cr, 0.02, -0.34);
        cairo_line_to(cr, 0.02, 0.34);
        cairo_line_to(cr, -0.22, 0.12);
        cairo_line_to(cr, -0.42, 0.12);
        cairo_close_path(cr);
        fillAndEdge(cr, kSky, kOutline, 0.05);
        // Clears any path and current point, so the first arc does not start with a line from
        // elsewhere.
        cairo_new_path(cr);
        // Two sound waves as arcs of 0.8 radians either side of the axis, radii 0.2 and 0.36, from
        // the same centre.
        cairo_arc(cr, 0.04, 0, 0.2, -0.8, 0.8);
        cairo_set_line_width(cr, 0.07);
        setColour(cr, kOutline);
        cairo_stroke(cr);
        cairo_arc(cr, 0.04, 0, 0.36, -0.8, 0.8);
        cairo_stroke(cr);
        break;
    case DIALOG_ICON_NOTES:
        // Two stems joined by a beam, stroked as one open line.
        cairo_move_to(cr, -0.16, 0.26);
        cairo_line_to(cr, -0.16, -0.3);
        cairo_line_to(cr, 0.32, -0.4);
        cairo_line_to(cr, 0.32, 0.16);
        cairo_set_line_width(cr, 0.07);
        setColour(cr, kOutline);
        cairo_stroke(cr);
        // The beam is filled as a band over the stroked line.
        cairo_move_to(cr, -0.16, -0.3);
        cairo_line_to(cr, 0.32, -0.4);
        cairo_line_to(cr, 0.32, -0.26);
        cairo_line_to(cr, -0.16, -0.16);
        cairo_close_path(cr);
        setColour(cr, kOutline);
        cairo_fill(cr);
        for (int i = 0; i < 2; ++i) {
            cairo_save(cr);
            cairo_translate(cr, i == 0 ? -0.27 : 0.21, i == 0 ? 0.28 : 0.18);
            cairo_rotate(cr, -0.4);
            cairo_scale(cr, 1.3, 1.0);
            // Cairo stores the path in device space, so the ellipse made under the scale and
            // rotation keeps its shape after the restore, while fillAndEdge strokes it with an
            // unstretched width.
            cairo_arc(cr, 0, 0, 0.11, 0, 2 * M_PI);
            cairo_restore(cr);
            fillAndEdge(cr, kPurple, kOutline, 0.04);
        }
        break;
    case DIALOG_ICON_MOSAIC: {
        const Rgb cells[9] = {kRed, kYellow, kBlue, kGreen, kOrange, kPink, kPurple, kSky, kLeaf};
        for (int i = 0; i < 9; ++i) {
            // A 3 by 3 grid of cells 0.26 wide, 0.28 apart, spanning -0.42 to 0.42 in both
            // directions.
            double x = -0.42 + (i % 3) * 0.28, y = -0.42 + (i / 3) * 0.28;
            localRounded(cr, x, y, x + 0.26, y + 0.26, 0.05);
            fillAndEdge(cr, cells[i], kOutline, 0.03);
        }
        break;
    }
    case DIALOG_ICON_ERASER:
        // Scale 1.2 makes the eraser, 0.6 long at scale 1, fill most of the icon.
        drawEraser(cr, 0, 0, 1.2);
        break;
    case DIALOG_ICON_TICK:
        tickPath(cr);
        // A white tick with a dark green border.
        fatStroke(cr, kWhite, {0.12, 0.42, 0.18}, 0.17, 0.045);
        break;
    case DIALOG_ICON_CROSS:
        crossPath(cr);
        // A white cross with a dark red border.
        fatStroke(cr, kWhite, {0.6, 0.14, 0.14}, 0.17, 0.045);
        break;
    case DIALOG_ICON_GLOBE:
        cairo_arc(cr, 0, 0, 0.42, 0, 2 * M_PI);
        fillAndEdge(cr, {0.45, 0.78, 1.0}, {0.1, 0.3, 0.6}, 0.05);
        cairo_save(cr);
        cairo_arc(cr, 0, 0, 0.42, 0, 2 * M_PI);
        // The continents and lines are clipped to the globe's disc; the restore removes the clip
        // before the outer ring.
        cairo_clip(cr);
        cairo_move_to(cr, -0.3, -0.22);
        cairo_curve_to(cr, -0.1, -0.35, 0.05, -0.2, -0.02, -0.05);
        cairo_curve_to(cr, -0.1, 0.1, -0.25, 0.05, -0.3, -0.22);
        // The second continent starts a new sub-path, so both fill in one call.
        cairo_move_to(cr, 0.08, 0.05);
        cairo_curve_to(cr, 0.3, -0.05, 0.42, 0.15, 0.25, 0.32);
        cairo_curve_to(cr, 0.12, 0.4, 0.05, 0.2, 0.08, 0.05);
        setColour(cr, {0.4, 0.85, 0.4});
        cairo_fill(cr);
        cairo_set_line_width(cr, 0.035);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_save(cr);
        cairo_scale(cr, 0.45, 1.0);
        cairo_arc(cr, 0, 0, 0.42, 0, 2 * M_PI);
        // The meridian ellipse is built under the squeeze and survives the restore, like the note
        // heads.
        cairo_restore(cr);
        cairo_stroke(cr);
        cairo_move_to(cr, -0.42, 0);
        cairo_line_to(cr, 0.42, 0);
        cairo_move_to(cr, 0, -0.42);
        cairo_line_to(cr, 0, 0.42);
        cairo_stroke(cr);
        cairo_restore(cr);
        // The ring is stroked again after the clip is gone, covering the cut ends of the lines.
        cairo_arc(cr, 0, 0, 0.42, 0, 2 * M_PI);
        cairo_set_line_width(cr, 0.05);
        setColour(cr, {0.1, 0.3, 0.6});
        cairo_stroke(cr);
        break;
    case DIALOG_ICON_SPEECH:
        // The body and tail are added to one path, filled and edged together.
        localRounded(cr, -0.42, -0.34, 0.42, 0.22, 0.16);
        cairo_move_to(cr, -0.18, 0.2);
        cairo_line_to(cr, -0.26, 0.42);
        cairo_line_to(cr, 0.02, 0.2);
        fillAndEdge(cr, kWhite, {0.06, 0.42, 0.47}, 0.05);
        // The inside is filled again, slightly inset, in white.
        localRounded(cr, -0.395, -0.315, 0.395, 0.195, 0.14);
        setColour(cr, kWhite);
        cairo_fill(cr);
        for (int i = 0; i < 3; ++i) {
            // Three dots 0.2 apart, red, yellow and green.
            cairo_arc(cr, -0.2 + i * 0.2, -0.06, 0.065, 0, 2 * M_PI);
            setColour(cr, i == 0 ? kRed : (i == 1 ? kYellow : kGreen));
            cairo_fill(cr);
        }
        break;
    case DIALOG_ICON_PALETTE: {
        cairo_save(cr);
        // The board is an ellipse 0.45 across and 0.36 tall.
        cairo_scale(cr, 1.0, 0.8);
        cairo_arc(cr, 0, 0, 0.45, 0, 2 * M_PI);
        cairo_restore(cr);
        // The thumb hole is drawn in the opposite direction in the same path, so under cairo's
        // default nonzero rule it becomes a hole.
        cairo_arc_negative(cr, 0.16, 0.16, 0.08, 2 * M_PI, 0);
        fillAndEdge(cr, {0.96, 0.84, 0.62}, {0.55, 0.38, 0.2}, 0.04);
        const Rgb blobs[5] = {kRed, kYellow, kGreen, kBlue, kPurple};
        // The positions of the five paint blobs, one for each colour in the same order.
        const double bx[5] = {-0.25, -0.05, 0.18, -0.3, 0.3}, by[5] = {-0.12, -0.22, -0.18, 0.1, 0.0};
        for (int i = 0; i < 5; ++i) {
            cairo_arc(cr, bx[i], by[i], 0.075, 0, 2 * M_PI);
            setColour(cr, blobs[i]);
            cairo_fill(cr);
        }
        break;
    }
    case DIALOG_ICON_BRUSH:
        cairo_save(cr);
        // The whole brush is tilted by 0.7 radians.
        cairo_rotate(cr, 0.7);
        localRounded(cr, -0.06, -0.48, 0.06, 0.1, 0.05);
        fillAndEdge(cr, {0.9, 0.45, 0.3}, {0.5, 0.2, 0.1}, 0.03);
        // The metal ferrule between the handle and the tip.
        cairo_rectangle(cr, -0.075, 0.08, 0.15, 0.1);
        fillAndEdge(cr, {0.8, 0.82, 0.86}, kOutline, 0.025);
        // The tip is two curves meeting at a point 0.48 down the brush.
        cairo_move_to(cr, -0.075, 0.18);
        cairo_curve_to(cr, -0.09, 0.3, -0.03, 0.42, 0.0, 0.48);
        cairo_curve_to(cr, 0.03, 0.42, 0.09, 0.3, 0.075, 0.18);
        cairo_close_path(cr);
        fillAndEdge(cr, kBlue, kOutline, 0.03);
        cairo_restore(cr);
        break;
    case DIALOG_ICON_GROWN_UP:
        // A grown-up holding a child's hand.
        cairo_arc(cr, 0, 0, 0.5, 0, 2 * M_PI);
        setColour(cr, {0.88, 0.94, 1.0});
        cairo_fill(cr);
        // The joined hands are drawn first, so the two bodies cover the ends of the line.
        cairo_move_to(cr, -0.08, 0.06);
        cairo_line_to(cr, 0.13, 0.14);
        cairo_set_line_width(cr, 0.07);
        setColour(cr, kOutline);
        cairo_stroke(cr);
        // The grown-up's body and head on the left, then the smaller child on the right.
        localRounded(cr, -0.3, -0.12, -0.04, 0.42, 0.1);
        fillAndEdge(cr, kBlue, kOutline, 0.035);
        cairo_arc(cr, -0.17, -0.25, 0.12, 0, 2 * M_PI);
        fillAndEdge(cr, {1.0, 0.85, 0.7}, kOutline, 0.035);
        localRounded(cr, 0.1, 0.1, 0.3, 0.42, 0.08);
        fillAndEdge(cr, kOrange, kOutline, 0.035);
        cairo_arc(cr, 0.2, 0.0, 0.09, 0, 2 * M_PI);
        fillAndEdge(cr, {1.0, 0.85, 0.7}, kOutline, 0.035);
        break;
    case DIALOG_ICON_PRINTER:
        // A printer with a page coming out of it, a little picture on the page.
        localRounded(cr, -0.24, -0.46, 0.24, -0.1, 0.03);
        fillAndEdge(cr, kWhite, kOutline, 0.035);
        localRounded(cr, -0.46, -0.16, 0.46, 0.2, 0.08);
        fillAndEdge(cr, {0.62, 0.68, 0.82}, kOutline, 0.04);
        cairo_arc(cr, 0.33, -0.04, 0.04, 0, 2 * M_PI);
        setColour(cr, kGreen);
        cairo_fill(cr);
        // The page coming out at the front, over the body.
        localRounded(cr, -0.3, 0.1, 0.3, 0.46, 0.03);
        fillAndEdge(cr, kWhite, kOutline, 0.035);
        // A sun and a hill on the page, like the picture frame's.
        cairo_arc(cr, 0.12, 0.22, 0.06, 0, 2 * M_PI);
        setColour(cr, kYellow);
        cairo_fill(cr);
        cairo_move_to(cr, -0.24, 0.42);
        cairo_curve_to(cr, -0.12, 0.24, 0.0, 0.28, 0.24, 0.34);
        cairo_line_to(cr, 0.24, 0.42);
        cairo_close_path(cr);
        setColour(cr, kGreen);
        cairo_fill(cr);
        // The slot line across the body where the page comes out.
        cairo_move_to(cr, -0.36, 0.1);
        cairo_line_to(cr, 0.36, 0.1);
        cairo_set_line_width(cr, 0.05);
        setColour(cr, kOutline);
        cairo_stroke(cr);
        break;
    case DIALOG_ICON_HOURGLASS:
        // Two glass bulbs between wooden plates, the sand run mostly into the lower one.
        cairo_move_to(cr, -0.26, -0.36);
        cairo_curve_to(cr, -0.26, -0.1, -0.05, -0.06, -0.05, 0.0);
        cairo_curve_to(cr, -0.05, 0.06, -0.26, 0.1, -0.26, 0.36);
        cairo_line_to(cr, 0.26, 0.36);
        cairo_curve_to(cr, 0.26, 0.1, 0.05, 0.06, 0.05, 0.0);
        cairo_curve_to(cr, 0.05, -0.06, 0.26, -0.1, 0.26, -0.36);
        cairo_close_path(cr);
        fillAndEdge(cr, {0.88, 0.95, 1.0}, kOutline, 0.035);
        // The heap of sand in the lower bulb and what is left in the upper one, filled together in
        // one call.
        cairo_move_to(cr, -0.2, 0.33);
        cairo_curve_to(cr, -0.16, 0.16, -0.04, 0.14, 0.0, 0.12);
        cairo_curve_to(cr, 0.04, 0.14, 0.16, 0.16, 0.2, 0.33);
        cairo_close_path(cr);
        cairo_move_to(cr, -0.13, -0.2);
        cairo_line_to(cr, 0.13, -0.2);
        cairo_curve_to(cr, 0.1, -0.1, 0.02, -0.06, 0.0, -0.03);
        cairo_curve_to(cr, -0.02, -0.06, -0.1, -0.1, -0.13, -0.2);
        cairo_close_path(cr);
        setColour(cr, kSun);
        cairo_fill(cr);
        // The wooden plates are drawn last, covering the ends of the glass.
        localRounded(cr, -0.34, -0.46, 0.34, -0.36, 0.04);
        fillAndEdge(cr, {0.72, 0.48, 0.26}, kOutline, 0.03);
        localRounded(cr, -0.34, 0.36, 0.34, 0.46, 0.04);
        fillAndEdge(cr, {0.72, 0.48, 0.26}, kOutline, 0.03);
        break;
    // Any other kind draws nothing, but beginIcon has run, so endIcon still follows.
    default:
        break;
    }
    // Restores the state saved by beginIcon.
    endIcon(s);
}

// Icons are drawn in a local square: origin at (cx, cz), one local unit = size units, y down.
void beginIcon(const Sheet& s, double cx, double cz, double size) {
    // The saved state is restored by endIcon; every beginIcon needs one.
    cairo_save(s.cr);
    // The origin moves to the icon's centre in design pixels.
    cairo_translate(s.cr, px(s, cx), pz(s, cz));
    // One local unit becomes size units; since pz grows downward, local y points down.
    cairo_scale(s.cr, toPx(size), toPx(size));
}

void endIcon(const Sheet& s) { cairo_restore(s.cr); }

// The width is in the current user units, so inside an icon it is a share of the icon's size.
void fillAndEdge(cairo_t* cr, const Rgb& fill, const Rgb& edge, double width) {
    setColour(cr, fill);
    cairo_fill_preserve(cr);
    // The stroke is centred on the edge, so half of it covers the rim of the fill.
    cairo_set_line_width(cr, width);
    setColour(cr, edge);
    cairo_stroke(cr);
}

// A fat stroke with a darker border: drawn twice, wide in the edge colour, then narrower in the fill.
void fatStroke(cairo_t* cr, const Rgb& fill, const Rgb& edge, double width, double border) {
    cairo_set_line_width(cr, width + 2 * border);
    setColour(cr, edge);
    // The path is kept for the second, narrower stroke.
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, width);
    setColour(cr, fill);
    cairo_stroke(cr);
}

// A tick in local icon units, as an open line for the caller to stroke.
void tickPath(cairo_t* cr) {
    cairo_move_to(cr, -0.3, 0.0);
    cairo_line_to(cr, -0.08, 0.24);
    cairo_line_to(cr, 0.32, -0.26);
}

void gearPath(cairo_t* cr, double r) {
    // Sixteen arcs, alternating tooth and gap, each a sixteenth of the circle.
    const int teeth = 8;
    cairo_new_sub_path(cr);
    for (int i = 0; i < teeth * 2; ++i) {
        // Arc i spans pi/8 around i times pi/8: arc 0 covers -pi/16 to pi/16.
        double a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
        // Teeth sit at radius r and the gaps at 78% of it: with r of 0.48, the gaps are at 0.3744.
        double radius = (i % 2 == 0) ? r : r * 0.78;
        // Only the teeth are trimmed, by 12% of the step at each end, so they are narrower at the
        // top than the gaps at the bottom.
        double shrink = (i % 2 == 0) ? 0.12 : 0.0;
        // Cairo joins each arc to the end of the last with a straight line, and these lines are
        // the teeth's sides.
        cairo_arc(cr, 0, 0, radius, a0 + shrink * M_PI / teeth, a1 - shrink * M_PI / teeth);
    }
    cairo_close_path(cr);
}

void drawSparkle(cairo_t* cr, double cx, double cy, double r, const Rgb& colour) {
    // A four-pointed star: four curves between the top, right, bottom and left points.
    cairo_move_to(cr, cx, cy - r);
    // Both control points sit at 15% of r from the centre, which pulls each side in toward the
    // middle.
    cairo_curve_to(cr, cx + r * 0.15, cy - r * 0.15, cx + r * 0.15, cy - r * 0.15, cx + r, cy);
    cairo_curve_to(cr, cx + r * 0.15, cy + r * 0.15, cx + r * 0.15, cy + r * 0.15, cx, cy + r);
    cairo_curve_to(cr, cx - r * 0.15, cy + r * 0.15, cx - r * 0.15, cy + r * 0.15, cx - r, cy);
    cairo_curve_to(cr, cx - r * 0.15, cy - r * 0.15, cx - r * 0.15, cy - r * 0.15, cx, cy - r);
    cairo_close_path(cr);
    setColour(cr, colour);
    cairo_fill(cr);
}

// ---------------------------------------------------------------------------
// Public operations: models
// ---------------------------------------------------------------------------

// A flat quad covering the sheet's area at depth y, textured with the sheet; all dialog images are transparent
// (they fade and have soft edges).
MeshSource sheetMesh(PakArchive* pak, Sheet* sheet, const std::string& texture, double y) {
    // The area is read first, as closeSheet frees the sheet's drawing.
    Area a = sheet->area;
    // The finished drawing becomes a PNG in the archive under the texture's name.
    studioAdd(pak, texture, closeSheet(sheet));
    // The quad is centred on the area's middle and has its size, at depth y.
    return studioUprightImage(texture, (float)((a.x0 + a.x1) / 2), (float)((a.z0 + a.z1) / 2), (float)(a.x1 - a.x0),
                              (float)(a.z1 - a.z0), (float)y, true);
}

void addSheetModel(PakArchive* pak, Sheet* sheet, const std::string& model, double y) {
    // The texture is named after the model with ".png" added, so each model has its own texture.
    MeshSource mesh = sheetMesh(pak, sheet, model + ".png", y);
    // The model holds just this one quad.
    studioAdd(pak, model, studioModel({mesh}));
}

// ---------------------------------------------------------------------------
// Public operations: building and importing
// ---------------------------------------------------------------------------

void buildLanguages(const std::string& outDir) {
    // The layouts and the font are checked before any text is read, so such problems fail quickly
    // and are named first.
    checkLayouts();
    checkFontInstalled();
    TextTable texts[kLanguageCount];
    // Each language's texts are checked against the template before anything is drawn.
    readTexts(texts);
    // The shared archive gets every language's texts, for the About box's greetings.
    buildSharedArchive(outDir, texts);
    // One archive for each language, in the order of kLanguages.
    for (int i = 0; i < kLanguageCount; ++i) buildLanguageArchive(outDir, kLanguages[i], texts[i]);
}

void importDialogTexts(const std::string& fromFolder) {
    // The font must be there because translatorNote measures letters with it.
    checkFontInstalled();
    TextTable given[kLanguageCount];
    // Every language needs a .txt file in the folder, even when it holds nothing new.
    for (int i = 0; i < kLanguageCount; ++i)
        given[i] = readKeyTextFile(fromFolder + "/" + kLanguages[i].code + ".txt");
    // The template and the PO files are started together, and only together.
    bool started = fileExists(templatePath());
    // Each language file must exist exactly when the template does; a mixed state fails before
    // anything is written.
    for (const DialogLanguage& language : kLanguages)
        if (fileExists(languagePath(language)) != started)
            studioFail("%s %s, but %s %s", templatePath().c_str(), started ? "exists" : "does not exist",
                       languagePath(language).c_str(), started ? "does not" : "does");
    std::set<std::string> present;
    if (started) {
        // Only the template's contexts are read: a text already there counts as imported for every
        // language.
        for (const PoMessage& m : readCatalogue(templatePath()).messages) present.insert(m.context);
    }
    std::string templateEntries, languageEntries[kLanguageCount];
    std::string added;
    int kept = 0;
    // Entries are added in the order of kTextPlaces, whatever order the .txt files use.
    for (const TextPlace& place : kTextPlaces) {
        bool offered = false;
        // A text counts as offered when any one language's file has it.
        for (const TextTable& texts : given) offered = offered || texts.count(place.key);
        if (!offered) continue;
        // A text already in the template is kept as it is, even if the files offer other wording.
        if (present.count(place.key)) {
            ++kept;
            continue;
        }
        // A new text must come in every language at once, so none of the PO files lacks it.
        for (int i = 0; i < kLanguageCount; ++i)
            if (!given[i].count(place.key))
                studioFail("%s/%s.txt: text \"%s\" is missing", fromFolder.c_str(), kLanguages[i].code, place.key);
        // The same note is written above the entry in every file.
        std::string note = translatorNote(place);
        // given[0] is the English, since kLanguages starts with "en"; it becomes the msgid in
        // every file.
        const std::string& english = given[0].at(place.key);
        // The template's entry has an empty msgstr.
        templateEntries += poEntry(note, place.key, english, "");
        for (int i = 0; i < kLanguageCount; ++i)
            languageEntries[i] += poEntry(note, place.key, english, given[i].at(place.key));
        // Collects the added keys, separated by commas, for the message at the end.
        added += std::string(added.empty() ? "" : ", ") + place.key;
    }
    // When nothing is new, no file is written.
    if (added.empty()) {
        fprintf(stderr, "tintaria-studio: nothing to import; the PO files hold all %d texts offered\n", kept);
        return;
    }
    // appendToPoFile starts a missing file with its header, so a first import creates the template
    // and every language file together.
    appendToPoFile(templatePath(), nullptr, templateEntries);
    for (int i = 0; i < kLanguageCount; ++i)
        appendToPoFile(languagePath(kLanguages[i]), &kLanguages[i], languageEntries[i]);
    fprintf(stderr, "tintaria-studio: imported into %s: %s (%d texts offered were there already)\n",
            textFolder().c_str(), added.c_str(), kept);
}

STUDIO_BUILDER("languages", buildLanguages);
