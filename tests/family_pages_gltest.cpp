// Family pages in the running scene, frame by frame: they follow page 15 in
// the round of pages with as many tubes as they have colours, are painted,
// hinted and celebrated as the built-in pages are, and a page whose archive
// goes away or is damaged while the game runs opens page 1 instead of ending
// the game. Their archives are made from a test picture with the picture
// library, as tintaria-page makes them.
#include "audio/audio.h"
#include "game/game.h"
#include "resources/resources.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "store/store.h"
#include "support/family_page.h"
#include "support/scene_harness.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every family page in these tests is made from this one fixture picture; only the number of
// colours, the id and the date added differ.
const char kGarden[] = TINTARIA_FIXTURES_DIR "/pictures/garden/page07.svg";

// Each test gets an empty pages folder inside the harness folder. TearDown loads the family pages
// with an empty folder name before the harness's own teardown runs.
class FamilyPagesTest : public SceneHarness {
protected:
    std::string pages;

    void SetUp() override {
        SceneHarness::SetUp();
        pages = dir + "/pages";
        // The harness folder is fresh for each test, so the folder must not exist yet; a failed
        // mkdir stops the test in SetUp.
        ASSERT_EQ(0, mkdir(pages.c_str(), 0755));
    }
    void TearDown() override {
        loadFamilyPages("");
        SceneHarness::TearDown();
    }
    // A page of the garden picture in that many colours.
    void makePage(const std::string& name, int pageId, int colours, int64_t added, TestFamilyPage* page) {
        // The TestFamilyPage filled in here is what the tests read afterwards: its regions in
        // normal, its palette in page.entry and its archive path in page.path.
        ASSERT_TRUE(writeFamilyPage(pages + "/" + name, kGarden, pageId, colours, added, "Garden", page));
    }
    // A copy of a page's archive under another name, id and date.
    void copyPage(const TestFamilyPage& from, const std::string& name, int pageId, int64_t added) {
        // The record is copied so the source page keeps its own id and date; only the copy's
        // page.ini is replaced, so both archives hold the same regions.
        FamilyPage page = from.page;
        page.entry.pageId = pageId;
        page.added = added;
        ASSERT_TRUE(rewriteArchive(from.page.path, pages + "/" + name, {}, {{"page.ini", familyPageIni(page)}}));
    }
    void load() {
        // Any line loadFamilyPages writes on standard error fails the test, since each page made
        // here is meant to load cleanly.
        testing::internal::CaptureStderr();
        loadFamilyPages(pages);
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "every page is good";
    }
    // A frame; what the game wrote on standard error in it.
    std::string frameWithErrors() {
        testing::internal::CaptureStderr();
        frame();
        return testing::internal::GetCapturedStderr();
    }

    // The picture is pageHolder's first child; the second holds the numbers and outlines, as the
    // first test checks.
    SceneNode* picture() { return pageHolder->children[0]; }
    // Matches a region node by the iparam1 of its first running action, which carries the region
    // key; returns nullptr when no node matches.
    SceneNode* region(int key) {
        for (SceneNode* node : picture()->children)
            if (node->runner.running.front().iparam1 == key) return node;
        return nullptr;
    }
    std::vector<SceneNode*> tubes() {
        // Empty palette slots are skipped, so numbering counts only slots that hold a tube, and
        // each tube is the last child of its slot.
        std::vector<SceneNode*> result;
        for (SceneNode* slot : paletteHolder->children)
            if (!slot->children.empty()) result.push_back(slot->children.back());
        return result;
    }
    // Tubes are numbered from 1: tube(1) is tubes()[0].
    SceneNode* tube(int number) { return tubes()[(size_t)number - 1]; }
    // The slot of the page's painted lists, or -1.
    int slotOf(int pageId) {
        // The returned position indexes the per-page painted lists such as numberPaintNormal; -1
        // means the settings hold no progress for the page.
        auto at = std::find(settings->pageIds.begin(), settings->pageIds.end(), pageId);
        return at == settings->pageIds.end() ? -1 : (int)(at - settings->pageIds.begin());
    }
};

