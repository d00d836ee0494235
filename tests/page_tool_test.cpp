// tintaria-page run as a parent would run it, with its pages folder in a
// temporary XDG_DATA_HOME: real pictures become archives the game can read
// (page.ini agrees with the regions, every region a model the game parses,
// the colours and counts within a page's rules); pages are listed and
// removed; the preview is written; a photo tagged with an EXIF orientation
// comes out upright; and every kind of bad input is refused with a message
// and exit status 1, leaving nothing in the pages folder.
#include "resources/resources.h"
#include "tools/page/page.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Raw file contents, as read and written by the helpers below.
typedef std::vector<uint8_t> Bytes;

// What one run of the tool left behind: its exit status and everything it wrote to standard output
// and standard error.
struct ToolResult {
    int status;  // exit status, -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// What a page archive holds, read as the game would.
struct ReadPage {
    // page.ini as key to value; a repeated key keeps its last value here, while keys records every
    // occurrence in file order.
    std::map<std::string, std::string> ini;
    std::vector<std::string> keys;          // page.ini's keys in their order
    std::vector<cv::Vec3b> palette;         // RGB
    // Region counts per colour number, colour n at index n - 1, for the normal and the detailed
    // set.
    std::vector<int> normal, detailed;
    // The opened archive; the tests release it with clearArchive once they have read it.
    PakArchive archive;
};

// The tool is looked for in TINTARIA_TOOLS_DIR when set, else in the build's tools folder when
// TINTARIA_BINARY_DIR is defined, else in the working directory.
std::string toolPath() {
    const char* tools = getenv("TINTARIA_TOOLS_DIR");
#ifdef TINTARIA_BINARY_DIR
    if (!tools) tools = TINTARIA_BINARY_DIR "/tools";
#endif
    return std::string(tools ? tools : ".") + "/tintaria-page";
}

// The real pictures of tests/fixtures/family (its README says where each comes from).
std::string fixture(const char* name) { return std::string(TINTARIA_FIXTURES_DIR) + "/family/" + name; }

// Reads a whole file through readFileBytes into a vector that starts empty.
Bytes readBytes(const std::string& path) {
    Bytes bytes;
    readFileBytes(path.c_str(), bytes);
    return bytes;
}

// Writes to a new or truncated file. Because ASSERT_TRUE returns from this void function, a file
// that cannot be opened ends only this helper with a fatal failure.
void writeBytes(const std::string& path, const Bytes& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_TRUE(file != nullptr) << path;
    // fwrite's buffer must not be null, even for no bytes.
    if (!bytes.empty()) {
        EXPECT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), file));
    }
    fclose(file);
}

void writeText(const std::string& path, const std::string& text) { writeBytes(path, Bytes(text.begin(), text.end())); }

// Splits on single spaces: "a b" gives {"a", "b"}, "a  b" gives {"a", "", "b"}, a trailing space
// adds no empty word, and an empty text gives no words.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t space = text.find(' ', at);
        if (space == std::string::npos) space = text.size();
        out.push_back(text.substr(at, space - at));
        at = space + 1;
    }
    return out;
}

