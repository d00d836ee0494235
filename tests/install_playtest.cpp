// The installed game, two ways. The build's install rules put into a fresh
// prefix: the program started as the desktop starts it (the launcher entry's
// Exec line, looked up in PATH, from the player's home folder) must take its
// archives from <prefix>/share/games/tintaria, show its first frame, keep its
// settings under the player's data folder and end with status 0. The Debian
// package `make package` builds: lintian finds nothing in it, its files lie
// where Debian's games policy puts them, its manual pages show, and its game,
// unpacked into an empty root, does all of the above from /usr/games.
#include "support/game_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs a program with its arguments, output to a file; its exit status, -1 when it did not end normally.
int runQuietly(const std::vector<std::string>& args, const std::string& outputFile) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string textOf(const std::string& path) {
    std::vector<uint8_t> bytes = readWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The value of a key in a desktop entry's main group; empty when absent.
std::string desktopValue(const std::string& entry, const std::string& key) {
    std::istringstream lines(entry);
    std::string line;
    bool inMainGroup = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '[') inMainGroup = line == "[Desktop Entry]";
        else if (inMainGroup && line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return "";
}

// The Exec line's words without its field codes (%f, %U, ...); quoting is not used by ours.
std::vector<std::string> execWords(const std::string& exec) {
    std::istringstream words(exec);
    std::vector<std::string> out;
    std::string word;
    while (words >> word)
        if (!(word.size() == 2 && word[0] == '%')) out.push_back(word);
    return out;
}

std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : "";
}

// Width and height from a PNG's header; false when the file is no PNG.
bool pngSize(const std::string& path, uint32_t* width, uint32_t* height) {
    std::vector<uint8_t> b = readWholeFile(path);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (b.size() < 24 || !std::equal(signature, signature + 8, b.begin())) return false;
    *width = uint32_t(b[16]) << 24 | uint32_t(b[17]) << 16 | uint32_t(b[18]) << 8 | b[19];
    *height = uint32_t(b[20]) << 24 | uint32_t(b[21]) << 16 | uint32_t(b[22]) << 8 | b[23];
    return true;
}

// Starts the game of an installation under root (a prefix, or the root a package is unpacked into) from
// its launcher entry in the player's home folder, checks that it runs the installed program in the
// installed archives' folder, shows its first frame and keeps the player's settings, and quits it.
void playFromLauncherEntry(const std::string& root, const std::string& home, GameProcess* game) {
    std::string entry = textOf(root + "/share/applications/" TINTARIA_APP_ID ".desktop");
    ASSERT_FALSE(entry.empty()) << "no launcher entry under share/applications";
    std::vector<std::string> command = execWords(desktopValue(entry, "Exec"));
    ASSERT_FALSE(command.empty()) << "no Exec line";
    ASSERT_EQ(std::string::npos, command[0].find('/')) << "the entry names the program for PATH to find";
    std::string programs = root + "/" TINTARIA_INSTALL_GAMES_SUBDIR;
    setenv("PATH", (programs + ":/usr/bin:/bin").c_str(), 1);
    *game = launchCommand(command, home, home + "/.local/share");
    ASSERT_NE(0, game->pid);

    // The first frame: the middle of the screen leaves the empty screen's black and settles.
    const uint8_t black[3] = {0, 0, 0};
    uint8_t seen[3];
    ASSERT_TRUE(waitForSettledPixel(game->width / 2, game->height / 2, black, 30000, seen)) << "no frame shown";

    std::string proc = "/proc/" + std::to_string(game->pid);
    EXPECT_EQ(realPath(programs + "/" + command[0]), realPath(proc + "/exe")) << "the installed program runs";
    EXPECT_EQ(realPath(root + "/" TINTARIA_INSTALL_GAMEDATA_SUBDIR), realPath(proc + "/cwd"))
        << "the archives are taken from the installation";

    // A new player sees the help screen first, which the first Escape closes.
    int status = quitWithEscapeAndReturn(game);
    EXPECT_EQ(0, status) << "-1: still running; 128 and above: ended by a signal";
    EXPECT_FALSE(readWholeFile(home + "/.local/share/tintaria/pigmora-tintaria-cfg").empty())
        << "the settings are kept in the player's data folder";
}

class InstalledGame : public ::testing::Test {
protected:
    std::string dir, prefix, home;
    GameProcess game = {};
    std::string savedPath;

    void SetUp() override {
        dir = makeTempDir("install");
        prefix = dir + "/prefix";
        home = dir + "/home";
        ASSERT_EQ(0, mkdir(home.c_str(), 0700));
        const char* path = getenv("PATH");
        savedPath = path ? path : "";
    }
    void TearDown() override {
        killGame(&game);
        setenv("PATH", savedPath.c_str(), 1);
        removeTree(dir);
    }
};

// The package, built once for its tests into a folder of its own.
class DebianPackage : public InstalledGame {
protected:
    static std::string packageDir, package, buildLog;

    static void SetUpTestSuite() {
        if (!TINTARIA_PACKAGE_TESTED) return;
        packageDir = makeTempDir("package");
        std::string log = packageDir + "/cpack.log";
        int status = runQuietly(
            {TINTARIA_CPACK_COMMAND, "--config", TINTARIA_BINARY_DIR "/CPackConfig.cmake", "-B", packageDir}, log);
        buildLog = textOf(log);
        std::string arch = packageDir + "/arch";
        if (status == 0 && runQuietly({"dpkg", "--print-architecture"}, arch) == 0) {
            std::string name = textOf(arch);
            package = packageDir + "/tintaria_" TINTARIA_VERSION "_" + name.substr(0, name.find('\n')) + ".deb";
        }
    }
    static void TearDownTestSuite() {
        if (!packageDir.empty()) removeTree(packageDir);
    }