using Sounds = std::vector<std::string>;

}  // namespace

TEST_F(FamilyPagesTest, AFourColourPageFollowsPage15WithFourTubesAndIsHintedPaintedAndCelebrated) {
    TestFamilyPage garden;
    ASSERT_NO_FATAL_FAILURE(makePage("garden.pak", 1000123, 4, 100, &garden));
    ASSERT_NO_FATAL_FAILURE(load());
    // Starting on page 15 and turning once shows that the family page comes after the last
    // built-in page.
    selectPage(*settings, 15);
    createScene();
    frame();
    nextPage();
    frame();
    ASSERT_EQ(1000123, currentPageId(*settings)) << "after 15 comes the family's page";
    ASSERT_EQ(garden.normal.size(), picture()->children.size());
    EXPECT_EQ(garden.normal.size(), (size_t)settings->regionCount);
    for (SceneNode* node : picture()->children) EXPECT_GT(node->meshCount, 0) << "every region has its model";
    EXPECT_GT(pageHolder->children[1]->meshCount, 0) << "the numbers and outlines";
    EXPECT_EQ(4, pageColourCount);

    ASSERT_EQ(4u, tubes().size()) << "one tube per colour";
    for (int i = 0; i < 4; ++i) {
        double place[3], colour[3];
        // numberTubePlace gives each tube's place for a four-colour page; only its height is
        // compared with the slot.
        ASSERT_TRUE(numberTubePlace(4, i, place));
        EXPECT_DOUBLE_EQ(place[1], paletteHolder->children[(size_t)i]->transform.y) << "tube " << i + 1;
        paletteColour(*settings, i, colour);
        // Palette entries are stored as 0 to 255 and colours as 0 to 1, so an entry of 255 must
        // read back as 1.0.
        EXPECT_DOUBLE_EQ(garden.page.entry.palette[i][0] / 255.0, colour[0]) << "the page's own colour " << i + 1;
    }

    // A region of colour 2 clicked with tube 1: a boop, and tube 2 wobbles.
    const TestRegion* two = nullptr;
    // colourNumber counts from 0, so colourNumber 1 is colour 2, which tube(1) does not paint and
    // tube(2) does.
    for (const TestRegion& r : garden.normal)
        if (r.colourNumber == 1 && !two) two = &r;
    ASSERT_NE(nullptr, two);
    click(tube(1));
    takePlayed();
    click(region(two->key));
    EXPECT_EQ(Sounds{"scena_false.wav"}, takePlayed());
    EXPECT_EQ(0, hintTube) << "tube 2 took the hint";
    const std::list<ActionDesc>& running = tube(2)->runner.running;
    EXPECT_TRUE(std::any_of(running.begin(), running.end(), [](const ActionDesc& a) { return a.callback == tubeHint; }))
        << "and wobbles";

    // Every region with its own tube; the last one finishes the page.
    std::vector<TestRegion> order = garden.normal;
    // A stable sort groups the regions by colour and keeps their order within each colour, so the
    // loop paints colour 1's regions first and ends on the last region of the highest colour.
    std::stable_sort(order.begin(), order.end(),
                     [](const TestRegion& a, const TestRegion& b) { return a.colourNumber < b.colourNumber; });
    for (size_t i = 0; i < order.size(); ++i) {
        click(tube(order[i].colourNumber + 1));
        click(region(order[i].key));
        Sounds played = takePlayed();
        bool last = i + 1 == order.size();
        // back() is compared because clicking a tube may also make a sound; the final region must
        // give finish.wav and every earlier region scena.wav.
        EXPECT_EQ(last ? "finish.wav" : "scena.wav", played.empty() ? "" : played.back()) << order[i].entry;
    }
    EXPECT_TRUE(isPageComplete(*settings));
    // When no burst is pending, one has already been launched: for example, 11 left plus that 1
    // makes 12.
    EXPECT_EQ(12, burstsLeft + (burstPending ? 0 : 1)) << "twelve bursts prepared";
    // Up to 400 frames let the bursts fly and land; the loop ends early once none are left.
    for (int i = 0; i < 400 && burstsLeft > 0; ++i) frame();
    EXPECT_EQ(0, burstsLeft) << "every burst found one of the four tubes";
}

