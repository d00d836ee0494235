// Linux platform layer: the settings file lives in the per-user data folder
// (XDG base directories), the archives in the working directory or the
// installed or built data folder, and web addresses go to xdg-open.
//
// When no settings folder can be found or created, platformSettingsPath
// returns "": the game then starts with default settings and cannot save.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <system_error>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Where the archives lie, given by the build; the defaults let the file
// compile on its own. An empty build folder means there is none.
#ifndef TINTARIA_BUILD_DATA_DIR
#define TINTARIA_BUILD_DATA_DIR ""
#endif
#ifndef TINTARIA_INSTALL_DATA_SUBDIR
#define TINTARIA_INSTALL_DATA_SUBDIR "share/games/tintaria"
#endif
#ifndef TINTARIA_INSTALL_BIN_SUBDIR
#define TINTARIA_INSTALL_BIN_SUBDIR "games"
#endif

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

static const char settingsFolderName[] = "tintaria";
static const char settingsFileName[] = "pigmora-tintaria-cfg";
static const char pagesFolderName[] = "pages";
static const char interfaceArchiveName[] = "interface.pak";

// The signals that ask the program to end: kill's default, Ctrl+C in a
// terminal, and a closed terminal or ended session.
static const int endSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Raised by the signal handler, taken by the main loop.
static volatile sig_atomic_t endRequested = 0;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static std::string joinPath(const std::string& folder, const std::string& name)
{
    return (folder.empty() || folder.back() == '/') ? folder + name : folder + "/" + name;
}

static bool isAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

static bool isDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

static bool folderHoldsInterfaceArchive(const std::string& folder)
{
    struct stat info;
    std::string archive = joinPath(folder, interfaceArchiveName);
    return stat(archive.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Creates the folder unless it already is one.
static bool makeFolder(const std::string& path, mode_t mode)
{
    if (isDirectory(path) || mkdir(path.c_str(), mode) == 0) {
        return true;
    }
    return errno == EEXIST && isDirectory(path);
}

// Creates the folder and every missing folder above it.
static bool makeFolderTree(const std::string& path, mode_t mode)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (path[slash - 1] != '/' && !makeFolder(path.substr(0, slash), mode)) {
            return false;
        }
    }
    return makeFolder(path, mode);
}

static std::string parentFolder(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The per-user data folder: $XDG_DATA_HOME, else ~/.local/share. Relative
// values are ignored because the program changes its working directory.
static std::string userDataFolder()
{
    const char* dataHome = getenv("XDG_DATA_HOME");
    if (isAbsolute(dataHome)) {
        return dataHome;
    }
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const struct passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!isAbsolute(home)) {
        return "";
    }
    return joinPath(home, ".local/share");
}

static std::string executableFolder()
{
    std::vector<char> buffer(4096);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
        return "";
    }
    return parentFolder(std::string(buffer.data(), static_cast<size_t>(length)));
}

// The installed data folder: <prefix>/share/games/tintaria for an executable
// in <prefix>/games (the folders the build installs into). An executable
// elsewhere is taken to sit one level below the prefix.
static std::string installedDataFolder()
{
    std::string dataSubdir = TINTARIA_INSTALL_DATA_SUBDIR;
    if (isAbsolute(dataSubdir.c_str())) {
        return dataSubdir;
    }
    std::string binFolder = executableFolder();
    if (binFolder.empty()) {
        return "";
    }
    std::string binSubdir = std::string("/") + TINTARIA_INSTALL_BIN_SUBDIR;
    std::string prefix;
    if (binFolder.size() > binSubdir.size() &&
        binFolder.compare(binFolder.size() - binSubdir.size(), binSubdir.size(), binSubdir) == 0) {
        prefix = binFolder.substr(0, binFolder.size() - binSubdir.size());
    } else {
        prefix = parentFolder(binFolder);
    }
    return joinPath(prefix, dataSubdir);
}

// A failed step and its cause in words, e.g. "cannot write it: No space left on device"; always false.
static bool describeFailure(std::string* failure, const char* step, int error)
{
    if (failure != nullptr) {
        // The generic category's text is the C library's, taken in a thread-safe way.
        *failure = std::string(step) + ": " + std::generic_category().message(error);
    }
    return false;
}

// Writes all bytes, going on after short writes and interruptions.
static bool writeAll(int descriptor, const void* bytes, size_t size)
{
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        ssize_t written = write(descriptor, next, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        next += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Copies every byte from one descriptor to the other, going on after interruptions.
static bool copyAll(int from, int to)
{
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0;
        }
        if (!writeAll(to, buffer.data(), static_cast<size_t>(got))) {
            return false;
        }
    }
}

static void noteEndRequest(int)
{
    endRequested = 1;
}

// Makes a rename inside the folder durable; some file systems refuse, which is harmless.
static void syncFolder(const std::string& folder)
{
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        fsync(descriptor);
        close(descriptor);
    }
}

// ---------------------------------------------------------------------------
// Files and folders
// ---------------------------------------------------------------------------

std::string platformSettingsPath()
{
    std::string base = userDataFolder();
    if (base.empty() || !makeFolderTree(base, 0755)) {
        return "";
    }
    std::string folder = joinPath(base, settingsFolderName);
    if (!makeFolder(folder, 0700)) {
        return "";
    }
    return joinPath(folder, settingsFileName);
}

// Archives are opened by bare name, so the program works from the folder
// that holds them. Search order: the working directory, the installed data
// folder beside the executable, the build tree's data folder; when none
// holds the archives the working directory stays.
void platformEnterDataDirectory()
{
    if (folderHoldsInterfaceArchive(".")) {
        return;
    }
    std::string installed = installedDataFolder();
    if (!installed.empty() && folderHoldsInterfaceArchive(installed) && chdir(installed.c_str()) == 0) {
        return;
    }
    std::string built = TINTARIA_BUILD_DATA_DIR;
    if (!built.empty() && isDirectory(built) && chdir(built.c_str()) == 0) {
        return;
    }
}

