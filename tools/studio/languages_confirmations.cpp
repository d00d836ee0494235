// The exit, clear and clear-all confirmations of one language: a picture on
// the left, the question on the right, and under the Yes and No buttons (worded
// pieces, languages_pieces.cpp) a row of paint drops.
#include "tools/studio/studio.h"

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// The content's area on the panel, and the height of the paint drops' row.
static const Area kConfirmContent = {-4.15, -2.8, 4.6, 3.0};
static const double kConfirmDropsZ = -2.55;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// A confirmation's content: a picture on the left, the question on the right, above the two buttons.
static void addConfirmation(PakArchive* pak, const char* key, const char* textKey, DialogIcon icon,
                            const DialogLanguage& language, const TextTable& texts) {
    Sheet s = openSheet(key, language.code, kConfirmContent);
    drawIcon(s, icon, -2.85, 0.98, 2.25);
    setPlacedText(s, textKey, texts);
    // Under the buttons, where the frame leaves room for the about box's close button.
    paintDrops(s, (kConfirmOkX + kConfirmCancelX) / 2, kConfirmDropsZ);
    addSheetModel(pak, &s, key, kContentY);
}

// ---------------------------------------------------------------------------
// Public operations
// ---------------------------------------------------------------------------

void addConfirmations(PakArchive* pak, const DialogLanguage& language, const TextTable& texts) {
    addConfirmation(pak, "menu_exit", "exit.question", DIALOG_ICON_DOOR, language, texts);
    addConfirmation(pak, "menu_clear", "clear.question", DIALOG_ICON_CLEAR, language, texts);
    addConfirmation(pak, "menu_clearall", "clearall.question", DIALOG_ICON_CLEAR_ALL, language, texts);
}