// The page has three colours, but free mode shows FREE_TUBE_COUNT tubes whatever the page's colour
// count.
TEST_F(FamilyPagesTest, TheDetailedVariantIsBuiltFromTheEntriesBehindItsPrefixAndFreeModePaintsIt) {
    TestFamilyPage garden;
    ASSERT_NO_FATAL_FAILURE(makePage("garden.pak", 1000123, 3, 100, &garden));
    ASSERT_NO_FATAL_FAILURE(load());
    const PageEntry* page = findPage(1000123);
    ASSERT_NE(nullptr, page);
    settings->detailedPictures = true;
    settings->numbersMode = false;
    selectPage(*settings, 1000123);
    createScene();
    frame();
    ASSERT_EQ(1000123, currentPageId(*settings)) << "the page the player was on";
    EXPECT_EQ(&page->detailed, currentPageVariant);
    ASSERT_EQ((size_t)variantRegionCount(page, &page->detailed), picture()->children.size());
    EXPECT_GT(picture()->children.size(), garden.normal.size());
    for (SceneNode* node : picture()->children) EXPECT_GT(node->meshCount, 0) << "every region has its model";
    EXPECT_EQ((size_t)FREE_TUBE_COUNT, tubes().size());

    // In free mode any tube may paint any region, so tube 3 paints this key; undo must then clear
    // it again.
    int key = regionKey(2, 1);
    click(tube(3));
    click(region(key));
    EXPECT_TRUE(isRegionPainted(*settings, key));
    EXPECT_TRUE(undoAvailable);
    undoLastPaint();
    EXPECT_FALSE(isRegionPainted(*settings, key));
}