// CRC-32 as PNG chunks carry it, computed bit by bit in reflected form: 0u - (crc & 1u) is all
// ones when the low bit is set and zero otherwise, so the polynomial is XORed in without a branch.
uint32_t crc32Of(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, the order PNG lengths and checksums use.
std::string bigEndian(uint32_t v) {
    return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

// A chunk is its data length, its four-letter type, the data, and a CRC over the type and data
// only, without the length.
std::string pngChunk(const std::string& type, const std::string& data) {
    return bigEndian((uint32_t)data.size()) + type + data + bigEndian(crc32Of(type + data));
}

// A PNG whose header claims the size; its pixel data is a few bytes that are not there.
Bytes pngClaiming(uint32_t width, uint32_t height) {
    // Width and height come from the caller, so a size of 0 by 0 or 100000 by 100000 can be
    // claimed without any such pixels existing.
    std::string header = bigEndian(width) + bigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
                      pngChunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + pngChunk("IEND", "");
    return Bytes(png.begin(), png.end());
}

// Encodes with OpenCV in the format the extension names; a failed encoding counts as a test
// failure.
Bytes encoded(const cv::Mat& image, const char* extension) {
    std::vector<uchar> bytes;
    EXPECT_TRUE(cv::imencode(extension, image, bytes));
    return Bytes(bytes.begin(), bytes.end());
}

// Keeps the first share of the bytes, rounded down: 0.5 of 1001 bytes keeps 500.
Bytes firstPart(const Bytes& bytes, double share) {
    return Bytes(bytes.begin(), bytes.begin() + (long)(bytes.size() * share));
}

// Each test gets a fresh temporary folder, removed afterwards; pages is where the tool puts its
// archives once XDG_DATA_HOME points at dir/data.
class PageTool : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "page_tool_test.XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so the string's own buffer is passed and then
        // taken as the folder's name.
        ASSERT_TRUE(mkdtemp(pattern.data()) != nullptr);
        dir = pattern;
        pages = dir + "/data/tintaria/pages";
        // Without the built tool every run would fail, so this stops early and shows the path it
        // looked for.
        ASSERT_TRUE(std::filesystem::exists(toolPath())) << toolPath();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Runs the tool with the arguments as they are, its pages folder in the test's own folder.
    ToolResult run(const std::vector<std::string>& arguments) const {
        std::string tool = toolPath();
        std::string outPath = path(".stdout"), errPath = path(".stderr"), data = dir + "/data";
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(tool.c_str()));
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // Flushes every stdio stream before fork, so text buffered in this process is not written
        // a second time by the child.
        fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // In the child, standard output and error go to files in the test folder; 126 marks a
            // failed redirection and 127 a failed execv, both apart from the tool's own statuses
            // 0, 1 and 2.
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
            // Set only in the child, so the test process's own environment stays as it was.
            setenv("XDG_DATA_HOME", data.c_str(), 1);
            execv(tool.c_str(), argv.data());
            _exit(127);
        }
        ToolResult result = {-1, "", ""};
        int status = 0;
        // A failed fork or wait is a test failure and gives status -1 with empty output.
        if (child < 0 || waitpid(child, &status, 0) != child) {
            ADD_FAILURE() << "could not run " << tool;
            return result;
        }
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        Bytes out = readBytes(outPath), err = readBytes(errPath);
        result.out.assign(out.begin(), out.end());
        result.err.assign(err.begin(), err.end());
        // The capture files are truncated on every run anyway; removing them leaves the test
        // folder with only what the tests put there.
        remove(outPath.c_str());
        remove(errPath.c_str());
        return result;
    }

    // Everything in the pages folder.
    std::vector<std::string> pageFiles() const {
        std::vector<std::string> files;
        // No pages folder yet means no pages, not a failure.
        if (!std::filesystem::exists(pages)) return files;
        for (const auto& item : std::filesystem::directory_iterator(pages)) files.push_back(item.path().filename().string());
        // Sorted by name, so tests can compare whole lists.
        std::sort(files.begin(), files.end());
        return files;
    }

    std::string dir, pages;
};

// Reads a page archive and its page.ini; a failed expectation for anything it cannot read.
void readPage(const std::string& file, ReadPage* page) {
    // An ASSERT here leaves only readPage; expectSoundPage checks HasFatalFailure afterwards,
    // while other callers go on with whatever was read.
    ASSERT_TRUE(loadArchiveFile(&page->archive, file.c_str())) << file;
    int32_t size = 0;
    const uint8_t* ini = findEntry(&page->archive, "page.ini", &size);
    ASSERT_TRUE(ini != nullptr) << file << " has no page.ini";
    std::string text((const char*)ini, (size_t)size);
    ASSERT_FALSE(text.empty());
    // The final newline makes each find('\n') below succeed, so every line is cut at its own end
    // and the loop stops exactly at the end of the text.
    ASSERT_EQ('\n', text.back()) << "page.ini ends its last line";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t equals = line.find('=');
        ASSERT_NE(std::string::npos, equals) << line;
        // Lines must end in a bare newline; a carriage return would otherwise stay in the value.
        ASSERT_EQ(std::string::npos, line.find('\r'));
        page->keys.push_back(line.substr(0, equals));
        page->ini[line.substr(0, equals)] = line.substr(equals + 1);
    }
    // atoi gives 0 for a missing or non-numeric value; the palette and both count lists must each
    // have exactly this many entries.
    int colours = atoi(page->ini["colours"].c_str());
    for (const std::string& hex : words(page->ini["palette"])) {
        ASSERT_EQ(6u, hex.size()) << hex;
        // Only lowercase hex digits are accepted: "FF8800" fails here even though strtoul would
        // read it.
        ASSERT_EQ(std::string::npos, hex.find_first_not_of("0123456789abcdef")) << hex;
        unsigned long v = strtoul(hex.c_str(), nullptr, 16);
        // rrggbb is stored as R, G, B in that order, unlike OpenCV's usual BGR: "ff8800" gives
        // (255, 136, 0).
        page->palette.push_back(cv::Vec3b((uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v));
    }
    for (const std::string& n : words(page->ini["normal"])) page->normal.push_back(atoi(n.c_str()));
    for (const std::string& n : words(page->ini["detailed"])) page->detailed.push_back(atoi(n.c_str()));
    ASSERT_EQ(colours, (int)page->palette.size());
    ASSERT_EQ(colours, (int)page->normal.size());
    ASSERT_EQ(colours, (int)page->detailed.size());
}

