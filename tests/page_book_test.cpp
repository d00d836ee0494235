// The colouring book of tintaria-page, read back as a reader and a printer
// see it: the game's own archives of this build and a family page made from a
// test picture in a private XDG_DATA_HOME become one PDF sheet per picture;
// poppler's pdftotext finds on each sheet the title, every region's number
// (as many of each as the variant has regions of that colour), the legend's
// numbers in order and the sheet's number; pdftoppm draws it with the
// palette's colours in the legend. The numbers stand where the game writes
// them (the manifests the content build leaves beside the archives say
// where). Bad output paths, a missing data folder and damaged archives are
// refused with a message and status 1, leaving nothing behind; an archive
// lacking a region or its numbers, or holding shapes off the picture, is
// refused with the reason.
#include "resources/resources.h"
#include "tools/page/page.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Raw entry bytes, used to build replacement archive entries for the refusal cases.
typedef std::vector<uint8_t> Bytes;

// What one child run left behind: its status and the text it wrote to each of its two outputs.
struct ProgramRun {
    int status;  // exit status, -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// A word of pdftotext's -bbox output, in points from the sheet's top left corner.
struct Word {
    double x0, y0, x1, y1;
    std::string text;
    // The centre point decides which band of the sheet a word belongs to in expectSheetsShow.
    double cx() const { return (x0 + x1) / 2; }
    double cy() const { return (y0 + y1) / 2; }
};

// The size in points comes from pdftotext's page tag; the words stay in the order pdftotext wrote
// them.
struct Sheet {
    double width, height;
    std::vector<Word> words;
};

// What a sheet must show of a picture.
struct Expected {
    std::string title;
    // Index c holds the count for colour number c+1; it is compared with the tally of digits found
    // in the picture.
    std::vector<int> counts;           // regions per colour
    std::vector<cv::Vec3b> palette;    // RGB
};

// TINTARIA_TOOLS_DIR, when set, replaces the build's tools folder, so the same test can run an
// installed tool.
std::string toolPath() {
    const char* tools = getenv("TINTARIA_TOOLS_DIR");
    return std::string(tools ? tools : TINTARIA_BINARY_DIR "/tools") + "/tintaria-page";
}

std::string dataFolder() { return TINTARIA_BINARY_DIR "/data"; }

std::string fixture(const char* name) { return std::string(TINTARIA_FIXTURES_DIR) + "/family/" + name; }

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string textOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs a program with its standard output and error caught, XDG_DATA_HOME set to data.
ProgramRun runProgram(const std::vector<std::string>& arguments, const std::string& scratch, const std::string& data) {
    // Output is caught in two files in scratch and read only after the child has ended; both are
    // removed afterwards, so they never show in a listing of scratch.
    std::string outPath = scratch + "/.stdout", errPath = scratch + "/.stderr";
    std::vector<char*> argv;
    // The pointers borrow the strings in arguments, which outlive the exec; execvp wants non-const
    // char pointers.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Pending stdio output is flushed before fork so that it is not written a second time by the
    // child's copy of the buffers.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Status 126 means the capture could not be set up and 127 below means the exec failed;
        // neither can be mistaken for the 1 and 2 the tests expect.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        // Only the child's environment changes, so the tool sees the private data folder while the
        // test process keeps its own.
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // Status stays -1 when fork or wait fails or when the child is ended by a signal; on a failed
    // fork or wait the outputs stay empty.
    ProgramRun result = {-1, "", ""};
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return result;
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = textOf(outPath);
    result.err = textOf(errPath);
    remove(outPath.c_str());
    remove(errPath.c_str());
    return result;
}

// Finds name="..." and reads the number after the opening quote; for xMin="72.5" the offset skips
// the name and the two characters =" and atof stops at the closing quote. An absent attribute
// gives NaN, which fails any later EXPECT_NEAR.
double attribute(const std::string& tag, const char* name) {
    size_t at = tag.find(std::string(name) + "=\"");
    return at == std::string::npos ? NAN : atof(tag.c_str() + at + strlen(name) + 2);
}

// The sheets of a PDF with their words, as pdftotext -bbox gives them.
std::vector<Sheet> readSheets(const std::string& pdf, const std::string& scratch) {
    std::vector<Sheet> sheets;
    // pdftotext writes its HTML into scratch/words.html, which is left there for the folder
    // listing checked at the end of the book test.
    ProgramRun text = runProgram({TINTARIA_PDFTOTEXT, "-bbox", pdf, scratch + "/words.html"}, scratch, scratch);
    EXPECT_EQ(0, text.status) << text.err;
    std::istringstream lines(textOf(scratch + "/words.html"));
    std::string line;
    // Each page tag starts a new sheet; word lines seen before any page tag are ignored.
    while (std::getline(lines, line)) {
        if (line.find("<page ") != std::string::npos) {
            sheets.push_back(Sheet{attribute(line, "width"), attribute(line, "height"), {}});
        } else if (line.find("<word ") != std::string::npos && !sheets.empty()) {
            // The word's text is whatever stands between the end of the opening tag and the
            // closing tag.
            size_t open = line.find('>'), close = line.find("</word>");
            sheets.back().words.push_back(Word{attribute(line, "xMin"), attribute(line, "yMin"), attribute(line, "xMax"),
                                               attribute(line, "yMax"), line.substr(open + 1, close - open - 1)});
        }
    }
    return sheets;
}

// The built-in pictures and the family's pages as the book must show them, in its order.
std::vector<Expected> expectedPictures(bool detailed, const std::string& pagesFolder) {
    // Built-in pictures come first, in catalogue order, then the family pages in the order
    // listPages gives, without the damaged ones; the sheets are compared with this list one by
    // one.
    std::vector<Expected> pictures;
    for (const PageEntry& page : pageCatalogue) {
        Expected e;
        e.title = "Picture " + std::to_string(page.pageId);
        for (int c = 0; c < page.colourCount; ++c) {
            e.counts.push_back(pageVariant(&page, detailed)->regionCounts[c]);
            e.palette.push_back(cv::Vec3b(page.palette[c][0], page.palette[c][1], page.palette[c][2]));
        }
        pictures.push_back(e);
    }
    for (const PageListing& listing : listPages(pagesFolder)) {
        if (listing.damaged) continue;
        Expected e;
        e.title = listing.info.name;
        e.counts = detailed ? listing.info.detailed : listing.info.normal;
        e.palette = listing.info.palette;
        pictures.push_back(e);
    }
    return pictures;
}

// Checks every sheet's text against its picture: title, the numbers in the picture, legend, sheet number.
void expectSheetsShow(const std::vector<Sheet>& sheets, const std::vector<Expected>& pictures, BookPaper paper) {
    ASSERT_EQ(pictures.size(), sheets.size()) << "one sheet per picture";
    // The layout divides a sheet top to bottom into bands: title above pictureTop, the picture
    // square, the legend up to legendBottom, and the footer below it.
    BookSheet layout = bookSheet(paper);
    for (size_t i = 0; i < sheets.size(); ++i) {
        const Sheet& sheet = sheets[i];
        const Expected& picture = pictures[i];
        SCOPED_TRACE("sheet " + std::to_string(i + 1) + ", " + picture.title);
        EXPECT_NEAR(layout.width, sheet.width, 0.5);
        EXPECT_NEAR(layout.height, sheet.height, 0.5);
        std::string title, footer;
        std::vector<int> counts(picture.counts.size(), 0);
        std::vector<const Word*> legend;
        for (const Word& w : sheet.words) {
            // Words are sorted into bands by their vertical centre; title words are joined with
            // single spaces in pdftotext's order.
            if (w.cy() < layout.pictureTop) {
                title += (title.empty() ? "" : " ") + w.text;
            } else if (w.cy() < layout.pictureTop + layout.pictureSide) {
                // A number in the picture band must lie strictly within the picture square
                // horizontally.
                EXPECT_GT(w.x0, layout.pictureLeft) << w.text;
                EXPECT_LT(w.x1, layout.pictureLeft + layout.pictureSide) << w.text;
                // Numbers standing close together may be read as one word: each digit is one number.
                for (char c : w.text) {
                    // With 4 colours only '1' to '4' are accepted, and a word "23" counts one 2
                    // and one 3; the ASSERT stops before a bad digit could index past counts.
                    ASSERT_TRUE(c >= '1' && c <= '0' + (int)counts.size()) << "not a colour number: " << w.text;
                    ++counts[c - '1'];
                }
            } else if (w.cy() < layout.legendBottom) {
                // Anything below the picture and above legendBottom must lie below legendTop, so
                // no stray text sits between picture and legend.
                EXPECT_GT(w.cy(), layout.legendTop) << w.text;
                legend.push_back(&w);
            } else {
                // Footer words are joined without spaces and must spell the sheet's number,
                // counting from 1.
                footer += w.text;
            }
        }
        EXPECT_EQ(picture.title, title);
        EXPECT_EQ(picture.counts, counts) << "the numbers of the regions, by colour";
        // Sorting by left edge tests the order the numbers stand in: 4 colours want "1", "2", "3",
        // "4" from left to right.
        std::sort(legend.begin(), legend.end(), [](const Word* a, const Word* b) { return a->x0 < b->x0; });
        std::vector<std::string> legendTexts, wanted;
        for (const Word* w : legend) legendTexts.push_back(w->text);
        for (size_t c = 1; c <= picture.counts.size(); ++c) wanted.push_back(std::to_string(c));
        EXPECT_EQ(wanted, legendTexts) << "the legend's numbers, left to right";
        EXPECT_EQ(std::to_string(i + 1), footer);
    }
}

// Draws one sheet with pdftoppm and checks it looks like a colouring page: white paper with dark lines
// in the picture, and each colour of the palette in the legend.
void expectSheetDrawn(const std::string& pdf, int number, const Expected& picture, BookPaper paper,
                      const std::string& scratch) {
    SCOPED_TRACE("sheet " + std::to_string(number) + " drawn");
    // At 36 dpi a point is half a pixel, so a sheet 600 points wide draws 300 pixels wide.
    const int dpi = 36;
    std::string prefix = scratch + "/drawn";
    // The same first and last page with -singlefile give exactly one PNG named prefix.png,
    // overwritten by the next call.
    ProgramRun drawn = runProgram({TINTARIA_PDFTOPPM, "-png", "-r", std::to_string(dpi), "-f", std::to_string(number), "-l",
                            std::to_string(number), "-singlefile", pdf, prefix},
                           scratch, scratch);
    ASSERT_EQ(0, drawn.status) << drawn.err;
    cv::Mat image = cv::imread(prefix + ".png", cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty());
    BookSheet layout = bookSheet(paper);
    double scale = dpi / 72.0;
    // The tolerance of 1.5 pixels allows for rounding of the width.
    EXPECT_NEAR(layout.width * scale, image.cols, 1.5);

    int white = 0, dark = 0, all = 0;
    // Two pixels are left out on each side of the picture square so its edges and rounding do not
    // count.
    for (int y = (int)(layout.pictureTop * scale) + 2; y < (int)((layout.pictureTop + layout.pictureSide) * scale) - 2; ++y)
        for (int x = (int)(layout.pictureLeft * scale) + 2; x < (int)((layout.pictureLeft + layout.pictureSide) * scale) - 2;
             ++x) {
            cv::Vec3b p = image.at<cv::Vec3b>(y, x);
            // A pixel is white above brightness 240 and dark below 160; more than 60% must be
            // white and more than 1% dark.
            int brightness = (p[0] + p[1] + p[2]) / 3;
            white += brightness > 240;
            dark += brightness < 160;
            ++all;
        }
    EXPECT_GT(white, all * 6 / 10) << "the picture is mostly white paper";
    EXPECT_GT(dark, all / 100) << "its outlines and numbers show";

    for (const cv::Vec3b& colour : picture.palette) {
        // Starts above the largest possible distance of 765, so the first pixel always replaces
        // it; the whole width of the legend band is searched.
        int nearest = 1000;
        for (int y = (int)(layout.legendTop * scale); y < (int)(layout.legendBottom * scale); ++y)
            for (int x = 0; x < image.cols; ++x) {
                // OpenCV keeps channels in BGR order, so they are matched crosswise with the RGB
                // palette.
                cv::Vec3b p = image.at<cv::Vec3b>(y, x);  // BGR
                int d = std::abs(p[2] - colour[0]) + std::abs(p[1] - colour[1]) + std::abs(p[0] - colour[2]);
                nearest = std::min(nearest, d);
            }
        // A summed difference of up to 6 allows for small changes of colour in drawing.
        EXPECT_LE(nearest, 6) << "the legend shows the colour " << (int)colour[0] << "," << (int)colour[1] << ","
                              << (int)colour[2];
    }
}

// A region's number as the content build's manifest places it: the label point and the radius of the
// largest circle inside the region, which sizes the digit.
struct Label {
    PicturePoint at;
    double radius;
};

// The labels of a variant's manifest, by region key.
std::map<int, Label> manifestLabels(const std::string& path) {
    // Scans the manifest line by line: a line holding key, label and radius is one region. The
    // offsets 7, 10 and 10 are the lengths of the matched texts, e.g. "key": with its quotes and
    // space is 7 characters. Lines that do not parse are skipped, and a repeated key keeps the
    // last one.
    std::map<int, Label> labels;
    std::istringstream lines(textOf(path));
    std::string line;
    while (std::getline(lines, line)) {
        size_t key = line.find("\"key\": "), label = line.find("\"label\": ["), radius = line.find("\"radius\": ");
        if (key == std::string::npos || label == std::string::npos || radius == std::string::npos) continue;
        Label l;
        if (sscanf(line.c_str() + label + 10, "%lf, %lf", &l.at.x, &l.at.y) == 2 &&
            sscanf(line.c_str() + radius + 10, "%lf", &l.radius) == 1)
            labels[atoi(line.c_str() + key + 7)] = l;
    }
    return labels;
}

class PageBook : public testing::Test {
protected:
    // Every test gets a fresh folder from mkdtemp; the XDG folder inside it is not created here,
    // and pages is where the tool's family pages are listed from. A missing tool or build archive
    // stops the test at once.
    void SetUp() override {
        std::string pattern = testing::TempDir() + "page_book_test.XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern.data()) != nullptr);
        dir = pattern;
        data = dir + "/xdg";
        pages = data + "/tintaria/pages";
        ASSERT_TRUE(std::filesystem::exists(toolPath())) << toolPath();
        ASSERT_TRUE(std::filesystem::exists(dataFolder() + "/page01.pak")) << "the build's archives";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The tool runs with the test folder as scratch and the private XDG folder as its data home.
    ProgramRun tool(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), toolPath());
        return runProgram(arguments, dir, data);
    }

