// The "page.ini" of a family page, read strictly: one key=value a line, every
// key known and present once, numbers in plain decimal, the palette and the
// counts exactly as many as the page has colours. Whatever the bytes, nothing
// is read past them and nothing grows with what they claim.
#include "game/game.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

namespace {

// The keys of "page.ini", in the order the pages folder's format writes them.
enum PageIniKey {
    // Each value indexes kPageIniFields and the values and present arrays of splitPageIni, so the
    // table below must list the keys in this same order; KEY_COUNT sizes those arrays and has to
    // stay last.
    KEY_FORMAT,
    KEY_ID,
    KEY_NAME,
    KEY_ADDED,
    KEY_KIND,
    KEY_COLOURS,
    KEY_PALETTE,
    KEY_NORMAL,
    KEY_DETAILED,
    KEY_SOURCE,
    KEY_COUNT
};

// One key: its name and whether a page must have it.
struct PageIniField {
    // Matched exactly against the text before a line's first '=', so case and surrounding spaces
    // count.
    const char* name;
    // Only "source" is false, so a page.ini may leave out that one line and no other.
    bool required;
};

}  // namespace

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

static const PageIniField kPageIniFields[KEY_COUNT] = {
    {"format", true}, {"id", true},      {"name", true},    {"added", true},     {"kind", true},
    {"colours", true}, {"palette", true}, {"normal", true}, {"detailed", true}, {"source", false},
};

// The kind must equal one of these words exactly; it is checked but not kept in the FamilyPage.
static const char* const kPageKinds[] = {"photo", "drawing", "lines"};

// Given to the detailed variant as its entry prefix, so its archive entries are looked up under
// this folder.
static const char kDetailedPrefix[] = "detailed/";

// "page.ini" is a dozen short lines; the source file's name is the longest value it may hold.
static const size_t kMostPageIniBytes = 4096;
static const size_t kMostSourceBytes = 255;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static bool refuse(std::string* reason, const std::string& why) {
    // The reason is optional: a null pointer still refuses but records nothing.
    if (reason) *reason = why;
    return false;
}