TEST_F(FamilyPagesTest, APageWhoseArchiveWentOrWasDamagedWhileTheGameRunsOpensPage1AndKeepsItsProgress) {
    TestFamilyPage gone;
    ASSERT_NO_FATAL_FAILURE(makePage("gone.pak", 1000001, 3, 100, &gone));
    // A second archive with the same regions but a different id and date, to be damaged later.
    ASSERT_NO_FATAL_FAILURE(copyPage(gone, "damaged.pak", 1000002, 200));
    ASSERT_NO_FATAL_FAILURE(load());
    selectPage(*settings, 1);
    createScene();
    frame();

    ASSERT_TRUE(openPageById(1000001));
    frame();
    ASSERT_EQ(1000001, currentPageId(*settings));
    const TestRegion& first = gone.normal.front();
    click(tube(first.colourNumber + 1));
    click(region(first.key));
    ASSERT_TRUE(isRegionPainted(*settings, first.key));
    ASSERT_TRUE(openPageById(1));
    // Three frames let the family page leave the screen; after that its archive must hold no
    // references.
    frames(3);
    EXPECT_EQ(0, archiveReferences(gone.page.path.c_str())) << "a page's archive leaves memory with the page";

    // The catalogue is not read again, so the page is still listed and openPageById succeeds; the
    // missing file only shows in the next frame.
    ASSERT_EQ(0, unlink(gone.page.path.c_str()));
    ASSERT_TRUE(openPageById(1000001)) << "still listed: the folder was not read again";
    std::string errors = frameWithErrors();
    EXPECT_EQ(1, currentPageId(*settings)) << "page 1 instead";
    EXPECT_EQ("tintaria: skipping " + gone.page.path + ": it is missing or no regular file\n", errors);
    EXPECT_EQ(nullptr, findPage(1000001)) << "the page has left the round";
    // The built-in pages plus the damaged copy, which is still listed.
    EXPECT_EQ(PAGE_COUNT + 1, catalogueSize());
    int slot = slotOf(1000001);
    ASSERT_GE(slot, 0) << "its progress stays in the settings";
    EXPECT_EQ(1u, settings->numberPaintNormal[(size_t)slot].size());

    // Damaged while on the screen: the page is built again from the archive in memory (the detail
    // switch), and only once it has left does the damage show, as page 1 opening in its place.
    ASSERT_TRUE(openPageById(1000002));
    frame();
    ASSERT_EQ(1000002, currentPageId(*settings));
    std::string path = pages + "/damaged.pak";
    std::vector<uint8_t> bytes = readWholeFile(path);
    ASSERT_GT(bytes.size(), 1000u);
    // Halving the file cuts the archive short, so it can no longer be read when the page is opened
    // again.
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(writeFileBytes(path, bytes));
    settings->detailedPictures = true;
    // With the detail switch on, rebuilding the page on screen uses the archive still held in
    // memory, so no error appears yet.
    selectPageBuilder();
    errors = frameWithErrors();
    EXPECT_EQ("", errors);
    EXPECT_EQ(1000002, currentPageId(*settings));
    const PageEntry* damaged = findPage(1000002);
    ASSERT_NE(nullptr, damaged);
    EXPECT_EQ(&damaged->detailed, currentPageVariant);
    EXPECT_EQ((size_t)variantRegionCount(damaged, &damaged->detailed), picture()->children.size());
    ASSERT_TRUE(openPageById(1));
    frames(3);
    EXPECT_EQ(0, archiveReferences(path.c_str()));
    ASSERT_TRUE(openPageById(1000002));
    errors = frameWithErrors();
    EXPECT_EQ(1, currentPageId(*settings));
    EXPECT_EQ(&pageCatalogue[0].detailed, currentPageVariant) << "page 1 in the variant the switch chose";
    EXPECT_EQ("tintaria: skipping " + path +
                  ": it cannot be read as a page archive (gone, damaged or cut short)\n",
              errors);
    // Both family pages have now left the round, so only the built-in pages remain.
    EXPECT_EQ(PAGE_COUNT, catalogueSize());
    EXPECT_EQ(0, archiveReferences(path.c_str()));
    EXPECT_EQ(0, archiveReferences(gone.page.path.c_str()));
}

TEST_F(FamilyPagesTest, APageAddedWhileTheGameRunsIsFoundByReadingTheFolderAgainAndOpenedById) {
    TestFamilyPage first;
    ASSERT_NO_FATAL_FAILURE(makePage("first.pak", 1000010, 5, 100, &first));
    ASSERT_NO_FATAL_FAILURE(load());
    selectPage(*settings, 1000010);
    createScene();
    frame();
    ASSERT_EQ(1000010, currentPageId(*settings));
    const PageEntry* before = findPage(1000010);
    EXPECT_EQ(5u, tubes().size());

    // The copy is dated 50, earlier than the first page's 100, so the round puts it ahead of that
    // page.
    ASSERT_NO_FATAL_FAILURE(copyPage(first, "second.pak", 1000020, 50));
    EXPECT_FALSE(openPageById(1000020)) << "not read yet";
    testing::internal::CaptureStderr();
    // Rescanning must not complain about either page, and it keeps the unchanged page's record at
    // the same address, as the next check shows.
    rescanFamilyPages();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(before, findPage(1000010)) << "an unchanged page keeps its record";
    ASSERT_TRUE(openPageById(1000020));
    frame();
    EXPECT_EQ(1000020, currentPageId(*settings));
    nextPage();
    frame();
    EXPECT_EQ(1000010, currentPageId(*settings)) << "the older page comes first: added 50, then 100";
    nextPage();
    frame();
    EXPECT_EQ(1, currentPageId(*settings)) << "and after the last family page, page 1";
    previousPage();
    frame();
    EXPECT_EQ(1000010, currentPageId(*settings));
    // An unknown id returns false and asks for no rebuild, so the page on screen stays.
    EXPECT_FALSE(openPageById(424242)) << "no such page: nothing requested";
    EXPECT_FALSE(pageRebuildRequested);
}