    // The files of a folder, the ones a failed write might leave among them.
    static std::vector<std::string> filesIn(const std::string& folder) {
        std::vector<std::string> files;
        for (const auto& item : std::filesystem::directory_iterator(folder)) files.push_back(item.path().filename());
        std::sort(files.begin(), files.end());
        return files;
    }

    std::string dir, data, pages;
};

// ---------------------------------------------------------------------------
// The book
// ---------------------------------------------------------------------------

TEST_F(PageBook, EveryPictureIsASheetWithItsNumbersAndLegend) {
    // Adding one family page makes the book 15 built-in pictures and 1 family page, 16 sheets.
    ProgramRun added = tool({"add", fixture("drawing-flat.svg"), "--name", "Leo the lion"});
    ASSERT_EQ(0, added.status) << added.err;
    struct Case {
        bool detailed;
        BookPaper paper;
        std::vector<std::string> options;
        const char* said;
    } cases[] = {
        {false, PAPER_A4, {}, "16 pages (15 pictures and 1 family page), normal, A4"},
        {true, PAPER_LETTER, {"--detailed", "--paper", "letter"}, "16 pages (15 pictures and 1 family page), detailed, US Letter"},
    };
    // Both cases write the same PDF path, so the second run replaces the first book.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detailed ? "detailed" : "normal");
        std::string pdf = dir + "/book.pdf";
        std::vector<std::string> arguments = {"book", pdf, "--data", dataFolder()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ProgramRun made = tool(arguments);
        ASSERT_EQ(0, made.status) << made.err;
        // The summary on standard output must be the only thing printed.
        EXPECT_EQ(pdf + ": " + c.said + "\n", made.out);
        EXPECT_EQ("", made.err);
        std::vector<Expected> pictures = expectedPictures(c.detailed, pages);
        ASSERT_EQ(16u, pictures.size());
        expectSheetsShow(readSheets(pdf, dir), pictures, c.paper);
        // The first sheet is a built-in picture and the last is the family page, so both kinds are
        // drawn.
        expectSheetDrawn(pdf, 1, pictures[0], c.paper, dir);
        expectSheetDrawn(pdf, 16, pictures[15], c.paper, dir);
    }
    // After both runs only the book, the last drawing, the last word list and the XDG folder may
    // remain.
    EXPECT_EQ((std::vector<std::string>{"book.pdf", "drawn.png", "words.html", "xdg"}), filesIn(dir))
        << "the temporary file was renamed";
}