// A decimal number of digits alone, without a sign or leading zeros, no larger than most.
static bool readDecimal(const std::string& text, int64_t most, int64_t* value) {
    // "0" alone is accepted but "07" is not, and more than 19 digits are refused before any
    // arithmetic.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        int digit = c - '0';
        // v * 10 + digit stays within most exactly when v <= (most - digit) / 10; with most 255,
        // "255" passes (25 <= 25) and "256" stops at 25 > 24, before the multiplication could
        // overflow.
        if (v > (most - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

// Whether the bytes are UTF-8 (shortest forms, no surrogates) without control characters (C0, DEL, C1).
static bool isPlainUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = (unsigned char)text[i];
        // Tab, carriage return and line feed are control characters too, so none of them may
        // appear.
        if (c < 0x20 || c == 0x7f) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Bytes 0x80 to 0xc1 and 0xf5 to 0xff cannot start a character: the first are continuation
        // bytes, and c0 and c1 could only start overlong forms.
        int more = c >= 0xc2 && c <= 0xdf ? 1 : c >= 0xe0 && c <= 0xef ? 2 : c >= 0xf0 && c <= 0xf4 ? 3 : -1;
        // All of the continuation bytes must lie inside the text; a sequence cut short at the end
        // is refused.
        if (more < 0 || text.size() - i <= (size_t)more) return false;
        // The lead byte keeps 5, 4 or 3 payload bits for 1, 2 or 3 following bytes (masks 0x1f,
        // 0x0f, 0x07).
        uint32_t code = c & (0x3f >> more);
        for (int k = 1; k <= more; ++k) {
            unsigned char next = (unsigned char)text[i + (size_t)k];
            if ((next & 0xc0) != 0x80) return false;
            code = code << 6 | (next & 0x3f);
        }
        // Indexed by the number of continuation bytes; e0 80 80 decodes to 0, below 0x800, so that
        // overlong form is refused.
        static const uint32_t kShortest[4] = {0, 0x80, 0x800, 0x10000};
        // Code points 0x80 to 0x9f are the C1 controls, which are refused like the C0 ones.
        if (code < kShortest[more] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ||
            (code >= 0x80 && code <= 0x9f))
            return false;
        i += (size_t)more + 1;
    }
    return true;
}

// Only lower-case letters count as hex digits, which is what makes readPalette refuse "FF0000".
static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The values of a line of words separated by one space each.
static std::vector<std::string> spaceSeparated(const std::string& value) {
    // The list starts with one empty word, so an empty value gives one empty word and two spaces
    // in a row give an empty word between them; the callers' checks then refuse these.
    std::vector<std::string> words(1);
    for (char c : value) {
        if (c == ' ')
            words.emplace_back();
        else
            words.back() += c;
    }
    return words;
}

// K colours as lower-case rrggbb, one space between.
static bool readPalette(const std::string& value, int count, uint8_t palette[][3], std::string* reason) {
    // The word count is checked before palette is written, so at most count rows are filled.
    std::vector<std::string> words = spaceSeparated(value);
    if ((int)words.size() != count)
        return refuse(reason, "palette has " + std::to_string(words.size()) + " colours, not " + std::to_string(count));
    for (int n = 0; n < count; ++n) {
        const std::string& w = words[(size_t)n];
        if (w.size() != 6) return refuse(reason, "palette colour " + std::to_string(n + 1) + " is not rrggbb");
        for (int c = 0; c < 3; ++c) {
            int high = hexDigit(w[(size_t)(2 * c)]), low = hexDigit(w[(size_t)(2 * c + 1)]);
            if (high < 0 || low < 0)
                return refuse(reason, "palette colour " + std::to_string(n + 1) + " is not lower-case rrggbb");
            // For example "ff8000" gives 255, 128 and 0.
            palette[n][c] = (uint8_t)(high * 16 + low);
        }
    }
    return true;
}

// K region counts, each at least 1, together at most FAMILY_PAGE_MOST_REGIONS.
static bool readCounts(const char* key, const std::string& value, int count, int counts[], std::string* reason) {
    std::vector<std::string> words = spaceSeparated(value);
    if ((int)words.size() != count)
        return refuse(reason, std::string(key) + " has " + std::to_string(words.size()) + " counts, not " +
                                  std::to_string(count));
    // counts[] is written before the total is known, so a refusal can leave it partly filled;
    // parsePageIni passes arrays of its own local copy.
    int total = 0;
    for (int n = 0; n < count; ++n) {
        int64_t v = 0;
        if (!readDecimal(words[(size_t)n], FAMILY_PAGE_MOST_REGIONS, &v) || v < 1)
            return refuse(reason, std::string(key) + " count " + std::to_string(n + 1) + " is not a number from 1 to " +
                                      std::to_string(FAMILY_PAGE_MOST_REGIONS));
        counts[n] = (int)v;
        total += (int)v;
    }
    if (total > FAMILY_PAGE_MOST_REGIONS)
        return refuse(reason, std::string(key) + " has " + std::to_string(total) + " regions, more than " +
                                  std::to_string(FAMILY_PAGE_MOST_REGIONS));
    return true;
}

// Splits the text into its key=value lines: every key known, none twice, no control characters.
static bool splitPageIni(const char* text, size_t size, std::string values[KEY_COUNT], bool present[KEY_COUNT],
                         std::string* reason) {
    // The size is checked before anything is copied, so a long input is refused without being
    // read.
    if (size > kMostPageIniBytes)
        return refuse(reason, "page.ini is larger than " + std::to_string(kMostPageIniBytes) + " bytes");
    size_t at = 0;
    // A final line without '\n' is still read, and a trailing '\n' adds no empty line; an empty
    // line in the middle has no '=' and is refused.
    for (int line = 1; at < size; ++line) {
        const char* end = (const char*)memchr(text + at, '\n', size - at);
        size_t length = end ? (size_t)(end - (text + at)) : size - at;
        std::string row(text + at, length);
        at += length + (end ? 1 : 0);
        std::string where = "page.ini line " + std::to_string(line);
        // Only the first '=' splits the line, so a value may itself contain '='.
        size_t equals = row.find('=');
        if (equals == std::string::npos) return refuse(reason, where + " is not key=value");
        std::string key = row.substr(0, equals);
        int k = 0;
        while (k < KEY_COUNT && key != kPageIniFields[k].name) ++k;
        if (k == KEY_COUNT) return refuse(reason, where + " has an unknown key");
        if (present[k]) return refuse(reason, where + " repeats " + key);
        // The key is looked up before this check, so a control character inside a key is reported
        // as an unknown key.
        for (char c : row)
            if ((unsigned char)c < 0x20 || c == 0x7f) return refuse(reason, where + " holds a control character");
        present[k] = true;
        values[k] = row.substr(equals + 1);
    }
    for (int k = 0; k < KEY_COUNT; ++k)
        if (kPageIniFields[k].required && !present[k])
            return refuse(reason, std::string("page.ini has no ") + kPageIniFields[k].name + " line");
    return true;
}

// ---------------------------------------------------------------------------
// Family pages
// ---------------------------------------------------------------------------

bool parsePageIni(const char* text, size_t size, FamilyPage* page, std::string* reason) {
    std::string values[KEY_COUNT];
    bool present[KEY_COUNT] = {};
    // Null text is read as empty, which then fails on the missing "format" line.
    if (!text) size = 0;
    if (!splitPageIni(text, size, values, present, reason)) return false;

    // Built in a local copy and assigned to *page only at the end, so a refusal leaves the
    // caller's page as it was.
    FamilyPage read = FamilyPage();
    PageEntry& entry = read.entry;
    entry.detailed.entryPrefix = kDetailedPrefix;
    int64_t v = 0;
    // Only the exact text "1" passes; "01" or " 1" are refused.
    if (values[KEY_FORMAT] != "1") return refuse(reason, "page.ini format is not 1");
    // The upper bound INT32_MAX keeps the cast to int below exact.
    if (!readDecimal(values[KEY_ID], INT32_MAX, &v) || v < FAMILY_PAGE_FIRST_ID)
        return refuse(reason, "page.ini id is not a number from " + std::to_string(FAMILY_PAGE_FIRST_ID) + " to " +
                                  std::to_string(INT32_MAX));
    entry.pageId = (int)v;
    read.name = values[KEY_NAME];
    if (read.name.empty() || read.name.size() > FAMILY_PAGE_MOST_NAME_BYTES || !isPlainUtf8(read.name))
        return refuse(reason, "page.ini name is not 1 to " + std::to_string(FAMILY_PAGE_MOST_NAME_BYTES) +
                                  " bytes of UTF-8 text");
    if (!readDecimal(values[KEY_ADDED], INT64_MAX, &read.added))
        return refuse(reason, "page.ini added is not a number of seconds");
    if (std::find(std::begin(kPageKinds), std::end(kPageKinds), values[KEY_KIND]) == std::end(kPageKinds))
        return refuse(reason, "page.ini kind is not photo, drawing or lines");
    // The colour count is bounded before it sizes the palette and count reads, which write that
    // many entries.
    if (!readDecimal(values[KEY_COLOURS], MAX_PAGE_COLOURS, &v) || v < FAMILY_PAGE_FEWEST_COLOURS)
        return refuse(reason, "page.ini colours is not a number from " + std::to_string(FAMILY_PAGE_FEWEST_COLOURS) +
                                  " to " + std::to_string(MAX_PAGE_COLOURS));
    entry.colourCount = (int)v;
    std::string why;
    // The checks stop at the first failure, and the helper's message is recorded with "page.ini "
    // in front.
    if (!readPalette(values[KEY_PALETTE], entry.colourCount, entry.palette, &why) ||
        !readCounts("normal", values[KEY_NORMAL], entry.colourCount, entry.normal.regionCounts, &why) ||
        !readCounts("detailed", values[KEY_DETAILED], entry.colourCount, entry.detailed.regionCounts, &why))
        return refuse(reason, "page.ini " + why);
    // The source is checked only when present and is not stored; an empty value passes both tests.
    if (present[KEY_SOURCE] && (values[KEY_SOURCE].size() > kMostSourceBytes || !isPlainUtf8(values[KEY_SOURCE])))
        return refuse(reason, "page.ini source is not a file name of UTF-8 text");
    *page = read;
    return true;
}