int total(const std::vector<int>& counts) {
    int sum = 0;
    for (int c : counts) sum += c;
    return sum;
}

// Checks an archive as the game will read it, and the rules every page keeps.
void expectSoundPage(const std::string& file, const std::string& kind) {
    ReadPage page;
    readPage(file, &page);
    if (testing::Test::HasFatalFailure()) return;
    // page.ini's keys must appear exactly in this order, with no extra or repeated key.
    const std::vector<std::string> order = {"format", "id", "name", "added", "kind", "colours",
                                            "palette", "normal", "detailed", "source"};
    EXPECT_EQ(order, page.keys);
    EXPECT_EQ("1", page.ini["format"]);
    // The same id range the game takes from the tool's page line: 1000000 up to the largest 32-bit
    // signed int.
    long long id = atoll(page.ini["id"].c_str());
    EXPECT_GE(id, 1000000);
    EXPECT_LE(id, 2147483647);
    EXPECT_EQ(kind, page.ini["kind"]);
    EXPECT_FALSE(page.ini["name"].empty());
    EXPECT_LE(page.ini["name"].size(), 64u);
    int colours = (int)page.palette.size();
    EXPECT_GE(colours, 2);
    EXPECT_LE(colours, 9);
    // Every pair of palette colours must be at least 10 apart in CIEDE2000, so n colours give
    // n(n-1)/2 checks, 36 for nine.
    for (int i = 0; i < colours; ++i)
        for (int j = i + 1; j < colours; ++j)
            EXPECT_GE(ciede2000(pageLab(page.palette[i]), pageLab(page.palette[j])), 10.0)
                << "colours " << i + 1 << " and " << j + 1 << " are too alike";

    // The regions the counts name are there, each a model the game parses; no others are.
    int regionEntries = 0;
    // Any entry whose name contains "color" counts, detailed ones included, so a stray region
    // entry would push the count above the totals.
    for (const std::string& name : page.archive.names)
        if (name.find("color") != std::string::npos) ++regionEntries;
    EXPECT_EQ(total(page.normal) + total(page.detailed), regionEntries);
    for (const char* prefix : {"", "detailed/"}) {
        // An empty prefix selects the normal set and "detailed/" the detailed one; entries are
        // named like "color3el2" or "detailed/color3el2", numbered from 1.
        const std::vector<int>& counts = prefix[0] ? page.detailed : page.normal;
        for (int n = 1; n <= colours; ++n) {
            EXPECT_GE(counts[n - 1], 1) << prefix << "colour " << n;
            for (int m = 1; m <= counts[n - 1]; ++m) {
                std::string entry = std::string(prefix) + "color" + std::to_string(n) + "el" + std::to_string(m);
                int32_t size = 0;
                const uint8_t* bytes = findEntry(&page.archive, entry.c_str(), &size);
                // Every region the counts name must exist; a missing one stops the check.
                ASSERT_TRUE(bytes != nullptr) << entry;
                std::vector<MeshRecord> records;
                EXPECT_TRUE(parseModelStream(bytes, (size_t)size, &records)) << entry;
                EXPECT_FALSE(records.empty()) << entry;
                if (!records.empty()) {
                    // Only the first record of a region must have triangles.
                    EXPECT_GT(records[0].triangleCount, 0) << entry;
                }
            }
        }
        // Each set also carries a numbers overlay and an outline overlay; both must parse, but
        // they may hold no records.
        for (const char* overlay : {"list_nums", "list_kontur"}) {
            std::string entry = std::string(prefix) + overlay;
            int32_t size = 0;
            const uint8_t* bytes = findEntry(&page.archive, entry.c_str(), &size);
            ASSERT_TRUE(bytes != nullptr) << entry;
            std::vector<MeshRecord> records;
            EXPECT_TRUE(parseModelStream(bytes, (size_t)size, &records)) << entry;
        }
    }
    // Only presence matters here, so no size is asked for.
    for (const char* entry : {"white", "ink", "normal.json", "detailed.json"})
        EXPECT_TRUE(findEntry(&page.archive, entry, nullptr) != nullptr) << entry;

    // The detailed set may not have fewer regions than the normal one; photos must also reach at
    // least 30 and 80 regions, while other kinds have only the upper limits.
    int normal = total(page.normal), detailed = total(page.detailed);
    EXPECT_LE(normal, 80);
    EXPECT_LE(detailed, 160);
    EXPECT_GE(detailed, normal);
    if (kind == "photo") {
        EXPECT_GE(normal, 30);
        EXPECT_GE(detailed, 80);
    }
    clearArchive(&page.archive);
}