// The new contents go to a temporary file in the same folder, reach the
// disk, and only then take the old file's name in one rename.
bool platformReplaceFile(const std::string& path, const void* bytes, size_t size, std::string* failure)
{
    std::string temporaryPath = path + ".tmp-XXXXXX";
    std::vector<char> nameBuffer(temporaryPath.begin(), temporaryPath.end());
    nameBuffer.push_back('\0');

    int descriptor = mkostemp(nameBuffer.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return describeFailure(failure, "cannot create a new file beside it", errno);
    }
    temporaryPath = nameBuffer.data();

    const char* failedStep = nullptr;
    int error = 0;
    if (!writeAll(descriptor, bytes, size)) {
        failedStep = "cannot write it";
        error = errno;
    } else if (fsync(descriptor) != 0) {
        failedStep = "cannot bring it to the disk";
        error = errno;
    }
    if (close(descriptor) != 0 && failedStep == nullptr) {
        failedStep = "cannot bring it to the disk";
        error = errno;
    }
    if (failedStep == nullptr && rename(temporaryPath.c_str(), path.c_str()) != 0) {
        failedStep = "cannot put it in the old one's place";
        error = errno;
    }
    if (failedStep != nullptr) {
        unlink(temporaryPath.c_str());
        return describeFailure(failure, failedStep, error);
    }
    syncFolder(parentFolder(path));
    return true;
}

// O_EXCL makes the copy a new file: an existing one is never overwritten.
bool platformCopyToNewFile(const std::string& path, const std::string& copyPath, std::string* failure)
{
    int from = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        return describeFailure(failure, "cannot read it", errno);
    }
    int to = open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (to < 0) {
        int error = errno;
        close(from);
        return describeFailure(failure, "cannot create the copy", error);
    }
    const char* failedStep = nullptr;
    int error = 0;
    if (!copyAll(from, to)) {
        failedStep = "cannot copy it";
        error = errno;
    } else if (fsync(to) != 0) {
        failedStep = "cannot bring the copy to the disk";
        error = errno;
    }
    close(from);
    if (close(to) != 0 && failedStep == nullptr) {
        failedStep = "cannot bring the copy to the disk";
        error = errno;
    }
    if (failedStep != nullptr) {
        unlink(copyPath.c_str());
        return describeFailure(failure, failedStep, error);
    }
    syncFolder(parentFolder(copyPath));
    return true;
}

std::vector<std::string> platformFileNamesStartingWith(const std::string& pathPrefix)
{
    size_t slash = pathPrefix.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : parentFolder(pathPrefix);
    std::string namePrefix = slash == std::string::npos ? pathPrefix : pathPrefix.substr(slash + 1);
    std::vector<std::string> names;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        return names;
    }
    while (const struct dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && name.compare(0, namePrefix.size(), namePrefix) == 0) {
            names.push_back(name);
        }
    }
    closedir(listing);
    return names;
}

bool platformRemoveFile(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}

std::string platformPagesFolder()
{
    std::string base = userDataFolder();
    if (base.empty()) {
        return "";
    }
    return joinPath(joinPath(base, settingsFolderName), pagesFolderName);
}

std::vector<std::string> platformPathsEndingWith(const std::string& folder, const std::string& suffix,
                                                 std::string* failure)
{
    std::vector<std::string> paths;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        if (errno != ENOENT) {
            describeFailure(failure, "cannot list it", errno);
        }
        return paths;
    }
    while (const struct dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            paths.push_back(joinPath(folder, name));
        }
    }
    closedir(listing);
    return paths;
}

bool platformRegularFileSize(const std::string& path, uint64_t* size)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

// ---------------------------------------------------------------------------
// Requests to end the program
// ---------------------------------------------------------------------------

// SDL would turn SIGINT and SIGTERM into its quit event, which the game
// ignores as it ignores the window's close button; the game takes them
// itself and ends through its own way out, saving first. The handler only
// raises the flag: nothing else is safe inside a signal handler.
void platformWatchEndRequests()
{
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = noteEndRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : endSignals) {
        sigaction(signal, &action, nullptr);
    }
}

bool platformTakeEndRequest()
{
    if (endRequested == 0) {
        return false;
    }
    endRequested = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Video
// ---------------------------------------------------------------------------

void platformPrepareVideo()
{
    // sdl12-compat otherwise draws OpenGL into an off-screen framebuffer that
    // it scales to the window; glReadPixels of the back buffer then reads
    // black without an error, and the game reads the colour under the mouse
    // back every frame. A value the user set is kept.
    setenv("SDL12COMPAT_OPENGL_SCALING", "0", 0);
}

// ---------------------------------------------------------------------------
// Web addresses
// ---------------------------------------------------------------------------

// xdg-open runs in a grandchild that init adopts, so nothing is left to reap
// while the game goes on; the address is one argument, never seen by a shell.
void platformOpenAddress(const std::string& address)
{
    // Everything the children need is prepared here: after fork only
    // async-signal-safe calls are made.
    std::string program = "xdg-open";
    std::vector<char*> arguments = {&program[0], const_cast<char*>(address.c_str()), nullptr};

    pid_t child = fork();
    if (child < 0) {
        return;
    }
    if (child == 0) {
        if (fork() == 0) {
            int nullInput = open("/dev/null", O_RDONLY);
            if (nullInput >= 0) {
                dup2(nullInput, STDIN_FILENO);
            }
            closefrom(STDERR_FILENO + 1);
            execvp(arguments[0], arguments.data());
            _exit(127);
        }
        _exit(0);
    }
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}
