// The Linux platform layer against the real file system, environment and
// process table, and the portable browser-command parsing.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <memory>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

struct RegistryCase {
    // The name is handed to SCOPED_TRACE, so a failing expectation reports which row of the table
    // produced it.
    const char* name;
    std::string value;  // the bytes in the buffer before its zero fill, may hold a NUL
    // The expected path is the program the parser pulls out of the value; the expected command
    // line is that program in quotes, one space, then the address, with the value's own arguments
    // and "%1" dropped.
    std::string expectedPath;
    std::string expectedCommandLine;
};

// Folders are given relative to the test's temporary folder ("@" stands for it); null means unset.
struct SettingsCase {
    const char* name;
    // A null dataHome leaves XDG_DATA_HOME unset, while an empty string sets it to empty; the
    // table relies on the two being different cases.
    const char* dataHome;
    const char* home;
    const char* expectedFolder;  // null: no path can be given
    const char* createdParent;   // a folder the call had to create above ours, or null
};

// When oldFileExists is false, no file sits at the target before the call and oldBytes is not
// written.
struct ReplaceCase {
    const char* name;
    bool oldFileExists;
    std::string oldBytes;
    std::string newBytes;
};

// Where the program copy lies and what it finds, relative to the prefix folder.
struct DataDirectoryCase {
    const char* name;
    // The copied program is placed at prefix/executableFolder/platform_test, so this decides how
    // far the program sits from the installed data folder.
    const char* executableFolder;
    bool workingDirectoryHoldsArchive;
    bool installedFolderExists;
    bool installedFolderHoldsArchive;
    const char* expected;  // "work", "installed" or "build"
};

// Sets or unsets an environment variable for one scope.
struct ScopedEnvironment {
    std::string name;
    bool wasSet;
    std::string previous;