// The page's finished picture sampled on a grid of cells, top row first: each cell's colour is that
// of the region under its centre (white where none is).
std::vector<cv::Vec3b> finishedGrid(const std::string& file, int cells) {
    ReadPage page;
    readPage(file, &page);
    // Cells that no region covers stay white.
    std::vector<cv::Vec3b> grid(cells * cells, cv::Vec3b(255, 255, 255));
    // Only normal regions are sampled, in colour and element order, so where triangles overlap the
    // later region's colour wins.
    for (int n = 1; n <= (int)page.palette.size(); ++n)
        for (int m = 1; m <= page.normal[n - 1]; ++m) {
            std::string entry = "color" + std::to_string(n) + "el" + std::to_string(m);
            int32_t size = 0;
            const uint8_t* bytes = findEntry(&page.archive, entry.c_str(), &size);
            std::vector<MeshRecord> records;
            // A missing or unparsable entry is skipped here; expectSoundPage is where those are
            // checked.
            if (!bytes || !parseModelStream(bytes, (size_t)size, &records)) continue;
            for (const MeshRecord& record : records)
                for (int t = 0; t < record.triangleCount; ++t) {
                    float p[9];
                    // The first nine floats at every 36th float are read as three x, y, z corners;
                    // only x and y are used.
                    memcpy(p, record.positions + t * 36, sizeof p);
                    // The canvas is taken as 30 by 30: with 12 cells, cell (0, 0) is sampled at x
                    // = 1.25, y = 28.75.
                    for (int cy = 0; cy < cells; ++cy)
                        for (int cx = 0; cx < cells; ++cx) {
                            // Canvas y runs upwards: row 0 of the grid is the top of the page.
                            double x = (cx + 0.5) * 30.0 / cells, y = 30.0 - (cy + 0.5) * 30.0 / cells;
                            // d1, d2 and d3 are the point's signed areas against the three edges;
                            // the point is inside or on an edge when their signs are not mixed,
                            // whichever way the triangle winds.
                            double d1 = (x - p[3]) * (p[1] - p[4]) - (p[0] - p[3]) * (y - p[4]);
                            double d2 = (x - p[6]) * (p[4] - p[7]) - (p[3] - p[6]) * (y - p[7]);
                            double d3 = (x - p[0]) * (p[7] - p[1]) - (p[6] - p[0]) * (y - p[1]);
                            bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
                            if (!(negative && positive)) grid[cy * cells + cx] = page.palette[n - 1];
                        }
                }
        }
    clearArchive(&page.archive);
    return grid;
}

// ---------------------------------------------------------------------------
// Making pages
// ---------------------------------------------------------------------------

