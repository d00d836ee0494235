// Family pages without a window: "page.ini" read strictly (a table of
// texts), the archive check entry by entry, the pages folder read with
// whatever a folder may hold beside good pages, and where the tubes of a
// page of 2 to 9 colours stand.
#include "game/game.h"
#include "resources/resources.h"
#include "support/family_page.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

// The page.ini the tool writes for a three-colour page.
const char kGoodIni[] =
    "format=1\n"
    "id=1234567\n"
    "name=Our dog\n"
    "added=1700000000\n"
    "kind=photo\n"
    "colours=3\n"
    "palette=ff0000 00ff80 0a0b0c\n"
    "normal=2 1 1\n"
    "detailed=3 1 2\n"
    "source=dog.jpg\n";

// kGoodIni with the line of that key replaced (an empty replacement drops the line).
std::string withLine(const std::string& key, const std::string& line) {
    std::string text = kGoodIni;
    // The key is searched for after a newline, so a key only matches at the start of a line; when
    // that fails, at falls back to 0 so that the first line, which has no newline before it, is
    // tried too, as for "format".
    size_t at = text.find("\n" + key + "=");
    at = at == std::string::npos ? 0 : at + 1;
    // A key that is not in kGoodIni gets its line appended after the last line instead, e.g.
    // withLine("author", "author=me") gives the ten lines followed by "author=me\n".
    if (text.compare(at, key.size() + 1, key + "=") != 0) return text + line + "\n";
    // Every line of kGoodIni ends in '\n', so end is always found here.
    size_t end = text.find('\n', at);
    // The new line takes the old one's place, so the order of the other lines is kept; for
    // withLine("format", "") at is 0 and the text starts at "id=".
    return text.substr(0, at) + (line.empty() ? "" : line + "\n") + text.substr(end + 1);
}

// The length is passed beside the data, so a text with a zero byte inside, as in the "a zero byte"
// case, reaches the parser whole.
bool parse(const std::string& text, FamilyPage* page, std::string* reason) {
    return parsePageIni(text.data(), text.size(), page, reason);
}

// A page of the test's own: colours 1 to n in grey steps, counts given per variant.
FamilyPage testPage(int id, int64_t added, std::vector<int> normal, std::vector<int> detailed) {
    // Counts and palette slots past the colour count stay zero, as the parser leaves them.
    FamilyPage page = FamilyPage();
    page.entry.pageId = id;
    // The colour count comes from the normal counts; detailed must have at least as many elements,
    // since it is indexed by the same n.
    page.entry.colourCount = (int)normal.size();
    for (int n = 0; n < page.entry.colourCount; ++n) {
        // Grey steps of 20: colour 1 is 0,0,0 and colour 9 is 160,160,160.
        page.entry.palette[n][0] = page.entry.palette[n][1] = page.entry.palette[n][2] = (uint8_t)(20 * n);
        page.entry.normal.regionCounts[n] = normal[(size_t)n];
        page.entry.detailed.regionCounts[n] = detailed[(size_t)n];
    }
    // Only the detailed variant's entries sit under a prefix; pages read from page.ini have none
    // for the normal variant.
    page.entry.detailed.entryPrefix = "detailed/";
    page.name = "Page " + std::to_string(id);
    page.added = added;
    return page;
}

// Name and bytes of each entry, in order; tests replace entries[0] or badIni[0] as page.ini, so
// page.ini must stay first.
typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> Entries;

