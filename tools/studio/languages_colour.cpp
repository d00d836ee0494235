// The colour dialog's title in one language: a palette and the words along
// the top of its frame, left of the close button. The dialog's own palette and
// swatches are drawn with the interface (interface_dialog.cpp).
#include "tools/studio/studio.h"

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// The title's area on the panel.
static const Area kColourTitleArea = {-4.95, 2.4, 3.75, 3.5};

// ---------------------------------------------------------------------------
// Public operations
// ---------------------------------------------------------------------------

// The colour dialog's title, along the top of its frame left of the close button.
void addColourTitle(PakArchive* pak, const DialogLanguage& language, const TextTable& texts) {
    Sheet s = openSheet("text_void", language.code, kColourTitleArea);
    drawIcon(s, DIALOG_ICON_PALETTE, -4.45, 2.95, 0.72);
    setPlacedText(s, "colour.title", texts);
    addSheetModel(pak, &s, "text_void", kContentY);
}