TEST_F(PageTool, EachKindOfPictureBecomesAPageTheGameReads) {
    // said differs from kind for line drawings: page.ini says "lines" while add's message says
    // "line drawing".
    struct Case {
        const char* file;
        const char* kind;        // in page.ini
        const char* said;        // in the line add prints
        const char* asked;       // the kind asked for with --kind, or null to let the tool tell
    } cases[] = {
        {"face.jpg", "photo", "photo", nullptr},
        {"drawing-flat.png", "drawing", "drawing", nullptr},
        {"drawing-flat.svg", "drawing", "drawing", nullptr},
        {"lines-pansy-white.png", "lines", "line drawing", nullptr},
        {"drawing-flat.svg", "lines", "line drawing", "lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.asked ? std::string(" as ") + c.asked : ""));
        // The pages folder is emptied before each case, so the one archive found is the one just
        // made.
        std::filesystem::remove_all(pages);
        std::vector<std::string> arguments = {"add", fixture(c.file)};
        if (c.asked) arguments.insert(arguments.end(), {"--kind", c.asked});
        ToolResult added = run(arguments);
        ASSERT_EQ(0, added.status) << added.err;
        std::vector<std::string> files = pageFiles();
        ASSERT_EQ(1u, files.size());
        // The message must begin with the page's name as pageNameFromFile gives it, then the kind
        // the tool reports.
        std::string name = pageNameFromFile(c.file);
        EXPECT_EQ(0u, added.out.find(name + ": " + c.said + ", ")) << added.out;
        EXPECT_NE(std::string::npos, added.out.find("saved as " + pages + "/" + files[0])) << added.out;
        expectSoundPage(pages + "/" + files[0], c.kind);
    }
}

TEST_F(PageTool, ForTheGameProgressAndThePageAreLines) {
    // --for-game turns the output into lines for the game: all but the last are "progress N", and
    // the last is "page ID PATH".
    ToolResult added = run({"--for-game", "add", fixture("drawing-flat.svg"), "--name", "Lion"});
    ASSERT_EQ(0, added.status) << added.err;
    std::vector<std::string> lines;
    for (size_t at = 0; at < added.out.size();) {
        size_t end = added.out.find('\n', at);
        // An unterminated last line fails here, so every line, the page line too, must end in a
        // newline.
        ASSERT_NE(std::string::npos, end) << "every line ends";
        lines.push_back(added.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_GE(lines.size(), 2u);
    int last = -1;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        ASSERT_EQ(0u, lines[i].find("progress ")) << lines[i];
        int percent = atoi(lines[i].c_str() + 9);
        // last starts at -1, so a first percent of 0 passes; the percents never go down and must
        // end at 100.
        EXPECT_GE(percent, last);
        EXPECT_LE(percent, 100);
        last = percent;
    }
    EXPECT_EQ(100, last);
    std::vector<std::string> result = words(lines.back());
    // words splits on spaces, so this expects no space in the archive's path.
    ASSERT_EQ(3u, result.size()) << lines.back();
    EXPECT_EQ("page", result[0]);
    // The name "Lion" gives the file lion.pak.
    EXPECT_EQ(pages + "/lion.pak", result[2]);
    ReadPage page;
    readPage(result[2], &page);
    EXPECT_EQ(result[1], page.ini["id"]);
    EXPECT_EQ("Lion", page.ini["name"]);
    clearArchive(&page.archive);
}

TEST_F(PageTool, PreviewShowsThePageBesideThePicture) {
    // --preview takes its file before the picture, and a page is still made beside the preview.
    ToolResult added = run({"add", "--preview", path("lion.png"), fixture("drawing-flat.svg")});
    ASSERT_EQ(0, added.status) << added.err;
    cv::Mat preview = cv::imread(path("lion.png"), cv::IMREAD_COLOR);
    ASSERT_FALSE(preview.empty());
    // The preview is wider than it is tall, and at least 800 pixels wide.
    EXPECT_GT(preview.cols, preview.rows) << "the panels stand side by side";
    EXPECT_GE(preview.cols, 800);
    ASSERT_EQ(1u, pageFiles().size());
}

TEST_F(PageTool, ListShowsPagesOldestFirstAndRemoveDeletesThem) {
    ToolResult empty = run({"list"});
    EXPECT_EQ(0, empty.status);
    EXPECT_NE(std::string::npos, empty.out.find("no pages yet")) << empty.out;

    ASSERT_EQ(0, run({"add", fixture("drawing-flat.svg"), "--name", "Leo the lion"}).status);
    sleep(1);   // page.ini keeps whole seconds; the second page is a second younger
    ASSERT_EQ(0, run({"add", fixture("drawing-flat.svg")}).status);
    ASSERT_EQ(0, run({"add", fixture("drawing-flat.svg")}).status);
    // Two adds of the same picture give drawing-flat.pak and drawing-flat-2.pak; in name order '-'
    // comes before '.'.
    EXPECT_EQ((std::vector<std::string>{"drawing-flat-2.pak", "drawing-flat.pak", "leo-the-lion.pak"}), pageFiles())
        << "a second page of the same name gets a file of its own";
    // A file that is not an archive is still listed, marked damaged, and can be removed by its
    // file name.
    writeText(pages + "/broken.pak", "not an archive at all");

    ToolResult listed = run({"list"});
    EXPECT_EQ(0, listed.status) << listed.err;
    // Without --name, the pages of drawing-flat.svg are listed as "drawing flat"; Leo, added a
    // second earlier, must come first.
    size_t first = listed.out.find("Leo the lion"), second = listed.out.find("drawing flat"),
           broken = listed.out.find("broken.pak");
    ASSERT_NE(std::string::npos, first) << listed.out;
    ASSERT_NE(std::string::npos, second) << listed.out;
    EXPECT_LT(first, second) << "oldest first";
    ASSERT_NE(std::string::npos, broken) << listed.out;
    EXPECT_NE(std::string::npos, listed.out.find("damaged")) << listed.out;
    EXPECT_NE(std::string::npos, listed.out.find("leo-the-lion.pak")) << listed.out;
    EXPECT_NE(std::string::npos, listed.out.find(pages)) << "says where the folder is";

    ToolResult unknown = run({"remove", "Puss in Boots"});
    EXPECT_EQ(1, unknown.status);
    EXPECT_EQ(0u, unknown.err.find("tintaria-page: ")) << unknown.err;
    EXPECT_NE(std::string::npos, unknown.err.find("Leo the lion")) << "lists the names: " << unknown.err;
    // A refused removal deletes nothing: the three pages and broken.pak stay.
    EXPECT_EQ(4u, pageFiles().size());

    // Both drawing-flat pages carry the same name, so removal by that name is refused, and the
    // message names the file slugs to choose from.
    ToolResult ambiguous = run({"remove", "drawing flat"});
    EXPECT_EQ(1, ambiguous.status) << "two pages have that name";
    EXPECT_NE(std::string::npos, ambiguous.err.find("drawing-flat-2")) << ambiguous.err;
    // A page can be removed by its name, by its file's slug or by its full file name.
    EXPECT_EQ(0, run({"remove", "Leo the lion"}).status);
    EXPECT_EQ(0, run({"remove", "drawing-flat"}).status) << "by the file's slug";
    EXPECT_EQ(0, run({"remove", "drawing-flat-2.pak"}).status) << "by the file's name";
    EXPECT_EQ(0, run({"remove", "broken.pak"}).status);
    EXPECT_TRUE(pageFiles().empty());
}

TEST_F(PageTool, APhotoTaggedAsTurnedComesOutUpright) {
    ASSERT_EQ(0, run({"add", fixture("face-exif6.jpg")}).status);
    std::vector<std::string> files = pageFiles();
    ASSERT_EQ(1u, files.size());
    // The page and the photo are compared on a 12 by 12 grid.
    const int cells = 12;
    std::vector<cv::Vec3b> page = finishedGrid(pages + "/" + files[0], cells);

    // The same portrait stored upright, its centre square sampled the same way.
    cv::Mat upright = cv::imread(fixture("face.jpg"), cv::IMREAD_COLOR);
    ASSERT_FALSE(upright.empty());
    int side = std::min(upright.cols, upright.rows);
    // Only the photo's centre square is compared, since the page is sampled on a square canvas;
    // INTER_AREA averages each cell's pixels.
    cv::Mat square = upright(cv::Rect((upright.cols - side) / 2, (upright.rows - side) / 2, side, side)), small;
    cv::resize(square, small, cv::Size(cells, cells), 0, 0, cv::INTER_AREA);
    // Distance between the page and the photo turned by 0, 90, 180 and 270 degrees.
    double distance[4] = {0, 0, 0, 0};
    for (int turn = 0; turn < 4; ++turn) {
        cv::Mat turned = small.clone();
        // turn counts quarter turns clockwise; 0 leaves the photo as it is.
        for (int t = 0; t < turn; ++t) cv::rotate(turned, turned, cv::ROTATE_90_CLOCKWISE);
        for (int y = 0; y < cells; ++y)
            for (int x = 0; x < cells; ++x) {
                cv::Vec3b bgr = turned.at<cv::Vec3b>(y, x);
                // imread gives BGR while the page palette is RGB, so the channels are swapped
                // before both go through pageLab.
                distance[turn] += ciede2000(pageLab(cv::Vec3b(bgr[2], bgr[1], bgr[0])), pageLab(page[y * cells + x]));
            }
    }
    // The upright match must be clearly best: its summed distance times 1.25 must be below each
    // turned one, so an upright 1000 needs every turn above 1250.
    for (int turn = 1; turn < 4; ++turn)
        EXPECT_LT(distance[0] * 1.25, distance[turn]) << "the page matches the upright photo better than one turned "
                                                      << 90 * turn << " degrees";
}

TEST_F(PageTool, SeveralFilesOneRefusedTheOthersMade) {
    // A text file named .png: it is refused while the SVG given with it is made.
    writeText(path("notes.png"), "shopping: milk, bread\n");
    ToolResult added = run({"add", fixture("drawing-flat.svg"), path("notes.png")});
    // One refusal makes the whole run exit 1, but the good file's page stays, and the error counts
    // "1 of 2".
    EXPECT_EQ(1, added.status);
    EXPECT_EQ(1u, pageFiles().size());
    EXPECT_NE(std::string::npos, added.err.find("notes.png: ")) << added.err;
    EXPECT_NE(std::string::npos, added.err.find("1 of 2")) << added.err;
}

// ---------------------------------------------------------------------------
// Refusals
// ---------------------------------------------------------------------------

TEST_F(PageTool, BadPicturesAreRefusedAndNothingIsWritten) {
    Bytes png = readBytes(fixture("drawing-flat.png")), jpeg = readBytes(fixture("face.jpg"));
    // One colour throughout (BGR 170, 110, 40) at a size that is large enough, so the refusal is
    // for flatness.
    cv::Mat flat(300, 300, CV_8UC3, cv::Scalar(170, 110, 40));
    // Two colours, a blue square on red, so the refusal is for size rather than flatness.
    cv::Mat tiny(20, 20, CV_8UC3, cv::Scalar(0, 0, 255));
    cv::rectangle(tiny, cv::Rect(0, 0, 10, 10), cv::Scalar(255, 0, 0), cv::FILLED);
    const std::string entities = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY a \"ha\">\n";
    std::string laughs = entities;
    // Each of nine entity levels names the one below it ten times, so &a9; would expand to 10^9
    // copies of "ha".
    for (int level = 1; level <= 9; ++level) {
        laughs += "<!ENTITY a" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) laughs += level == 1 ? "&a;" : "&a" + std::to_string(level - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"300\">"
              "<rect width=\"150\" height=\"300\" fill=\"#36c\"/><text y=\"50\">&a9;</text></svg>\n";
    // An external entity naming a file on this machine; the loop below checks that none of that
    // file's text reaches the message.
    std::string external = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>\n"
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"300\">"
                           "<rect width=\"150\" height=\"300\" fill=\"#36c\"/><text y=\"50\">&secret;</text></svg>\n";
    struct Case {
        const char* file;
        Bytes bytes;
        const char* said;        // part of the reason given
    } cases[] = {
        {"notes.png", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "not a picture"},
        {"empty.jpg", Bytes(), "empty"},
        {"cut.png", firstPart(png, 0.5), "cut short"},
        {"cut.jpg", firstPart(jpeg, 0.5), "cut short"},
        {"nothing.png", pngClaiming(0, 0), "no pixels"},
        {"enormous.png", pngClaiming(100000, 100000), "too large"},
        {"flat.png", encoded(flat, ".png"), "one flat colour"},
        {"tiny.png", encoded(tiny, ".png"), "too small"},
        {"laughs.svg", Bytes(laughs.begin(), laughs.end()), "could not be read"},
        {"entity.svg", Bytes(external.begin(), external.end()), "could not be read"},
    };
    // Each case writes its file, runs add on it alone, and expects exit 1, a message starting with
    // the tool's name and the file's path, the given reason, and no archive.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeBytes(path(c.file), c.bytes);
        ToolResult refused = run({"add", path(c.file)});
        EXPECT_EQ(1, refused.status);
        EXPECT_EQ(0u, refused.err.find("tintaria-page: " + path(c.file) + ": ")) << refused.err;
        EXPECT_NE(std::string::npos, refused.err.find(c.said)) << refused.err;
        // "root:" is the text this check looks for from the named file.
        EXPECT_EQ(std::string::npos, refused.err.find("root:")) << "nothing of /etc/passwd shows";
        EXPECT_TRUE(pageFiles().empty());
    }
}

TEST_F(PageTool, AnSvgGetsNothingFromOutsideItself) {
    // A picture beside it and a server on this machine that the SVG names: neither may be read.
    cv::Mat magenta(64, 64, CV_8UC3, cv::Scalar(255, 0, 255));
    cv::imwrite(path("magenta.png"), magenta);
    // Non-blocking, so the accept at the end returns at once instead of waiting when nobody
    // connected.
    int server = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed port lets the system choose a free loopback port; getsockname reads it back for
    // the URL.
    ASSERT_EQ(0, bind(server, (sockaddr*)&address, sizeof address));
    ASSERT_EQ(0, listen(server, 4));
    ASSERT_EQ(0, getsockname(server, (sockaddr*)&address, &length));
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/picture.png";
    // The SVG's own content is two halves, green and orange; it refers to the magenta picture by a
    // file: address and by a relative name, and to the local server over http.
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                      "width=\"300\" height=\"300\">"
                      "<rect width=\"300\" height=\"150\" fill=\"#3a6\"/><rect y=\"150\" width=\"300\" height=\"150\" fill=\"#f80\"/>"
                      "<image xlink:href=\"file://" + path("magenta.png") + "\" width=\"120\" height=\"120\"/>"
                      "<image xlink:href=\"magenta.png\" x=\"150\" width=\"120\" height=\"120\"/>"
                      "<image href=\"" + url + "\" y=\"160\" width=\"120\" height=\"120\"/></svg>\n";
    writeText(path("naming.svg"), svg);
    ToolResult added = run({"add", path("naming.svg")});
    ASSERT_EQ(0, added.status) << added.err;
    ASSERT_EQ(1u, pageFiles().size());
    ReadPage page;
    readPage(pages + "/" + pageFiles()[0], &page);
    for (const cv::Vec3b& colour : page.palette)
        EXPECT_GT(ciede2000(pageLab(colour), pageLab(cv::Vec3b(255, 0, 255))), 30.0) << "no magenta from the file";
    // Exactly two palette colours, the halves, with nothing taken from the images.
    EXPECT_EQ(2u, page.palette.size()) << "the two halves, nothing else";
    clearArchive(&page.archive);
    // A connection attempt would be waiting in the listen queue; accept failing shows there was
    // none.
    int visitor = accept(server, nullptr, nullptr);
    EXPECT_LT(visitor, 0) << "the server was never called";
    if (visitor >= 0) close(visitor);
    close(server);
}

TEST_F(PageTool, BadCommandLinesAreUsageErrors) {
    // Each case must exit 2 with a usage message: no command, an unknown command, add without a
    // file, --name or --preview with two files, an unknown kind, a 65-character name (over the 64
    // a page allows), a lone --colour, and list or remove with wrong arguments.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"paint"},
        {"add"},
        {"add", "a.png", "b.png", "--name", "both"},
        {"add", "a.png", "b.png", "--preview", "p.png"},
        {"add", "a.png", "--kind", "cartoon"},
        {"add", "a.png", "--name", std::string(65, 'x')},
        {"add", "a.png", "--colour"},
        {"list", "extra"},
        {"list", "--name", "x"},
        {"remove"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        ToolResult result = run(arguments);
        EXPECT_EQ(2, result.status) << testing::PrintToString(arguments);
        EXPECT_NE(std::string::npos, result.err.find("usage:")) << result.err;
    }
    // --help and --version exit 0 and write to standard output.
    ToolResult help = run({"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_NE(std::string::npos, help.out.find("add FILE")) << help.out;
    ToolResult version = run({"--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ(0u, version.out.find("tintaria-page ")) << version.out;
}

}  // namespace