// Every entry a page needs, each region a small square, the overlays empty models.
Entries pageEntries(const FamilyPage& page) {
    // page.ini is written from the same page, so its counts agree with the region entries added
    // below.
    std::string ini = familyPageIni(page);
    Entries entries = {{"page.ini", std::vector<uint8_t>(ini.begin(), ini.end())}};
    for (const PageVariant* v : {&page.entry.normal, &page.entry.detailed}) {
        // variantRegions names every region of the variant, e.g. "color1el1" for normal and
        // "detailed/color1el1" for detailed.
        for (const PageRegion& r : variantRegions(&page.entry, v))
            entries.push_back({r.entryName, modelBytes({quadMesh(1, 1, 2, 2, 0, "white")})});
        std::string prefix = v->entryPrefix ? v->entryPrefix : "";
        // Both overlays take the variant's prefix, so detailed has "detailed/list_nums" and
        // "detailed/list_kontur".
        entries.push_back({prefix + "list_nums", modelBytes({})});
        entries.push_back({prefix + "list_kontur", modelBytes({})});
    }
    // The two images are shared by both variants and have no prefix.
    entries.push_back({"white", solidBmp(1, 1, 255, 255, 255)});
    entries.push_back({"ink", solidBmp(1, 1, 60, 60, 70)});
    return entries;
}

// Each archive built here is released with clearArchive by the test that built it.
PakArchive archiveOf(const Entries& entries) {
    PakArchive archive;
    for (const auto& e : entries) addEntryFromMemory(&archive, e.first, e.second.data(), e.second.size());
    return archive;
}

// The lines of a text that start with a prefix.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        // A last line without '\n' ends at the text's end.
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, prefix.size(), prefix) == 0) lines.push_back(text.substr(at, end - at));
        // Stepping past the newline means a text ending in '\n' yields no empty last line; with an
        // empty prefix every line is taken, which is how the folder test counts all output.
        at = end + 1;
    }
    return lines;
}

// The page catalogue is shared by the whole program, so each test starts and ends with
// loadFamilyPages(""), which leaves only the PAGE_COUNT built-in pages and writes nothing.
class FamilyFolderTest : public ::testing::Test {
protected:
    std::string dir, pages;

