// The settings file as the real game reads it at start and writes it back at
// exit: a file longer than one read chunk is read whole, a file from a newer
// version keeps its switches and language but not its progress, a file cut
// short keeps the pages read completely and takes default switches, and a
// file far too large to be ours is not read at all. Each file the game could
// not read whole is found beside the new one, byte for byte as it was; a
// file of the older short format is read whole and needs no such copy. A
// new file left by a save cut short before its rename is gone after a start.
#include "store/store.h"
#include "support/play_harness.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <sys/stat.h>

namespace {

enum FileDamage { UNDAMAGED, OLDER_SHORT_FORMAT, NEWER_VERSION, CUT_IN_LAST_PAGE, PADDED_BEYOND_16_MIB };

struct FileCase {
    const char* name;
    FileDamage damage;
    // What the game saved at exit.
    bool switchesKept;     // else every switch and the language take their defaults
    size_t page1Entries;   // page 1 is the one on screen, so it has a slot in every case
    bool pages2And3Kept;
    bool keptAside;        // the file as it was is found beside the new one
};

const size_t kEntriesPerPage = 80;  // two such pages take more than 4 KiB

const FileCase kFileCases[] = {
    {"Whole", UNDAMAGED, true, 2, true, false},
    {"OlderShortFormat", OLDER_SHORT_FORMAT, true, 0, false, false},
    {"NewerVersion", NEWER_VERSION, true, 0, false, true},
    {"CutInLastPage", CUT_IN_LAST_PAGE, false, 0, true, true},
    {"FarTooLarge", PADDED_BEYOND_16_MIB, false, 0, false, true},
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }
std::string caseName(const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; }

// A player in free mode with detailed pictures, Spanish, the help screen and
// the music off, on page 1 with two regions painted and pages 2 and 3 full of paint.
Settings* playerWithProgress() {
    Settings* s = defaultSettings();
    s->showHelpAtStart = false;
    s->musicOn = false;
    s->numbersMode = false;
    s->detailedPictures = true;
    setLanguage(*s, 2);
    for (int page : {3, 2}) {
        selectPage(*s, page);
        for (size_t key = 1; key <= kEntriesPerPage; ++key) paintRegion(*s, int(key), 0.5, 0.25, 1.0, 0);
    }
    selectPage(*s, 1);
    paintRegion(*s, 11, 1.0, 0.0, 0.0, 0);
    paintRegion(*s, 21, 0.0, 0.0, 1.0, 0);
    return s;
}

class SettingsFileTest : public PlayHarness, public ::testing::WithParamInterface<FileCase> {};

}  // namespace

TEST_P(SettingsFileTest, TheGameReadsWhatTheLoaderAllowsAndWritesItBack) {
    const FileCase& c = GetParam();
    Settings* player = playerWithProgress();
    std::vector<uint8_t> bytes;
    saveSettings(*player, bytes);
    ASSERT_EQ(player->pageIds, (std::vector<int32_t>{3, 2, 1}));
    delete player;
    ASSERT_GT(bytes.size(), 4096u);
    if (c.damage == OLDER_SHORT_FORMAT) {
        bytes[0] = 0;
        bytes.resize(17);  // version, no preserved bytes, the switches and the language
    } else if (c.damage == NEWER_VERSION) {
        bytes[0] = 2;
    } else if (c.damage == CUT_IN_LAST_PAGE) {
        bytes.resize(bytes.size() - 10);  // inside page 1's record, the last one written
    } else if (c.damage == PADDED_BEYOND_16_MIB) {
        bytes.resize((16u << 20) + 1, 0);
    }
    std::string folder = dir + "/user/tintaria";
    ASSERT_EQ(0, mkdir((dir + "/user").c_str(), 0700));
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    ASSERT_TRUE(writeFileBytes(folder + "/pigmora-tintaria-cfg", bytes));
    const std::string leftover = folder + "/pigmora-tintaria-cfg.tmp-Qx7Lp2";  // a save killed before its rename
    ASSERT_TRUE(writeFileBytes(leftover, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10)));

    ASSERT_NO_FATAL_FAILURE(startWith(nullptr));
    waitMs(3000);  // whatever opens at start has opened
    EXPECT_TRUE(fileNamesStartingWith(folder, "pigmora-tintaria-cfg.tmp-").empty()) << "removed at the start";
    ASSERT_EQ(0, quitWithEscapeAndReturn(&game));

    // "pigmora-tintaria-cfg.unreadable-" and the time in UTC, e.g. "20250131T154501Z".
    const std::string asidePrefix = "pigmora-tintaria-cfg.unreadable-";
    std::vector<std::string> aside = fileNamesStartingWith(folder, asidePrefix);
    ASSERT_EQ(c.keptAside ? 1u : 0u, aside.size());
    if (c.keptAside) {
        EXPECT_EQ(asidePrefix.size() + 16, aside[0].size()) << aside[0];
        EXPECT_TRUE(readWholeFile(folder + "/" + aside[0]) == bytes) << "the file as it was, byte for byte";
    }
    bytes.clear();

    Settings* saved = savedSettings();
    Settings* kept = playerWithProgress();
    Settings* defaults = defaultSettings();
    const Settings* want = c.switchesKept ? kept : defaults;
    EXPECT_EQ(want->showHelpAtStart, saved->showHelpAtStart);
    EXPECT_EQ(want->musicOn, saved->musicOn);
    EXPECT_EQ(want->numbersMode, saved->numbersMode);
    EXPECT_EQ(want->detailedPictures, saved->detailedPictures);
    EXPECT_EQ(want->language, saved->language);
    delete kept;
    delete defaults;

    EXPECT_EQ(1, currentPageId(*saved)) << "the game opens page 1";
    std::vector<int32_t> pages(saved->pageIds.begin(), saved->pageIds.end());
    std::sort(pages.begin(), pages.end());
    std::vector<int32_t> wantPages = {1};
    if (c.pages2And3Kept) wantPages = {1, 2, 3};
    EXPECT_EQ(wantPages, pages);
    // The paint was put down in free mode on detailed pictures.
    saved->numbersMode = false;
    saved->detailedPictures = true;
    EXPECT_EQ(c.page1Entries, currentPaintCount(*saved));
    if (c.pages2And3Kept) {
        for (int page : {2, 3}) {
            selectPage(*saved, page);
            EXPECT_EQ(kEntriesPerPage, currentPaintCount(*saved)) << "page " << page;
        }
    }
    delete saved;
}

INSTANTIATE_TEST_SUITE_P(Start, SettingsFileTest, ::testing::ValuesIn(kFileCases), caseName);
