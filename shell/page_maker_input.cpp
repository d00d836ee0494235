// The page maker's readers of words from outside the game: the command
// line's pictures (paths, and the file: addresses desktops pass for %U) and
// tintaria-page's lines for the game. Anything that is not exactly what it
// should be is refused, never guessed at; nothing here reads past its words.
#include "shell/shell.h"

#include "game/game.h"
#include "platform/platform.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static bool startsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (tolower((unsigned char)text[i]) != prefix[i]) return false;
    return true;
}

// Whether the word begins with an address's scheme and "://" (a letter, then letters, digits, '+', '-', '.').
static bool looksLikeAddress(const std::string& word) {
    size_t colon = word.find("://");
    if (colon == std::string::npos || colon == 0 || !isalpha((unsigned char)word[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = word[i];
        if (!isalnum((unsigned char)c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text with its %XX escapes decoded; false for a broken escape or a NUL byte.
static bool percentDecoded(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
        out->push_back((char)(high * 16 + low));
        i += 2;
    }
    return true;
}

// A whole decimal number in [lowest, highest] from the text; false for anything else.
static bool wholeNumber(const std::string& text, long lowest, long highest, long* value) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    long n = strtol(text.c_str(), nullptr, 10);
    if (n < lowest || n > highest) return false;
    *value = n;
    return true;
}

// ---------------------------------------------------------------------------
// Page maker: its readers
// ---------------------------------------------------------------------------

bool pictureArgumentPath(const std::string& argument, std::string* path) {
    if (argument.empty() || argument.find('\0') != std::string::npos) return false;
    if (!startsWithNoCase(argument, "file:")) {
        if (looksLikeAddress(argument)) return false;
        *path = platformAbsolutePath(argument);
        return true;
    }
    std::string rest = argument.substr(5);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.compare(0, 2, "//") == 0) {
        size_t slash = rest.find('/', 2);
        if (slash == std::string::npos) return false;
        std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost"))) return false;
        rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') return false;
    return percentDecoded(rest, path);
}

PageToolLine parsePageToolLine(const std::string& text) {
    PageToolLine line = {TOOL_LINE_OTHER, 0, 0, ""};
    std::string content = text;
    if (!content.empty() && content.back() == '\r') content.pop_back();
    long value = 0;
    if (content.compare(0, 9, "progress ") == 0) {
        if (wholeNumber(content.substr(9), 0, 100, &value)) {
            line.kind = TOOL_LINE_PROGRESS;
            line.percent = (int)value;
        }
        return line;
    }
    if (content.compare(0, 5, "page ") == 0) {
        size_t space = content.find(' ', 5);
        if (space == std::string::npos || space + 1 >= content.size()) return line;
        if (!wholeNumber(content.substr(5, space - 5), FAMILY_PAGE_FIRST_ID, 2147483647L, &value)) return line;
        line.kind = TOOL_LINE_PAGE;
        line.pageId = (int)value;
        line.archive = content.substr(space + 1);
    }
    return line;
}
