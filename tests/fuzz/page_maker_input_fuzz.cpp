// The page maker's readers on arbitrary words: tintaria-page's lines for the
// game and the command line's picture words. A line is read as progress only
// with a percent from 0 to 100 and as a page only with a family page's id and
// an archive path that is the rest of the line; a word is taken only as an
// absolute path without a NUL byte, and a word that is no file: address only
// as itself made absolute.
#include "fuzz_target.h"

#include "game/game.h"
#include "shell/shell.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);

    PageToolLine line = parsePageToolLine(text);
    if (line.kind == TOOL_LINE_PROGRESS) FUZZ_CHECK(line.percent >= 0 && line.percent <= 100);
    if (line.kind == TOOL_LINE_PAGE) {
        FUZZ_CHECK(line.pageId >= FAMILY_PAGE_FIRST_ID);
        FUZZ_CHECK(!line.archive.empty() && line.archive.size() < size);
        FUZZ_CHECK(text.find(line.archive) != std::string::npos);
    }

    std::string path;
    if (pictureArgumentPath(text, &path)) {
        FUZZ_CHECK(!path.empty() && path[0] == '/');
        FUZZ_CHECK(path.find('\0') == std::string::npos);
        bool address = text.size() >= 5 && (text[0] | 0x20) == 'f' && (text[1] | 0x20) == 'i' &&
                       (text[2] | 0x20) == 'l' && (text[3] | 0x20) == 'e' && text[4] == ':';
        if (!address) {
            bool kept = path.size() >= text.size() && path.compare(path.size() - text.size(), text.size(), text) == 0;
            bool joined = text.compare(0, 2, "./") == 0 && path.size() >= text.size() - 2 &&
                          path.compare(path.size() - (text.size() - 2), text.size() - 2, text.substr(2)) == 0;
            FUZZ_CHECK(kept || joined);
        } else {
            FUZZ_CHECK(path.size() <= size);  // decoding only shortens
        }
    }
    return 0;
}