TEST_F(PageBook, NumbersStandWhereTheGameWritesThem) {
    // The glyphs are loaded once and give the digit heights for every variant.
    PictureGlyphs glyphs = loadPictureGlyphs();
    for (const PageEntry& page : pageCatalogue)
        for (bool detailed : {false, true}) {
            const char* archiveName = pageVariant(&page, detailed)->archive;
            SCOPED_TRACE(archiveName);
            PakArchive archive = PakArchive();
            ASSERT_TRUE(loadArchiveFile(&archive, (dataFolder() + "/" + archiveName).c_str()));
            BookPicture picture;
            std::string why;
            ASSERT_TRUE(readBookPicture(archive, page, detailed, &picture, &why)) << why;
            clearArchive(&archive);
            // The manifest's name is the archive's with its four-character extension replaced,
            // e.g. page01.pak gives page01.json.
            std::string manifest = dataFolder() + "/" + std::string(archiveName, strlen(archiveName) - 4) + ".json";
            std::map<int, Label> labels = manifestLabels(manifest);
            // Equal counts together with the key check below make each number match exactly one
            // manifest label.
            ASSERT_EQ(labels.size(), picture.numbers.size()) << manifest;
            for (const BookNumber& n : picture.numbers) {
                ASSERT_TRUE(labels.count(n.key)) << n.key;
                const Label& label = labels[n.key];
                // The manifest keeps four decimals; the archive keeps floats.
                EXPECT_NEAR(label.at.x, n.centre.x, 1e-3) << "region " << n.key;
                EXPECT_NEAR(label.at.y, n.centre.y, 1e-3) << "region " << n.key;
                EXPECT_NEAR(pictureDigitHeight(glyphs, n.colour, label.radius), n.height, 2e-3) << "region " << n.key;
                // Key 31, for instance, begins with 3 and must belong to colour 3.
                EXPECT_EQ(std::to_string(n.key)[0] - '0', n.colour) << "a key begins with its colour number";
            }
            EXPECT_FALSE(picture.lines.empty());
        }
}

