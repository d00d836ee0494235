// The save scheduler in process: a settings file the game could not read whole
// is copied aside before it is replaced, under a name that sorts by time and
// never over an earlier copy; the newest three copies stay, and files that
// only look similar are left alone. New files of saves cut short before
// their rename are removed when the scheduler starts.
#include "shell/shell.h"
#include "store/store.h"
#include "support/test_support.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

const char kAsidePrefix[] = "pigmora-tintaria-cfg.unreadable-";

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A copy's name as (time stamp, number within the second).
std::pair<std::string, int> timeOrder(const std::string& name) {
    size_t stampAt = sizeof kAsidePrefix - 1, stampLength = 16;
    std::string number = name.substr(std::min(name.size(), stampAt + stampLength + 1));
    return {name.substr(stampAt, stampLength), number.empty() ? 1 : std::stoi(number)};
}

}  // namespace

TEST(SaveScheduler, KeepsTheNewestThreeCopiesOfUnreadableFilesAndNothingElseGoes) {
    std::string dir = makeTempDir("saving");
    std::string path = dir + "/pigmora-tintaria-cfg";
    // An earlier game's copy, and two files a person put there.
    std::string earlier = dir + "/" + kAsidePrefix + "20000101T000000Z";
    std::string notes = dir + "/" + kAsidePrefix + "notes";
    std::string edited = dir + "/" + kAsidePrefix + "20000101T000000Z.edited";
    for (const std::string& file : {earlier, notes, edited}) ASSERT_TRUE(writeFileBytes(file, bytesOf(file)));

    settings = defaultSettings();
    std::vector<uint8_t> record;
    saveSettings(*settings, record);
    // Four starts, each over a file it cannot read, all likely within one second.
    for (int run = 1; run <= 4; ++run) {
        ASSERT_TRUE(writeFileBytes(path, bytesOf("unreadable " + std::to_string(run))));
        startSaveScheduler(path, true);
        flushSaveScheduler();
        stopSaveScheduler();
        EXPECT_EQ(record, readWholeFile(path)) << "run " << run << " replaced the file";
    }
    delete settings;
    settings = nullptr;

    std::vector<std::string> kept;
    for (const std::string& name : fileNamesStartingWith(dir, kAsidePrefix))
        if (dir + "/" + name != notes && dir + "/" + name != edited) kept.push_back(name);
    ASSERT_EQ(3u, kept.size());
    // Copies made in the same second are numbered after the first: "...Z", "...Z-2", "...Z-3".
    std::sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) {
        return timeOrder(a) < timeOrder(b);
    });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bytesOf("unreadable " + std::to_string(i + 2)), readWholeFile(dir + "/" + kept[i])) << kept[i];
    EXPECT_EQ(bytesOf(notes), readWholeFile(notes));
    EXPECT_EQ(bytesOf(edited), readWholeFile(edited));
    removeTree(dir);
}

TEST(SaveScheduler, AFileReadWholeIsReplacedWithoutACopy) {
    std::string dir = makeTempDir("saving");
    std::string path = dir + "/pigmora-tintaria-cfg";
    settings = defaultSettings();
    std::vector<uint8_t> record;
    saveSettings(*settings, record);
    ASSERT_TRUE(writeFileBytes(path, record));
    startSaveScheduler(path, false);
    settings->soundOn = false;  // within the second: no look at the record yet
    stopSaveScheduler();
    std::vector<uint8_t> changed;
    saveSettings(*settings, changed);
    delete settings;
    settings = nullptr;
    EXPECT_EQ(changed, readWholeFile(path)) << "a change not yet written is written when saving stops";
    EXPECT_TRUE(fileNamesStartingWith(dir, kAsidePrefix).empty());
    removeTree(dir);
}

TEST(SaveScheduler, StartRemovesTheNewFilesOfSavesCutShortAndNothingElse) {
    std::string dir = makeTempDir("saving");
    std::string path = dir + "/pigmora-tintaria-cfg";
    // A save killed between writing and renaming leaves "<name>.tmp-" and a random suffix.
    const std::vector<std::string> leftovers = {"pigmora-tintaria-cfg.tmp-a1B2c3", "pigmora-tintaria-cfg.tmp-Zz9Yy8"};
    const std::vector<std::string> others = {"pigmora-tintaria-cfg.tmp", "pigmora-tintaria-cfg.tmpfile",
                                             "other-cfg.tmp-a1B2c3", "pigmora-tintaria-cfg.unreadable-20000101T000000Z"};
    settings = defaultSettings();
    std::vector<uint8_t> record;
    saveSettings(*settings, record);
    ASSERT_TRUE(writeFileBytes(path, record));
    for (const std::string& name : leftovers) ASSERT_TRUE(writeFileBytes(dir + "/" + name, bytesOf("half a")));
    for (const std::string& name : others) ASSERT_TRUE(writeFileBytes(dir + "/" + name, bytesOf(name)));
    startSaveScheduler(path, false);
    stopSaveScheduler();
    delete settings;
    settings = nullptr;
    EXPECT_TRUE(fileNamesStartingWith(dir, "pigmora-tintaria-cfg.tmp-").empty());
    for (const std::string& name : others) EXPECT_EQ(bytesOf(name), readWholeFile(dir + "/" + name)) << name;
    EXPECT_EQ(record, readWholeFile(path));
    removeTree(dir);
}