    // The old value is recorded before anything changes so that the destructor can put it back; a
    // variable that was unset is unset again rather than set to empty.
    ScopedEnvironment(const char* variable, const char* value) : name(variable)
    {
        // The text behind getenv's pointer may not survive the setenv or unsetenv below, so it is
        // copied into previous at once.
        const char* old = getenv(variable);
        wasSet = old != nullptr;
        previous = old ? old : "";
        if (value) {
            setenv(variable, value, 1);
        } else {
            unsetenv(variable);
        }
    }
    ~ScopedEnvironment()
    {
        if (wasSet) {
            setenv(name.c_str(), previous.c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
};

// Declared here because ScopedFolder's constructor calls it and its definition comes later, among
// the helpers.
static std::string makeTempFolder(const char* tag);

// A fresh temporary folder, removed with everything in it at the end of the scope.
struct ScopedFolder {
    std::string path;

    // The path is empty when mkdtemp failed; some tests check this with ASSERT_FALSE before they
    // use the folder.
    explicit ScopedFolder(const char* tag) : path(makeTempFolder(tag)) {}
    ~ScopedFolder()
    {
        // The error_code overload keeps a failed cleanup from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Works in another folder for one scope.
struct ScopedWorkingDirectory {
    std::string previous;

    explicit ScopedWorkingDirectory(const std::string& folder)
    {
        char buffer[PATH_MAX];
        // When getcwd fails, "/" is the folder to return to, so the destructor always has a
        // target.
        previous = getcwd(buffer, sizeof buffer) ? buffer : "/";
        EXPECT_EQ(chdir(folder.c_str()), 0) << folder;
    }
    // Restoring the old folder keeps relative paths in later tests from resolving inside a folder
    // that ScopedFolder is about to delete.
    ~ScopedWorkingDirectory() { EXPECT_EQ(chdir(previous.c_str()), 0); }
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

static const char probeVariable[] = "TINTARIA_PLATFORM_TEST_PROBE";
// The address contains '?', '&' and '=', which a shell would treat specially, so each test that
// passes it also checks that it arrives unchanged.
static const char address[] = "https://example.org/facebook/?utm_source=tintaria&utm_medium=win-ad&utm_campaign=de";

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// A copy of this program started with the probe variable set enters its data
// directory and writes where it ended up into the file the variable names.
static int runDataDirectoryProbe()
{
    // In the normal test run the variable is unset and this returns 0 at once; only a child
    // started by runProbe goes on.
    const char* report = getenv(probeVariable);
    if (report == nullptr) {
        return 0;
    }
    platformEnterDataDirectory();
    char folder[PATH_MAX];
    // The report path is absolute, so the change of directory made just above does not affect
    // where the file is opened.
    FILE* file = fopen(report, "w");
    if (file && getcwd(folder, sizeof folder)) {
        fputs(folder, file);
    }
    if (file) {
        fclose(file);
    }
    // _exit keeps the child from ever reaching the test runner's main and running the tests
    // itself, and it skips static destructors.
    _exit(0);
}

// As a static initializer, the probe runs before main, so a probe child exits before any test
// starts.
[[maybe_unused]] static const int probeDone = runDataDirectoryProbe();

// realpath resolves symbolic links and "..", so two spellings of one folder compare equal; a path
// that does not exist gives an empty string.
static std::string resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? buffer : "";
}

// Only a leading "@" is replaced: with temp "/tmp/tintaria-settings-ab12cd", "@/xdg/deep" becomes
// "/tmp/tintaria-settings-ab12cd/xdg/deep", while "relative/data" and "" come back unchanged.
static std::string expandTemp(const char* path, const std::string& temp)
{
    std::string text = path;
    if (!text.empty() && text[0] == '@') {
        text.replace(0, 1, temp);
    }
    return text;
}

static std::string makeTempFolder(const char* tag)
{
    const char* base = getenv("TMPDIR");
    // A set, non-empty TMPDIR is used, otherwise /tmp; for tag "copy" the pattern is
    // "/tmp/tintaria-copy-XXXXXX".
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/tintaria-" + tag + "-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable, NUL-terminated
    // buffer rather than the string's own storage.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) ? buffer.data() : "";
}

static std::string readText(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, because iteration over a failed
    // stream ends at once.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

static bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The stream is closed before fail() is checked, so an error during the final flush also makes
    // the result false.
    file.close();
    return !file.fail();
}

// Names come back as a set, so comparisons ignore directory order; "." and ".." are left out, and
// a missing folder gives an empty set.
static std::set<std::string> folderEntries(const std::string& folder)
{
    std::set<std::string> names;
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) {
        return names;
    }
    while (const struct dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.insert(name);
        }
    }
    closedir(directory);
    return names;
}

static mode_t permissions(const std::string& path)
{
    struct stat info;
    // The mask keeps the permission bits and the setuid, setgid and sticky bits; a failed stat
    // yields 0, which never equals any mode the tests expect.
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

static bool isDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Waits for a file that another process finishes by renaming it into place.
static bool waitForFile(const std::string& path)
{
    // 500 attempts 20 ms apart give the writer about ten seconds; only existence is checked,
    // because the writer renames a finished file into place.
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (access(path.c_str(), F_OK) == 0) {
            return true;
        }
        usleep(20000);
    }
    return false;
}

// Starts program from folder with the probe variable naming report; true when it exited with 0.
static bool runProbe(const std::string& program, const std::string& folder, const std::string& report)
{
    pid_t child = fork();
    if (child == 0) {
        // The child changes folder before it sets the variable and runs the copy; a failed chdir
        // or execl ends with 127, which the parent reads as failure.
        if (chdir(folder.c_str()) == 0) {
            setenv(probeVariable, report.c_str(), 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    int status = 0;
    // It is true only when fork succeeded, waitpid returned this child, and the child exited
    // normally with status 0; death by a signal counts as failure.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---------------------------------------------------------------------------
// Browser command from the registry value
// ---------------------------------------------------------------------------

TEST(BrowserCommandFromRegistryValue, TurnsValuesIntoPathAndCommandLine)
{
    // In "first .exe wins" the path is cut just after the first ".exe", inside "tools.exe.d",
    // giving "D:\tools.exe"; with forward slashes the command line holds only the name after the
    // last slash, "browser.exe".
    const RegistryCase cases[] = {
        {"quoted path in capitals with arguments",
         "\"C:\\Program Files\\Mozilla Firefox\\FIREFOX.EXE\" -osint -url \"%1\"",
         "C:\\Program Files\\Mozilla Firefox\\FIREFOX.EXE",
         std::string("\"C:\\Program Files\\Mozilla Firefox\\FIREFOX.EXE\" ") + address},
        {"no .exe keeps the whole value", "C:\\browsers\\open-url %1", "C:\\browsers\\open-url %1",
         std::string("\"C:\\browsers\\open-url %1\" ") + address},
        {"slashes: program name after the last one", "\"C:/Program Files/Web/browser.exe\" --url \"%1\"",
         "C:/Program Files/Web/browser.exe", std::string("\"browser.exe\" ") + address},
        {"first .exe wins", "\"D:\\tools.exe.d\\browser.exe\" %1", "D:\\tools.exe",
         std::string("\"D:\\tools.exe\" ") + address},
        {"mixed case at the very end", "C:\\b.ExE", "C:\\b.ExE", std::string("\"C:\\b.ExE\" ") + address},
        {"only a later quote is kept", "C:\\x y\\\"b\" %1", "C:\\x y\\\"b\" %1",
         std::string("\"C:\\x y\\\"b\" %1\" ") + address},
        {"stops at the terminator", std::string("C:\\web\\open\0.exe junk", 21), "C:\\web\\open",
         std::string("\"C:\\web\\open\" ") + address},
        {"shorter than .exe", "\".e", ".e", std::string("\".e\" ") + address},
        {"empty value", "", "", std::string("\"\" ") + address},
    };
    for (const RegistryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A zero-filled 256-byte buffer with the value copied over its start leaves a terminator
        // after short values; the 21-byte value keeps its embedded NUL, so the parse must stop at
        // "C:\web\open".
        std::vector<char> buffer(256, '\0');
        std::copy(c.value.begin(), c.value.end(), buffer.begin());
        // The full buffer size is passed, not the length of the value.
        BrowserCommand command = browserCommandFromRegistryValue(buffer.data(), buffer.size(), address);
        EXPECT_EQ(command.path, c.expectedPath);
        EXPECT_EQ(command.commandLine, c.expectedCommandLine);
    }
}

// The registry fills the whole buffer and leaves no terminator: only the 256
// bytes count. The exact-size block lets AddressSanitizer see an overrun;
// the second block has a ".exe" and a terminator right after the capacity,
// which a read past the end would pick up.
TEST(BrowserCommandFromRegistryValue, ReadsAnUnterminatedValueOnlyInsideTheBuffer)
{
    const size_t capacity = 256;
    // One quote followed by 255 'w' fills exactly 256 bytes and leaves no room for a terminator.
    std::string filling = "\"" + std::string(capacity - 1, 'w');

    std::unique_ptr<char[]> exactBlock(new char[capacity]);
    std::memcpy(exactBlock.get(), filling.data(), capacity);
    BrowserCommand exact = browserCommandFromRegistryValue(exactBlock.get(), capacity, address);
    // The opening quote is dropped, and with no closing quote or ".exe" inside the bound, the path
    // is the 255 'w' characters.
    EXPECT_EQ(exact.path, std::string(capacity - 1, 'w'));

    std::string trailer = ".exe\" %1";
    std::unique_ptr<char[]> longerBlock(new char[capacity + trailer.size() + 1]);
    std::memcpy(longerBlock.get(), filling.data(), capacity);
    // The trailer and its NUL sit just past the capacity, so a parse that read beyond 256 bytes
    // would find ".exe" and give a different path.
    std::memcpy(longerBlock.get() + capacity, trailer.c_str(), trailer.size() + 1);
    BrowserCommand bounded = browserCommandFromRegistryValue(longerBlock.get(), capacity, address);
    EXPECT_EQ(bounded.path, std::string(capacity - 1, 'w'));
    EXPECT_EQ(bounded.commandLine, "\"" + std::string(capacity - 1, 'w') + "\" " + address);
}

// ---------------------------------------------------------------------------
// Settings path
// ---------------------------------------------------------------------------

TEST(PlatformSettingsPath, FindsOrCreatesThePerUserFolder)
{
    // For "@/xdg/deep" nothing exists yet, so the call must create xdg, deep and tintaria; an
    // unset, empty or relative XDG_DATA_HOME falls back to HOME/.local/share, and anything under a
    // regular file yields an empty path.
    const SettingsCase cases[] = {
        {"fresh nested XDG_DATA_HOME", "@/xdg/deep", "@/home", "@/xdg/deep/tintaria", "@/xdg/deep"},
        {"XDG_DATA_HOME with a trailing slash", "@/xdg-slash/", "@/home", "@/xdg-slash/tintaria", nullptr},
        {"XDG_DATA_HOME unset", nullptr, "@/home", "@/home/.local/share/tintaria", "@/home/.local"},
        {"XDG_DATA_HOME empty", "", "@/home", "@/home/.local/share/tintaria", nullptr},
        {"XDG_DATA_HOME relative", "relative/data", "@/home", "@/home/.local/share/tintaria", nullptr},
        {"XDG_DATA_HOME under a regular file", "@/plain/data", "@/home", nullptr, nullptr},
        {"our folder name taken by a regular file", "@/occupied", "@/home", nullptr, nullptr},
        {"HOME under a regular file", nullptr, "@/plain/home", nullptr, nullptr},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedFolder temp("settings");
        ASSERT_FALSE(temp.path.empty());
        // The setup holds a home folder, a regular file named tintaria inside occupied, and a
        // regular file called plain to put other paths under.
        ASSERT_EQ(mkdir((temp.path + "/home").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((temp.path + "/occupied").c_str(), 0755), 0);
        ASSERT_TRUE(writeText(temp.path + "/occupied/tintaria", "a file"));
        ASSERT_TRUE(writeText(temp.path + "/plain", "a file"));
        // A relative value would be resolved here, inside the temporary folder.
        ScopedWorkingDirectory work(temp.path);
        ScopedEnvironment dataHome("XDG_DATA_HOME",
                                   c.dataHome ? expandTemp(c.dataHome, temp.path).c_str() : nullptr);
        ScopedEnvironment home("HOME", expandTemp(c.home, temp.path).c_str());
        // With umask 022, a parent created with mode 0777 ends up as 0777 & ~022 = 0755, which the
        // createdParent check relies on; the old mask is restored right after the call.
        mode_t previousMask = umask(022);

        std::string path = platformSettingsPath();
        umask(previousMask);

        // An empty string is how the call reports that no folder could be made.
        if (c.expectedFolder == nullptr) {
            EXPECT_EQ(path, "");
            continue;
        }
        std::string folder = expandTemp(c.expectedFolder, temp.path);
        EXPECT_EQ(path, folder + "/pigmora-tintaria-cfg");
        EXPECT_TRUE(isDirectory(folder));
        // The folder must be exactly 0700, even though the umask alone would have allowed 0755.
        EXPECT_EQ(permissions(folder), 0700u);
        if (c.createdParent) {
            EXPECT_EQ(permissions(expandTemp(c.createdParent, temp.path)), 0755u);
        }
        // This runs for each row that succeeds, and confirms that a relative XDG_DATA_HOME was
        // ignored rather than created under the working directory.
        EXPECT_FALSE(isDirectory(temp.path + "/relative"));
    }
}

// ---------------------------------------------------------------------------
// Replacing files
// ---------------------------------------------------------------------------

TEST(PlatformReplaceFile, LeavesExactlyTheNewBytes)
{
    // The explicit length keeps the two NUL bytes, so all 14 bytes, 0xFF included, must survive
    // the round trip.
    std::string binary("\0\1\2\377settings\0\n", 14);
    // The rows cover creating a file, shrinking 5000 bytes to 5 with no stale tail, an empty
    // result, and 3 << 20 = 3,145,728 bytes.
    const ReplaceCase cases[] = {
        {"new file", false, "", binary},
        {"longer file replaced by a shorter one", true, std::string(5000, 'o'), "short"},
        {"replaced by nothing", true, "old", ""},
        {"large contents", true, "old", std::string(3 << 20, 'L')},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedFolder temp("replace");
        std::string path = temp.path + "/cfg";
        if (c.oldFileExists) {
            ASSERT_TRUE(writeText(path, c.oldBytes));
        }

        EXPECT_TRUE(platformReplaceFile(path, c.newBytes.data(), c.newBytes.size()));

        EXPECT_EQ(readText(path), c.newBytes);
        // Only "cfg" may remain, so any temporary file used to build the replacement must be gone
        // once the call returns.
        EXPECT_EQ(folderEntries(temp.path), std::set<std::string>{"cfg"});
    }
}

// Tests run as root, where permissions stop nothing, so the failures come
// from a missing folder, a folder in the file's place and unreadable bytes.
TEST(PlatformReplaceFile, FailureKeepsTheOldStateAndLeavesNoTemporary)
{
    const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // A PROT_NONE page cannot be read, so handing it to a system call that reads the bytes makes
    // that call fail; root permissions do not change this.
    void* unreadable = mmap(nullptr, pageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unreadable, MAP_FAILED);
    std::string bytes = "new contents";

    {
        SCOPED_TRACE("folder does not exist");
        ScopedFolder temp("replace");
        std::string failure;
        EXPECT_FALSE(platformReplaceFile(temp.path + "/missing/cfg", bytes.data(), bytes.size(), &failure));
        // The message is a fixed phrase followed by the system's text for ENOENT.
        EXPECT_EQ(failure, "cannot create a new file beside it: No such file or directory");
        EXPECT_TRUE(folderEntries(temp.path).empty());
    }
    {
        SCOPED_TRACE("a folder has the file's name");
        ScopedFolder temp("replace");
        ASSERT_EQ(mkdir((temp.path + "/cfg").c_str(), 0755), 0);
        ASSERT_TRUE(writeText(temp.path + "/cfg/inside", "kept"));
        EXPECT_FALSE(platformReplaceFile(temp.path + "/cfg", bytes.data(), bytes.size()));
        // The folder at the target name and its contents must survive untouched, with no extra
        // entry left beside them.
        EXPECT_EQ(folderEntries(temp.path), std::set<std::string>{"cfg"});
        EXPECT_EQ(readText(temp.path + "/cfg/inside"), "kept");
    }
    {
        SCOPED_TRACE("the bytes cannot be read");
        ScopedFolder temp("replace");
        std::string old("old\0settings", 12);
        ASSERT_TRUE(writeText(temp.path + "/cfg", old));
        EXPECT_FALSE(platformReplaceFile(temp.path + "/cfg", unreadable, pageSize));
        // The old 12 bytes, NUL included, must still be there byte for byte.
        EXPECT_EQ(readText(temp.path + "/cfg"), old);
        EXPECT_EQ(folderEntries(temp.path), std::set<std::string>{"cfg"});
    }
    munmap(unreadable, pageSize);
}

TEST(PlatformCopyToNewFile, CopiesByteForByteAndNeverOverAnotherFile)
{
    ScopedFolder temp("copy");
    // A 6-byte binary head plus 200,000 'x' gives 200,006 bytes to copy.
    std::string original = std::string("\0\1\377cfg", 6) + std::string(200000, 'x');
    ASSERT_TRUE(writeText(temp.path + "/cfg", original));
    std::string failure;

    EXPECT_TRUE(platformCopyToNewFile(temp.path + "/cfg", temp.path + "/copy", &failure)) << failure;
    EXPECT_EQ(readText(temp.path + "/copy"), original);

    // The source now differs from the copy, so an overwrite by the next call would show up in the
    // copy's contents.
    ASSERT_TRUE(writeText(temp.path + "/cfg", "changed"));
    EXPECT_FALSE(platformCopyToNewFile(temp.path + "/cfg", temp.path + "/copy", &failure));
    EXPECT_EQ(failure, "cannot create the copy: File exists");
    EXPECT_EQ(readText(temp.path + "/copy"), original) << "an existing file is never overwritten";

    EXPECT_FALSE(platformCopyToNewFile(temp.path + "/missing", temp.path + "/other", &failure));
    EXPECT_EQ(failure, "cannot read it: No such file or directory");
    // The failed copy from a missing source must not have created "other".
    EXPECT_EQ(folderEntries(temp.path), (std::set<std::string>{"cfg", "copy"}));
}

// ---------------------------------------------------------------------------
// The pictures folder and new files in it
// ---------------------------------------------------------------------------

TEST(PlatformPicturesFolder, FollowsTheUsersDirectorySettings)
{
    struct PicturesCase {
        const char* name;
        const char* configHome;   // XDG_CONFIG_HOME, "@" for the temporary folder; null for unset
        const char* fileText;     // user-dirs.dirs in the configuration folder; null for none
        const char* expected;     // "@" for the temporary folder
    };
    // In the escaped row, \" inside the quotes becomes a quote and the trailing slash is dropped,
    // giving /srv/my "pics"; "$HOME/" alone, a relative path and an unclosed quote all give the
    // HOME/Pictures default.
    const PicturesCase cases[] = {
        {"no settings file", nullptr, nullptr, "@/home/Pictures"},
        {"set below HOME", nullptr, "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "@/home/Bilder"},
        {"an absolute path, escaped", nullptr, "XDG_PICTURES_DIR=\"/srv/my \\\"pics\\\"/\"\n", "/srv/my \"pics\""},
        {"the home folder itself: not set up", nullptr, "XDG_PICTURES_DIR=\"$HOME/\"\n", "@/home/Pictures"},
        {"a relative path is refused", nullptr, "XDG_PICTURES_DIR=\"Pictures/mine\"\n", "@/home/Pictures"},
        {"an unclosed value is refused", nullptr, "XDG_PICTURES_DIR=\"$HOME/Bilder\n", "@/home/Pictures"},
        {"XDG_CONFIG_HOME is read", "@/config", "XDG_PICTURES_DIR=\"$HOME/Fotos\"", "@/home/Fotos"},
    };
    for (const PicturesCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedFolder temp("pictures");
        // Without XDG_CONFIG_HOME the settings file goes in HOME/.config, which needs home to
        // exist first, so the mkdir order matters; the last row's file also has no final newline.
        std::string config = c.configHome ? expandTemp(c.configHome, temp.path) : temp.path + "/home/.config";
        ASSERT_EQ(mkdir((temp.path + "/home").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(config.c_str(), 0755), 0);
        if (c.fileText) {
            ASSERT_TRUE(writeText(config + "/user-dirs.dirs", c.fileText));
        }
        ScopedEnvironment home("HOME", (temp.path + "/home").c_str());
        // The variable is unset in rows without a configHome, so the HOME/.config default is what
        // gets read.
        ScopedEnvironment configHome("XDG_CONFIG_HOME", c.configHome ? config.c_str() : nullptr);

        EXPECT_EQ(platformPicturesFolder(), expandTemp(c.expected, temp.path));
    }
}

TEST(PlatformWriteNewFile, NeverOverwritesAndLeavesNothingOnFailure)
{
    ScopedFolder temp("newfile");
    std::string picture(300000, 'p');
    std::string failure;
    // taken starts as true so the first successful call has to clear it.
    bool taken = true;
    ASSERT_TRUE(platformMakeFolders(temp.path + "/Pictures/Tintaria", &failure)) << failure;

    std::string path = temp.path + "/Pictures/Tintaria/Farm.png";
    EXPECT_TRUE(platformWriteNewFile(path, picture.data(), picture.size(), &taken, &failure)) << failure;
    EXPECT_FALSE(taken);
    EXPECT_EQ(readText(path), picture);
    EXPECT_EQ(permissions(path), 0644u);

    // Writing to an existing name must fail, set taken, and leave the picture as it was.
    EXPECT_FALSE(platformWriteNewFile(path, "other", 5, &taken, &failure));
    EXPECT_TRUE(taken);
    EXPECT_EQ(readText(path), picture) << "an existing file is never overwritten";
    EXPECT_EQ(folderEntries(temp.path + "/Pictures/Tintaria"), std::set<std::string>{"Farm.png"});

    // A missing parent folder fails as well, but taken stays false, because the name itself was
    // not the problem.
    EXPECT_FALSE(platformWriteNewFile(temp.path + "/missing/Farm.png", "x", 1, &taken, &failure));
    EXPECT_FALSE(taken);
    ASSERT_TRUE(writeText(temp.path + "/plain", "a file"));
    EXPECT_FALSE(platformMakeFolders(temp.path + "/plain/Tintaria", &failure));
    EXPECT_EQ(failure, "cannot create the folder: Not a directory");
    // None of the failed calls left a "missing" folder or anything under plain.
    EXPECT_EQ(folderEntries(temp.path), (std::set<std::string>{"Pictures", "plain"}));
}

TEST(PlatformFileNamesStartingWith, ListsOnlyTheNamesWithThePrefix)
{
    ScopedFolder temp("names");
    // Four files, each holding its own name; "other.unreadable-1" has the right ending but not the
    // prefix.
    for (const char* name : {"cfg", "cfg.unreadable-1", "cfg.unreadable-2", "other.unreadable-1"}) {
        ASSERT_TRUE(writeText(temp.path + "/" + name, name));
    }
    // The prefix is a full path while the results are bare file names; they go into a set because
    // their order is not fixed.
    std::vector<std::string> names = platformFileNamesStartingWith(temp.path + "/cfg.unreadable-");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"cfg.unreadable-1", "cfg.unreadable-2"}));
    // A folder that does not exist yields an empty list.
    EXPECT_TRUE(platformFileNamesStartingWith(temp.path + "/missing/cfg").empty());
    EXPECT_TRUE(platformRemoveFile(temp.path + "/cfg.unreadable-1"));
    // The second removal returns false because the file is already gone.
    EXPECT_FALSE(platformRemoveFile(temp.path + "/cfg.unreadable-1"));
}

// ---------------------------------------------------------------------------
// Data directory
// ---------------------------------------------------------------------------

// A copy of this program placed in a made-up installation tree reports where
// platformEnterDataDirectory took it.
TEST(PlatformEnterDataDirectory, FollowsTheSearchOrder)
{
    // An empty result, meaning the build tree has no data folder, skips the rows that expect it.
    std::string buildData = resolved(TINTARIA_BINARY_DIR "/data");
    // The installation's own layout (<prefix>/games, <prefix>/share/games/tintaria by default).
    const char* programs = TINTARIA_INSTALL_GAMES_SUBDIR;
    // The search order under test is: the working directory holding interface.pak, then the
    // prefix's installed data folder holding it, then the build tree's data folder; the libexec
    // row checks that the installed folder is still found from another folder of the prefix.
    const DataDirectoryCase cases[] = {
        {"working directory holds the archives", programs, true, true, true, "work"},
        {"installed data folder", programs, false, true, true, "installed"},
        {"installed data folder without archives", programs, false, true, false, "build"},
        {"no installed data folder", programs, false, false, false, "build"},
        {"program in another folder of the prefix", "libexec", false, true, true, "installed"},
    };
    for (const DataDirectoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // GTEST_SKIP ends the whole test, so rows after this one do not run.
        if (std::string(c.expected) == "build" && buildData.empty()) {
            GTEST_SKIP() << "the build tree has no data folder";
        }
        ScopedFolder temp("datadir");
        std::string prefix = temp.path + "/prefix";
        std::string work = temp.path + "/work";
        std::string installed = prefix + "/" TINTARIA_INSTALL_GAMEDATA_SUBDIR;
        std::string program = prefix + "/" + c.executableFolder + "/platform_test";
        ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
        ASSERT_TRUE(std::filesystem::create_directories(prefix + "/" + c.executableFolder));
        // The running binary is copied through /proc/self/exe so the copy contains the probe;
        // chmod then makes it executable.
        ASSERT_TRUE(writeText(program, readText("/proc/self/exe")));
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
        if (c.workingDirectoryHoldsArchive) {
            ASSERT_TRUE(writeText(work + "/interface.pak", "pak"));
        }
        if (c.installedFolderExists) {
            ASSERT_TRUE(std::filesystem::create_directories(installed));
        }
        if (c.installedFolderHoldsArchive) {
            ASSERT_TRUE(writeText(installed + "/interface.pak", "pak"));
        }

        std::string report = temp.path + "/report";
        ASSERT_TRUE(runProbe(program, work, report));

        // Both sides go through realpath, so a temporary folder reached through a symbolic link
        // still compares equal.
        std::string expected = std::string(c.expected) == "work"        ? resolved(work)
                               : std::string(c.expected) == "installed" ? resolved(installed)
                                                                        : buildData;
        EXPECT_EQ(resolved(readText(report)), expected);
    }
}

// ---------------------------------------------------------------------------
// Video
// ---------------------------------------------------------------------------

TEST(PlatformPrepareVideo, TurnsOffOpenGLScalingUnlessTheUserChose)
{
    struct Case {
        const char* before;  // null: unset
        const char* after;
    };
    // An unset variable becomes "0", while "1" and a set but empty value count as the user's
    // choice and stay as they are.
    const Case cases[] = {{nullptr, "0"}, {"1", "1"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "unset");
        ScopedEnvironment scaling("SDL12COMPAT_OPENGL_SCALING", c.before);
        platformPrepareVideo();
        const char* value = getenv("SDL12COMPAT_OPENGL_SCALING");
        // ASSERT here stops the row before EXPECT_STREQ could be handed a null pointer.
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value, c.after);
    }
}

// ---------------------------------------------------------------------------
// Web addresses
// ---------------------------------------------------------------------------

// A stand-in xdg-open first on PATH records its arguments, its standard input
// and whether it inherited a descriptor the test holds open.
TEST(PlatformOpenAddress, PassesTheAddressAsOneArgumentAndLeavesNoZombie)
{
    // The script checks /proc/$$/fd/57, so this number must match it.
    const int heldDescriptor = 57;
    // The second address is full of shell syntax; had it passed through a shell, the touch
    // commands or the redirection would leave files in the work folder.
    const char* addresses[] = {
        address,
        "https://example.org/a b; touch shell-ran & $(touch substituted) `touch quoted` 'q' \"d\" > redirected",
    };
    ScopedFolder temp("open");
    std::string bin = temp.path + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    // The script writes its argument count, each argument, where its input points, and whether
    // descriptor 57 is open into a .partial file, then renames it, so waitForFile never sees half
    // a report.
    ASSERT_TRUE(writeText(bin + "/xdg-open",
                          "#!/bin/sh\n"
                          "{\n"
                          "  printf '%s\\n' \"$#\"\n"
                          "  for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done\n"
                          "  printf 'stdin=%s\\n' \"$(readlink /proc/$$/fd/0)\"\n"
                          "  if [ -e /proc/$$/fd/57 ]; then echo held=yes; else echo held=no; fi\n"
                          "} > \"$TINTARIA_FAKE_XDG_REPORT.partial\"\n"
                          "mv \"$TINTARIA_FAKE_XDG_REPORT.partial\" \"$TINTARIA_FAKE_XDG_REPORT\"\n"));
    ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0755), 0);
    const char* oldPath = getenv("PATH");
    // The folder goes first on PATH, so its xdg-open is found before any installed one; an unset
    // PATH falls back to /usr/bin:/bin.
    ScopedEnvironment path("PATH", (bin + ":" + (oldPath ? oldPath : "/usr/bin:/bin")).c_str());

    // The test's own input is a pipe and it holds a descriptor open, so a
    // browser that inherits either can be told apart from a clean start.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The real input is saved so it can be restored once the loop is done.
    int savedInput = dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ASSERT_EQ(dup2(pipeEnds[0], STDIN_FILENO), STDIN_FILENO);
    // dup2 leaves the new descriptor without close-on-exec, so it would be inherited unless the
    // launcher closes it itself.
    ASSERT_EQ(dup2(pipeEnds[1], heldDescriptor), heldDescriptor);

    for (size_t i = 0; i < sizeof addresses / sizeof addresses[0]; ++i) {
        SCOPED_TRACE(addresses[i]);
        std::string work = temp.path + "/work" + std::to_string(i);
        ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
        std::string report = temp.path + "/report" + std::to_string(i);
        // The launched program learns where to write its report from this inherited variable.
        ScopedEnvironment reportVariable("TINTARIA_FAKE_XDG_REPORT", report.c_str());
        {
            // Any file a shell might create by accident would land in this folder.
            ScopedWorkingDirectory inWork(work);
            platformOpenAddress(addresses[i]);
        }

        errno = 0;
        // waitpid(-1, WNOHANG) failing with ECHILD means this process has no children at all,
        // neither running nor zombie, after the call returns.
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        ASSERT_TRUE(waitForFile(report));
        // For the first address the report reads "1", the address, "stdin=/dev/null" and
        // "held=no", one per line: a single argument, no inherited pipe and no inherited
        // descriptor.
        EXPECT_EQ(readText(report), std::string("1\n") + addresses[i] + "\nstdin=/dev/null\nheld=no\n");
        EXPECT_TRUE(folderEntries(work).empty());
    }

    // Input is restored and every descriptor this test opened is closed, so later tests see the
    // process as it was.
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
    close(heldDescriptor);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}