// ---------------------------------------------------------------------------
// Refusals
// ---------------------------------------------------------------------------

TEST_F(PageBook, AnArchiveThatIsNoWholePageIsRefused) {
    // The first page's normal archive is the source every case copies.
    PakArchive real = PakArchive();
    ASSERT_TRUE(loadArchiveFile(&real, (dataFolder() + "/page01.pak").c_str()));
    // Five zero bytes, which the cases expect to read as a model holding no meshes.
    const Bytes noMeshes = {0, 0, 0, 0, 0};
    // A copy of a model with every vertex moved right by a whole picture.
    auto movedOff = [&real](const char* entry) {
        int32_t size = 0;
        const uint8_t* bytes = findEntry(&real, entry, &size);
        Bytes moved(bytes, bytes + size);
        std::vector<MeshRecord> records;
        EXPECT_TRUE(parseModelStream(moved.data(), moved.size(), &records));
        for (const MeshRecord& record : records)
            for (int32_t v = 0; v < record.triangleCount * 3; ++v) {
                uint8_t* x = const_cast<uint8_t*>(record.positions) + v * 12;
                float f;
                memcpy(&f, x, 4);
                f += 30.0f;
                memcpy(x, &f, 4);
            }
        return moved;
    };
    struct Case {
        const char* entry;   // left out, or replaced by the bytes
        bool replaced;
        Bytes bytes;
        const char* said;
    } cases[] = {
        {"list_nums", false, {}, "it lacks its numbers, list_nums"},
        {"color3el2", false, {}, "it lacks its region color3el2"},
        {"color3el2", true, {'n', 'o'}, "its region color3el2 is no model"},
        {"color3el2", true, noMeshes, "its region color3el2 has no area"},
        {"color3el2", true, movedOff("color3el2"), "its region color3el2 lies off the picture"},
        {"list_nums", true, movedOff("list_nums"), "its numbers, list_nums, are no model on the picture"},
        {"list_nums", true, noMeshes, "has no number in it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.replaced ? " replaced" : " left out"));
        PakArchive archive = PakArchive();
        // Every entry is copied except the case's own, which is either dropped or added with the
        // case's bytes under the same name.
        for (size_t i = 0; i < real.names.size(); ++i) {
            if (real.names[i] != c.entry) addEntryFromMemory(&archive, real.names[i], real.data[i], (size_t)real.sizes[i]);
            else if (c.replaced) addEntryFromMemory(&archive, real.names[i], c.bytes.data(), c.bytes.size());
        }
        BookPicture picture;
        std::string why;
        // Each case reads the first catalogue page's normal variant, and the reason must contain
        // the case's phrase.
        EXPECT_FALSE(readBookPicture(archive, pageCatalogue[0], false, &picture, &why));
        EXPECT_NE(std::string::npos, why.find(c.said)) << why;
        clearArchive(&archive);
    }
    clearArchive(&real);
}

TEST_F(PageBook, WhatCannotBeDoneIsRefusedAndNothingIsLeft) {
    std::string empty = dir + "/empty", damaged = dir + "/damaged", file = dir + "/file", out = dir + "/out";
    std::filesystem::create_directories(empty);
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(damaged);
    // The damaged folder holds links to every normal archive, so only page03 differs.
    for (const PageEntry& page : pageCatalogue)
        std::filesystem::create_symlink(dataFolder() + "/" + page.normal.archive,
                                        damaged + "/" + page.normal.archive);
    // The link is removed before writing, since writing through it would cut the build's own
    // archive in half.
    std::filesystem::remove(damaged + "/page03.pak");
    std::string archive = textOf(dataFolder() + "/page03.pak");
    std::ofstream(damaged + "/page03.pak", std::ios::binary) << archive.substr(0, archive.size() / 2);
    // A plain file, used below as if it were a folder in the output path.
    std::ofstream(file) << "not a folder\n";
    // An earlier book that every refusal must leave untouched and alone in its folder.
    std::ofstream(out + "/kept.pdf") << "the book printed last week\n";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* said;
    } cases[] = {
        {"a folder that is not there", {"book", dir + "/none/book.pdf", "--data", dataFolder()}, "cannot be written"},
        {"a folder that is a file", {"book", file + "/book.pdf", "--data", dataFolder()}, "cannot be written"},
        {"a folder as the book", {"book", out, "--data", dataFolder()}, "is a folder"},
        {"a data folder that is not there", {"book", out + "/kept.pdf", "--data", dir + "/none"}, "there is no folder"},
        {"a data folder without the game", {"book", out + "/kept.pdf", "--data", empty}, "page01.pak is missing"},
        {"a damaged picture", {"book", out + "/kept.pdf", "--data", damaged}, "page03.pak: it cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun refused = tool(c.arguments);
        EXPECT_EQ(1, refused.status);
        // find returns 0 only when the message begins with the program's name.
        EXPECT_EQ(0u, refused.err.find("tintaria-page: ")) << refused.err;
        EXPECT_NE(std::string::npos, refused.err.find(c.said)) << refused.err;
        EXPECT_EQ("", refused.out);
        EXPECT_EQ(std::vector<std::string>{"kept.pdf"}, filesIn(out));
        EXPECT_EQ("the book printed last week\n", textOf(out + "/kept.pdf"));
    }
}

TEST_F(PageBook, ADamagedFamilyPageIsLeftOutAndSaidSo) {
    // A file that is no archive is put among the family pages; the book is still written from the
    // built-ins, but the run ends with status 1.
    std::filesystem::create_directories(pages);
    std::ofstream(pages + "/broken.pak") << "not an archive at all";
    std::string pdf = dir + "/book.pdf";
    ProgramRun made = tool({"book", pdf, "--data", dataFolder()});
    EXPECT_EQ(1, made.status);
    EXPECT_NE(std::string::npos, made.err.find("tintaria-page: leaving out broken.pak: ")) << made.err;
    EXPECT_EQ(pdf + ": 15 pages (15 pictures), normal, A4\n", made.out);
    EXPECT_EQ(15u, readSheets(pdf, dir).size());
}

TEST_F(PageBook, BadCommandLinesAreUsageErrors) {
    // Each of these must end with status 2 and a usage message, apart from the status 1 of refused
    // work.
    const std::vector<std::vector<std::string>> cases = {
        {"book"},
        {"book", "a.pdf", "b.pdf"},
        {"book", "a.pdf", "--paper", "a5"},
        {"book", "a.pdf", "--data"},
        {"book", "a.pdf", "--data", ""},
        {"book", "a.pdf", "--name", "x"},
        {"list", "--detailed"},
        {"add", "a.png", "--paper", "letter"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        ProgramRun result = tool(arguments);
        EXPECT_EQ(2, result.status) << testing::PrintToString(arguments);
        EXPECT_NE(std::string::npos, result.err.find("usage:")) << result.err;
    }
}

}  // namespace