    void SetUp() override {
        if (!TINTARIA_PACKAGE_TESTED) GTEST_SKIP() << "the package is made from the ordinary build";
        InstalledGame::SetUp();
        ASSERT_FALSE(package.empty()) << buildLog;
        ASSERT_FALSE(readWholeFile(package).empty()) << "no " << package << "\n" << buildLog;
    }
};

std::string DebianPackage::packageDir, DebianPackage::package, DebianPackage::buildLog;

bool haveProgram(const char* name) {
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

}  // namespace

TEST_F(InstalledGame, StartsFromItsLauncherEntryAnywhereAndEndsNormally) {
    std::string log = dir + "/install.log";
    ASSERT_EQ(0, runQuietly({TINTARIA_CMAKE_COMMAND, "--install", TINTARIA_BINARY_DIR, "--prefix", prefix}, log))
        << textOf(log);

    // The metainfo, its launcher entry and its icon agree as a software centre reads them.
    ASSERT_EQ(0, runQuietly({"appstreamcli", "validate-tree", "--no-net", prefix}, log)) << textOf(log);

    std::string entry = textOf(prefix + "/share/applications/" TINTARIA_APP_ID ".desktop");
    std::string icon = desktopValue(entry, "Icon");
    ASSERT_FALSE(icon.empty());
    std::string icons = prefix + "/share/icons/hicolor/";
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(pngSize(icons + "48x48/apps/" + icon + ".png", &w, &h)) << "the icon at the size every theme has";
    EXPECT_EQ(48u, w);
    EXPECT_EQ(48u, h);
    EXPECT_NE(std::string::npos, textOf(icons + "scalable/apps/" + icon + ".svg").find("<svg"));

    playFromLauncherEntry(prefix, home, &game);
}

// Errors, warnings and the informational notes alike: a note kept on purpose has an override saying why.
TEST_F(DebianPackage, LintianFindsNothing) {
    if (!haveProgram("lintian")) GTEST_SKIP() << "lintian is not installed (scripts/install-deps installs it)";
    std::string log = dir + "/lintian.log";
    int status = runQuietly({"lintian", "--display-info", "--fail-on", "error,warning,info", package}, log);
    std::string findings = textOf(log);
    EXPECT_EQ(0, status) << findings;
    for (const char* level : {"E: ", "W: ", "I: "}) EXPECT_EQ(std::string::npos, findings.find(level)) << findings;
}

TEST_F(DebianPackage, LaysOutAGameWhoseManualPagesShowAndWhichStartsFromUsrGames) {
    std::string root = dir + "/root";
    std::string log = dir + "/dpkg.log";
    ASSERT_EQ(0, runQuietly({"dpkg-deb", "--extract", package, root}, log)) << textOf(log);
    std::string usr = root + "/usr";
    struct stat info;
    for (const char* program : {"/games/tintaria", "/games/tintaria-pak", "/games/tintaria-page"}) {
        ASSERT_EQ(0, stat((usr + program).c_str(), &info)) << program;
        EXPECT_EQ(0755u, info.st_mode & 07777) << program;
    }
    EXPECT_FALSE(readWholeFile(usr + "/share/games/tintaria/interface.pak").empty());
    EXPECT_NE(0, stat((usr + "/bin").c_str(), &info)) << "games go to /usr/games, nothing to /usr/bin";
    EXPECT_NE(std::string::npos, textOf(usr + "/share/doc/tintaria/copyright").find("License: OFL-1.1-RFN"));
    // The colouring book of the fifteen pictures, printed when the package was built.
    std::string bookInfo = dir + "/book-info.txt";
    EXPECT_EQ(0, runQuietly({"pdfinfo", usr + "/share/doc/tintaria/tintaria-colouring-book.pdf"}, bookInfo))
        << textOf(bookInfo);
    EXPECT_NE(std::string::npos, textOf(bookInfo).find("\nPages:           15\n")) << textOf(bookInfo);

    // Each page as man shows it, and what the game's page must tell.
    struct Page {
        const char* file;
        std::vector<const char*> tells;
    };
    const Page pages[] = {
        {"/share/man/man6/tintaria.6.gz",
         {"tintaria - colour-by-number picture game", "/usr/share/games/tintaria/", "lang.ini",
          "pigmora-tintaria-cfg", "XDG_DATA_HOME"}},
        {"/share/man/man1/tintaria-pak.1.gz", {"tintaria-pak - list, extract, create", "EXIT STATUS"}},
        {"/share/man/man1/tintaria-page.1.gz",
         {"tintaria-page - make your own photos", "EXIT STATUS", "tintaria/pages/", "--for-game"}},
    };
    for (const Page& page : pages) {
        std::string shown = dir + "/page.txt";
        ASSERT_EQ(0, runQuietly({"env", "MANWIDTH=80", "LC_ALL=C.UTF-8", "man", "--warnings", "-l", usr + page.file},
                                shown))
            << page.file;
        std::string text = textOf(shown);
        for (const char* told : page.tells) EXPECT_NE(std::string::npos, text.find(told)) << told << "\n" << text;
        EXPECT_EQ(std::string::npos, text.find("warning")) << text;
    }

    playFromLauncherEntry(usr, home, &game);
}