    void SetUp() override {
        // Each test gets a fresh temporary folder with an empty pages folder inside it.
        dir = makeTempDir("family");
        pages = dir + "/pages";
        ASSERT_EQ(0, mkdir(pages.c_str(), 0755));
        loadFamilyPages("");
    }
    void TearDown() override {
        loadFamilyPages("");
        removeTree(dir);
    }
    void writePage(const std::string& name, const FamilyPage& page) {
        ASSERT_TRUE(writeTestArchive(pages + "/" + name, pageEntries(page)));
    }
    // Reads the folder as start-up does; what it wrote on standard error.
    std::string load() {
        // The skipping lines go to standard error, so they are captured here to be compared.
        testing::internal::CaptureStderr();
        loadFamilyPages(pages);
        return testing::internal::GetCapturedStderr();
    }
    std::string rescan() {
        testing::internal::CaptureStderr();
        // A second reading of the same folder; the test below shows it keeps the records of
        // unchanged pages.
        rescanFamilyPages();
        return testing::internal::GetCapturedStderr();
    }
    std::vector<int> shownIds() {
        std::vector<int> ids;
        // Family pages follow the built-in pages, so indexes from PAGE_COUNT on are the family
        // pages in the order they are shown.
        for (int i = PAGE_COUNT; i < catalogueSize(); ++i) ids.push_back(catalogueEntry(i)->pageId);
        return ids;
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// page.ini
// ---------------------------------------------------------------------------

TEST(PageIniTest, TheToolsTextIsReadIntoTheEntry) {
    FamilyPage page;
    std::string reason;
    ASSERT_TRUE(parse(kGoodIni, &page, &reason)) << reason;
    EXPECT_EQ(1234567, page.entry.pageId);
    EXPECT_EQ("Our dog", page.name);
    EXPECT_EQ(1700000000, page.added);
    ASSERT_EQ(3, page.entry.colourCount);
    // Each six-digit palette word is three hex bytes: "00ff80" is 0,255,128 and "0a0b0c" is
    // 10,11,12.
    const uint8_t palette[3][3] = {{255, 0, 0}, {0, 255, 128}, {10, 11, 12}};
    EXPECT_EQ(0, memcmp(palette, page.entry.palette, sizeof palette));
    // Slots past the three colours stay 0.
    EXPECT_EQ(std::vector<int>({2, 1, 1, 0}), std::vector<int>(page.entry.normal.regionCounts, page.entry.normal.regionCounts + 4));
    EXPECT_EQ(std::vector<int>({3, 1, 2, 0}),
              std::vector<int>(page.entry.detailed.regionCounts, page.entry.detailed.regionCounts + 4));
    EXPECT_EQ(nullptr, page.entry.normal.entryPrefix);
    EXPECT_STREQ("detailed/", page.entry.detailed.entryPrefix);
    EXPECT_EQ(nullptr, page.entry.normal.archive) << "the archive is the caller's to name";
    // The normal counts 2, 1 and 1 add up to 4 regions.
    EXPECT_EQ(4, variantRegionCount(&page.entry, &page.entry.normal));
    // Colour and element numbers in entry names start at 1.
    EXPECT_EQ("detailed/color1el1", std::string(variantRegions(&page.entry, &page.entry.detailed)[0].entryName));
}

TEST(PageIniTest, EveryLineIsCheckedStrictly) {
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    // FAMILY_PAGE_MOST_NAME_BYTES is the longest name accepted; the cases below take it as 64, and
    // one more byte is refused.
    std::string longName(FAMILY_PAGE_MOST_NAME_BYTES, 'a');
    std::string noNewline = kGoodIni;
    noNewline.pop_back();
    std::string zeroByte = kGoodIni;
    // The 'd' of "dog" becomes a zero byte; the text keeps its length.
    zeroByte[zeroByte.find("dog")] = '\0';
    // The table pins the limits: ids 1000000 to 2147483647 with no sign, space or leading zero, 2
    // to 9 colours, a palette of exactly that many lower-case six-digit words with single spaces,
    // counts from 1 to 999 and a variant of 1000 regions refused, each key once, only "\n" line
    // ends, and no text over 4096 bytes.
    const Case cases[] = {
        {"the tool's text", kGoodIni, true},
        {"no source (it is only informational)", withLine("source", ""), true},
        {"no line end after the last line", noNewline, true},
        {"a name of 64 bytes", withLine("name", "name=" + longName), true},
        {"a name in UTF-8", withLine("name", "name=Sch\xc3\xb6ne Katze \xf0\x9f\x90\xb1"), true},
        {"the highest id", withLine("id", "id=2147483647"), true},
        {"the lowest id", withLine("id", "id=1000000"), true},
        {"nine colours with a palette of three", withLine("colours", "colours=9"), false},
        {"empty text", "", false},
        {"format 2", withLine("format", "format=2"), false},
        {"no format", withLine("format", ""), false},
        {"an id of a built-in page's range", withLine("id", "id=999999"), false},
        {"an id past 2^31 - 1", withLine("id", "id=2147483648"), false},
        {"an id of 30 digits", withLine("id", "id=123456789012345678901234567890"), false},
        {"an id with a leading zero", withLine("id", "id=01000000"), false},
        {"an id with a sign", withLine("id", "id=+1000000"), false},
        {"an id with a space", withLine("id", "id= 1000000"), false},
        {"no id", withLine("id", ""), false},
        {"an empty name", withLine("name", "name="), false},
        {"a name of 65 bytes", withLine("name", "name=a" + longName), false},
        {"a tab in the name", withLine("name", "name=Our\tdog"), false},
        {"a C1 control in the name", withLine("name", "name=Our\xc2\x85" "dog"), false},
        {"a byte that is no UTF-8", withLine("name", "name=Our\xff" "dog"), false},
        {"an overlong UTF-8 form", withLine("name", "name=\xc0\xaf"), false},
        {"a UTF-8 sequence cut short", withLine("name", "name=dog\xe2\x82"), false},
        {"a negative date", withLine("added", "added=-5"), false},
        {"a date past 2^63 - 1", withLine("added", "added=9223372036854775808"), false},
        {"an unknown kind", withLine("kind", "kind=painting"), false},
        {"one colour", withLine("colours", "colours=1"), false},
        {"ten colours", withLine("colours", "colours=10"), false},
        {"colours not a number", withLine("colours", "colours=three"), false},
        {"a palette of two for three colours", withLine("palette", "palette=ff0000 00ff80"), false},
        {"a palette of four for three colours", withLine("palette", "palette=ff0000 00ff80 0a0b0c 000000"), false},
        {"an upper-case palette", withLine("palette", "palette=FF0000 00ff80 0a0b0c"), false},
        {"two spaces in the palette", withLine("palette", "palette=ff0000  00ff80 0a0b0c"), false},
        {"a short colour", withLine("palette", "palette=ff000 00ff80 0a0b0c"), false},
        {"a count of 0", withLine("normal", "normal=2 0 1"), false},
        {"a negative count", withLine("normal", "normal=2 -1 1"), false},
        {"two counts for three colours", withLine("normal", "normal=2 1"), false},
        {"a count of 20 digits", withLine("detailed", "detailed=3 1 99999999999999999999"), false},
        {"1000 regions in a variant", withLine("detailed", "detailed=500 499 1"), false},
        {"a count over 999", withLine("normal", "normal=1000 1 1"), false},
        {"no detailed counts", withLine("detailed", ""), false},
        {"an unknown key", std::string(kGoodIni) + "author=me\n", false},
        {"a key twice", std::string(kGoodIni) + "name=Our cat\n", false},
        {"a key in upper case", withLine("name", "NAME=Our dog"), false},
        {"Windows line ends", withLine("name", "name=Our dog\r"), false},
        {"a line without =", std::string(kGoodIni) + "hello\n", false},
        {"an empty line", std::string(kGoodIni) + "\n", false},
        {"a zero byte", zeroByte, false},
        {"larger than 4096 bytes", std::string(kGoodIni) + "source=" + std::string(5000, 'a') + "\n", false},
        {"a source name of 256 bytes", withLine("source", "source=" + std::string(256, 'a')), false},
    };
    for (const Case& c : cases) {
        FamilyPage page = FamilyPage();
        // A marker name, so a refused text can be seen leaving the page as it was.
        page.name = "untouched";
        std::string reason;
        bool accepted = parse(c.text, &page, &reason);
        EXPECT_EQ(c.accepted, accepted) << c.what << ": " << reason;
        if (!accepted) {
            EXPECT_EQ("untouched", page.name) << c.what << ": a refused text leaves the page alone";
            // Every refusal names page.ini in its reason.
            EXPECT_NE(std::string::npos, reason.find("page.ini")) << c.what << ": " << reason;
        }
    }
    FamilyPage page;
    std::string reason;
    // A null text with a nonzero length is refused too.
    EXPECT_FALSE(parsePageIni(nullptr, 100, &page, &reason)) << "no text at all";
}

// ---------------------------------------------------------------------------
// Archives
// ---------------------------------------------------------------------------

TEST(FamilyArchiveTest, EveryEntryAPageNeedsIsChecked) {
    // Normal counts 2, 1, 1 and detailed 1, 1, 3, so "color1el2" and "detailed/color3el3" exist.
    FamilyPage page = testPage(1000001, 5, {2, 1, 1}, {1, 1, 3});
    Entries good = pageEntries(page);
    {
        PakArchive archive = archiveOf(good);
        FamilyPage read;
        std::string reason;
        EXPECT_TRUE(checkFamilyArchive(&archive, &read, &reason)) << reason;
        EXPECT_EQ(1000001, read.entry.pageId);
        // The third detailed colour has three regions, as given above.
        EXPECT_EQ(3, read.entry.detailed.regionCounts[2]);
        clearArchive(&archive);
    }
    // Each case takes one entry out, or replaces it with three bytes that are no model, and the
    // reason must name that entry.
    struct Case {
        const char* entry;
        bool garbage;  // false: left out; true: three bytes that are no model
        const char* named;
    } cases[] = {
        {"page.ini", false, "page.ini"},
        {"color2el1", false, "color2el1"},
        {"color1el2", true, "color1el2"},
        {"detailed/color3el3", false, "detailed/color3el3"},
        {"list_nums", false, "list_nums"},
        {"list_kontur", true, "list_kontur"},
        {"detailed/list_nums", true, "detailed/list_nums"},
        {"detailed/list_kontur", false, "detailed/list_kontur"},
        {"white", false, "white"},
        {"ink", false, "ink"},
    };
    for (const Case& c : cases) {
        Entries changed;
        for (const auto& e : good) {
            // Every other entry is copied unchanged, so only the named entry can cause the
            // refusal.
            if (e.first != c.entry)
                changed.push_back(e);
            else if (c.garbage)
                changed.push_back({e.first, {1, 2, 3}});
        }
        PakArchive archive = archiveOf(changed);
        FamilyPage read = FamilyPage();
        std::string reason;
        EXPECT_FALSE(checkFamilyArchive(&archive, &read, &reason)) << c.entry;
        EXPECT_NE(std::string::npos, reason.find(c.named)) << c.entry << ": " << reason;
        // read starts zeroed, so a pageId of 0 shows that nothing was written into it.
        EXPECT_EQ(0, read.entry.pageId) << c.entry << ": nothing read into the page";
        clearArchive(&archive);
    }
    Entries badIni = good;
    std::string ini = familyPageIni(page);
    // 12 is the length of "normal=2 1 1"; a count of 0 in an otherwise complete archive must be
    // refused by the page.ini check.
    ini.replace(ini.find("normal=2 1 1"), 12, "normal=2 0 1");
    badIni[0].second.assign(ini.begin(), ini.end());
    PakArchive archive = archiveOf(badIni);
    FamilyPage read;
    std::string reason;
    EXPECT_FALSE(checkFamilyArchive(&archive, &read, &reason));
    EXPECT_NE(std::string::npos, reason.find("normal")) << reason;
    clearArchive(&archive);
}

TEST(FamilyArchiveTest, APageTheToolMakesFromAPictureIsAccepted) {
    std::string dir = makeTempDir("family");
    std::string path = dir + "/garden.pak";
    TestFamilyPage made;
    // A four-colour page made from the garden picture, as the game's own pages are made.
    ASSERT_TRUE(writeFamilyPage(path, TINTARIA_FIXTURES_DIR "/pictures/garden/page07.svg", 1000077, 4, 12, "Garden",
                                &made));
    PakArchive archive;
    ASSERT_TRUE(loadArchiveFile(&archive, path.c_str()));
    FamilyPage read;
    std::string reason;
    EXPECT_TRUE(checkFamilyArchive(&archive, &read, &reason)) << reason;
    EXPECT_EQ(4, read.entry.colourCount);
    // The region counts the tool wrote match those read back from its page.ini.
    EXPECT_EQ(0, memcmp(made.page.entry.normal.regionCounts, read.entry.normal.regionCounts,
                        sizeof read.entry.normal.regionCounts));
    EXPECT_EQ(0, memcmp(made.page.entry.detailed.regionCounts, read.entry.detailed.regionCounts,
                        sizeof read.entry.detailed.regionCounts));
    EXPECT_GT(variantRegionCount(&read.entry, &read.entry.detailed), variantRegionCount(&read.entry, &read.entry.normal))
        << "the detailed variant has more regions";
    EXPECT_EQ(made.normal.size(), (size_t)variantRegionCount(&read.entry, &read.entry.normal));
    // The tool's archive holds these two entries, though the archives of pageEntries are accepted
    // without them.
    EXPECT_NE(nullptr, findEntry(&archive, "normal.json", nullptr));
    EXPECT_NE(nullptr, findEntry(&archive, "detailed.json", nullptr));
    clearArchive(&archive);
    removeTree(dir);
}

// ---------------------------------------------------------------------------
// The pages folder
// ---------------------------------------------------------------------------

TEST_F(FamilyFolderTest, GoodPagesAreShownByDateThenIdAndEverythingElseIsSkippedWithOneLine) {
    // b and c share the date 200, so c comes before b by its lower id; a, added at 100, comes
    // first.
    writePage("b.pak", testPage(1000005, 200, {1, 1}, {1, 2}));
    writePage("a.pak", testPage(1000009, 100, {2, 1, 1}, {2, 2, 2}));
    writePage("c.pak", testPage(1000001, 200, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}));
    // d repeats a's id with a later date; it is skipped, and its line names a.pak as the page
    // holding that id.
    writePage("d.pak", testPage(1000009, 300, {1, 1}, {1, 1}));  // a.pak's id
    // An empty file, random bytes, a folder and a pipe, each named .pak, are each skipped with one
    // line.
    ASSERT_TRUE(writeFileBytes(pages + "/empty.pak", {}));
    std::vector<uint8_t> noise(3000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = (uint8_t)(i * 7919 + 13);
    ASSERT_TRUE(writeFileBytes(pages + "/noise.pak", noise));
    ASSERT_EQ(0, mkdir((pages + "/folder.pak").c_str(), 0755));
    ASSERT_EQ(0, mkfifo((pages + "/fifo.pak").c_str(), 0644)) << "a pipe, which nobody writes: reading it would wait";
    int big = open((pages + "/huge.pak").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(big, 0);
    // ftruncate makes the file 65 MiB without writing it, so it is refused for its size alone.
    ASSERT_EQ(0, ftruncate(big, 65ll * 1024 * 1024)) << "a sparse file past the size of any page";
    close(big);
    // Names that do not end in ".pak" give no line at all: six lines in all are expected.
    ASSERT_TRUE(writeFileBytes(pages + "/notes.txt", noise));
    ASSERT_TRUE(writeFileBytes(pages + "/e.pak.tmp-123", noise)) << "a page the tool is still writing";

    std::string errors = load();
    EXPECT_EQ(std::vector<int>({1000009, 1000001, 1000005}), shownIds()) << "by added, then id";
    EXPECT_EQ(PAGE_COUNT + 3, catalogueSize());
    std::vector<std::string> lines = linesStartingWith(errors, "tintaria: skipping ");
    EXPECT_EQ(6u, lines.size()) << errors;
    // With an empty prefix every line is counted, so standard error holds nothing but the six
    // skips.
    EXPECT_EQ(lines.size(), linesStartingWith(errors, "").size()) << "nothing else: " << errors;
    for (const char* name : {"d.pak", "empty.pak", "noise.pak", "folder.pak", "fifo.pak", "huge.pak"})
        EXPECT_EQ(1u, linesStartingWith(errors, "tintaria: skipping " + pages + "/" + name + ": ").size()) << name;
    EXPECT_NE(std::string::npos, errors.find(pages + "/a.pak's")) << "the duplicate's line names the page with the id";

    const PageEntry* a = findPage(1000009);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(pages + "/a.pak", std::string(a->normal.archive)) << "the absolute path, for both variants";
    // Both variants share one path pointer.
    EXPECT_EQ(a->normal.archive, a->detailed.archive);
    EXPECT_EQ(nullptr, a->normal.entryPrefix);
    EXPECT_STREQ("detailed/", a->detailed.entryPrefix);
    EXPECT_EQ(PAGE_COUNT, catalogueIndex(1000009)) << "the first family page follows page 15";
    // variantPage leads from a variant back to the page that holds it.
    EXPECT_EQ(a, variantPage(&a->detailed));
    // Built-in ids are found in pageCatalogue as before.
    EXPECT_EQ(&pageCatalogue[0], findPage(1));
    EXPECT_EQ(nullptr, findPage(1000002));
}

TEST_F(FamilyFolderTest, ReadingAgainKeepsTheRecordsOfUnchangedPagesAndFollowsTheFolder) {
    writePage("a.pak", testPage(1000009, 100, {2, 1, 1}, {2, 2, 2}));
    writePage("b.pak", testPage(1000005, 200, {1, 1}, {1, 2}));
    // An empty output means neither page was skipped.
    EXPECT_EQ("", load());
    const PageEntry* a = findPage(1000009);
    const PageEntry* b = findPage(1000005);
    ASSERT_NE(nullptr, b);
    // currentPageVariant is the variant on the screen; pointing it into b's record shows whether a
    // rescan moves it along.
    currentPageVariant = &b->detailed;

    EXPECT_EQ("", rescan());
    // An unchanged page keeps its record's address across a rescan.
    EXPECT_EQ(a, findPage(1000009)) << "unchanged: the same record";
    EXPECT_EQ(b, findPage(1000005));

    ASSERT_EQ(0, unlink((pages + "/a.pak").c_str()));
    writePage("b.pak", testPage(1000005, 200, {1, 3}, {1, 2}));  // b changed
    // z's date of 50 is older than b's, so z is shown first.
    writePage("z.pak", testPage(1000100, 50, {1, 1}, {1, 1}));    // an older page added
    EXPECT_EQ("", rescan());
    EXPECT_EQ(std::vector<int>({1000100, 1000005}), shownIds());
    EXPECT_EQ(nullptr, findPage(1000009));
    // a's record can still be read after its file is gone.
    EXPECT_EQ(1000009, a->pageId) << "a record outlives its page's leaving";
    ASSERT_NE(nullptr, findPage(1000005));
    EXPECT_EQ(3, findPage(1000005)->normal.regionCounts[1]) << "b as it is now";
    EXPECT_EQ(&findPage(1000005)->detailed, currentPageVariant) << "the page on the screen follows its new record";
    // The global is set back to page 1 so it does not point into family records once TearDown
    // clears them.
    currentPageVariant = &pageCatalogue[0].normal;
}

TEST_F(FamilyFolderTest, AtMostAThousandPagesAreShownAndTheRestAreNotRead) {
    // One set of entries is reused; each file differs only in page.ini, entries[0].
    Entries entries = pageEntries(testPage(FAMILY_PAGE_FIRST_ID, 0, {1, 1}, {1, 1}));
    for (int i = 1; i <= FAMILY_PAGE_MOST_PAGES; ++i) {
        char name[32];
        // Four digits make name order match number order: p0001 to p1000, with p1001 last.
        snprintf(name, sizeof name, "/p%04d.pak", i);
        std::string ini = familyPageIni(testPage(FAMILY_PAGE_FIRST_ID + i, i, {1, 1}, {1, 1}));
        // Page i gets id FAMILY_PAGE_FIRST_ID + i and date i, so page 1 is the oldest.
        entries[0].second.assign(ini.begin(), ini.end());
        ASSERT_TRUE(writeTestArchive(pages + name, entries));
    }
    // No page: read, it would be skipped for what it holds.
    ASSERT_TRUE(writeFileBytes(pages + "/p1001.pak", {1, 2, 3, 4, 5, 6}));
    std::string errors = load();
    EXPECT_EQ(FAMILY_PAGE_MOST_PAGES, catalogueSize() - PAGE_COUNT);
    std::vector<std::string> lines = linesStartingWith(errors, "tintaria: skipping ");
    ASSERT_EQ(1u, lines.size()) << errors;
    // The 1001st file by name is refused for the count before it is read, so its bad bytes give no
    // second line.
    EXPECT_EQ("tintaria: skipping " + pages + "/p1001.pak: more than 1000 family pages", lines[0])
        << "by name, the last file is the one left out, unread";
    // The oldest page, added at 1, is shown first.
    EXPECT_EQ(FAMILY_PAGE_FIRST_ID + 1, catalogueEntry(PAGE_COUNT)->pageId);
}

TEST_F(FamilyFolderTest, AMissingOrUnlistableFolderGivesNoPages) {
    testing::internal::CaptureStderr();
    // A folder that does not exist is silent and adds no pages.
    loadFamilyPages(dir + "/none");
    EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "a family without pages has no folder";
    EXPECT_EQ(PAGE_COUNT, catalogueSize());

    ASSERT_TRUE(writeFileBytes(dir + "/file", {1, 2, 3}));
    testing::internal::CaptureStderr();
    // A plain file where the folder should be gives one "no family pages" line.
    loadFamilyPages(dir + "/file");
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1u, linesStartingWith(errors, "tintaria: no family pages from " + dir + "/file: ").size()) << errors;
    EXPECT_EQ(PAGE_COUNT, catalogueSize());

    testing::internal::CaptureStderr();
    loadFamilyPages("");
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(PAGE_COUNT, catalogueSize());
}

// ---------------------------------------------------------------------------
// Tubes
// ---------------------------------------------------------------------------

TEST(NumberTubesTest, FewerThanEightStandNinesSpacingApartCentredOnTheColumnOfNine) {
    const double nine[9] = {5.282, 3.929, 2.576, 1.224, -0.129, -1.482, -2.835, -4.188, -5.541};
    const double eight[8] = {4.956, 3.569, 2.182, 0.795, -0.592, -1.979, -3.366, -4.753};
    // middle is -0.1295 and step is 1.352875; for four tubes the places are middle plus 1.5, 0.5,
    // -0.5 and -1.5 steps: 1.8998125, 0.5469375, -0.8059375 and -2.1588125.
    const double middle = (nine[0] + nine[8]) / 2, step = (nine[0] - nine[8]) / 8;
    for (int count = 2; count <= 9; ++count) {
        std::vector<double> ys;
        double place[3];
        // The loop runs until a place is refused, so it also checks that index count is out of
        // range.
        for (int i = 0; numberTubePlace(count, i, place); ++i) {
            // x and z are compared exactly: every count uses the same column.
            EXPECT_EQ(-9.857, place[0]);
            EXPECT_EQ(77.0, place[2]);
            EXPECT_GE(place[1], nine[8]) << count << " tubes: inside the column of nine";
            EXPECT_LE(place[1], nine[0]) << count << " tubes: inside the column of nine";
            ys.push_back(place[1]);
        }
        ASSERT_EQ((size_t)count, ys.size()) << "one place per colour";
        if (count == 9) {
            // The nine places are compared exactly, not by spacing.
            EXPECT_EQ(std::vector<double>(nine, nine + 9), ys) << "nine stand as they always did";
            continue;
        }
        if (count == 8) {
            // Eight have a fixed list of their own, with a spacing of 1.387 rather than nine's, so
            // they are not checked by spacing and centre.
            EXPECT_EQ(std::vector<double>(eight, eight + 8), ys) << "eight stand as they always did";
            continue;
        }
        double sum = 0;
        for (size_t i = 0; i < ys.size(); ++i) {
            sum += ys[i];
            if (i > 0) {
                EXPECT_NEAR(step, ys[i - 1] - ys[i], 1e-9) << count << " tubes, top to bottom, nine's spacing";
            }
        }
        EXPECT_NEAR(middle, sum / count, 1e-9) << count << " tubes centred on the column of nine";
    }
    double place[3];
    // Only 2 to 9 colours have places.
    for (int count : {-1, 0, 1, 10, 18}) EXPECT_FALSE(numberTubePlace(count, 0, place)) << count << " colours";
    // A tube index must be between 0 and count - 1.
    EXPECT_FALSE(numberTubePlace(4, 4, place)) << "four tubes: 0 to 3";
    EXPECT_FALSE(numberTubePlace(4, -1, place));
}
