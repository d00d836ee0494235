// The page maker's readers of outside words: the command line's pictures
// (paths and the file: addresses desktops pass) and tintaria-page's lines for
// the game. Both come from outside the game: anything that is not exactly
// what they should be is refused, never guessed at.
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// One command-line argument and what pictureArgumentPath should make of it: local says whether it
// is taken, and path is compared only when it is.
struct ArgumentCase {
    const char* argument;
    bool local;
    const char* path;  // "@/" stands for the working directory
};

// One line of the tool's output and what parsePageToolLine should read from it: percent is
// compared only for progress lines, and pageId and archive only for page lines, so the other
// fields of each row are never compared.
struct LineCase {
    const char* line;
    PageToolLineKind kind;
    int percent;
    int pageId;
    const char* archive;
};

// Accepted are plain and relative paths and file: addresses, with or without localhost and with
// percent escapes decoded to bytes. Refused are another host, a host that only starts with
// localhost, a broken or %00 escape, an empty or relative file: address, other schemes and the
// empty string.
const ArgumentCase kArguments[] = {
    {"/home/ann/Pictures/fox.svg", true, "/home/ann/Pictures/fox.svg"},
    {"fox.png", true, "@/fox.png"},
    {"./my pictures/fox.png", true, "@/my pictures/fox.png"},
    {"file:///home/ann/My%20Pictures/fox%C3%A9.jpg", true, "/home/ann/My Pictures/fox\xC3\xA9.jpg"},
    {"FILE:///tmp/a.png", true, "/tmp/a.png"},
    {"file://localhost/tmp/a.png", true, "/tmp/a.png"},
    {"file:/tmp/a.png", true, "/tmp/a.png"},
    {"file:///tmp/a%23b.png#fragment", true, "/tmp/a#b.png"},
    {"file://otherhost/tmp/a.png", false, ""},
    {"file://localhostile/tmp/a.png", false, ""},
    {"file:///tmp/a%2.png", false, ""},
    {"file:///tmp/a%zz.png", false, ""},
    {"file:///tmp/a%00.png", false, ""},
    {"file://", false, ""},
    {"file:relative.png", false, ""},
    {"https://example.org/fox.png", false, ""},
    {"smb://server/share/fox.png", false, ""},
    {"", false, ""},
};

// A page line is taken only with an id from 1000000 to 2147483647 and an archive after one space;
// progress only from 0 to 100, a trailing carriage return allowed; the keywords are
// case-sensitive.
const LineCase kLines[] = {
    {"progress 0", TOOL_LINE_PROGRESS, 0, 0, ""},
    {"progress 42", TOOL_LINE_PROGRESS, 42, 0, ""},
    {"progress 100\r", TOOL_LINE_PROGRESS, 100, 0, ""},
    {"progress 101", TOOL_LINE_OTHER, 0, 0, ""},
    {"progress -1", TOOL_LINE_OTHER, 0, 0, ""},
    {"progress 4x", TOOL_LINE_OTHER, 0, 0, ""},
    {"progress ", TOOL_LINE_OTHER, 0, 0, ""},
    {"progress 99999999999999999999", TOOL_LINE_OTHER, 0, 0, ""},
    {"page 1000000 /home/ann/.local/share/tintaria/pages/fox.pak", TOOL_LINE_PAGE, 0, 1000000,
     "/home/ann/.local/share/tintaria/pages/fox.pak"},
    {"page 2147483647 /p/my fox.pak", TOOL_LINE_PAGE, 0, 2147483647, "/p/my fox.pak"},
    {"page 999999 /p/fox.pak", TOOL_LINE_OTHER, 0, 0, ""},          // a built-in page's id
    {"page 2147483648 /p/fox.pak", TOOL_LINE_OTHER, 0, 0, ""},
    {"page 1000001", TOOL_LINE_OTHER, 0, 0, ""},                    // no archive
    {"page 1000001 ", TOOL_LINE_OTHER, 0, 0, ""},
    {"page +1000001 /p/fox.pak", TOOL_LINE_OTHER, 0, 0, ""},
    {"Progress 5", TOOL_LINE_OTHER, 0, 0, ""},
    {"tintaria-page: making fox.png", TOOL_LINE_OTHER, 0, 0, ""},
    {"", TOOL_LINE_OTHER, 0, 0, ""},
};

}  // namespace

TEST(PictureArgumentPath, TakesLocalFilesAndNothingElse) {
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    for (const ArgumentCase& c : kArguments) {
        SCOPED_TRACE(c.argument);
        // Set before the call; for refused arguments only the return value is checked, so whatever
        // is left here is never looked at.
        std::string path = "untouched";
        EXPECT_EQ(c.local, pictureArgumentPath(c.argument, &path));
        if (!c.local) continue;
        std::string expected = c.path;
        // "@/fox.png" becomes the working directory followed by "/fox.png", since substr(1) keeps
        // the slash.
        if (expected.compare(0, 2, "@/") == 0) expected = std::string(cwd) + expected.substr(1);
        EXPECT_EQ(expected, path);
    }
}

TEST(ParsePageToolLine, ReadsExactlyTheToolsTwoLines) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.line);
        PageToolLine line = parsePageToolLine(c.line);
        EXPECT_EQ(c.kind, line.kind);
        // Percent is checked only where the row expects a progress line.
        if (c.kind == TOOL_LINE_PROGRESS) {
            EXPECT_EQ(c.percent, line.percent);
        }
        if (c.kind == TOOL_LINE_PAGE) {
            EXPECT_EQ(c.pageId, line.pageId);
            EXPECT_EQ(c.archive, line.archive);
        }
    }
}
