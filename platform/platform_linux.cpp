// Linux platform layer: the settings file lives in the per-user data folder
// (XDG base directories), the archives in the working directory or the
// installed or built data folder, web addresses go to xdg-open, and helper
// programs run as child processes whose output the game reads without waiting.
//
// When no settings folder can be found or created, platformSettingsPath
// returns "": the game then starts with default settings and cannot save.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <string>
#include <system_error>
#include <sys/resource.h>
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
// Set by the first request and never cleared: a second one does not wait for the save.
static volatile sig_atomic_t endRequestSeen = 0;

// The folder beside the executable that holds the tools in the build tree.
static const char toolsFolderName[] = "tools";
// What one poll reads from a pipe at most: a child that writes without pause cannot hold up a frame.
static const size_t mostBytesPerPoll = 64 * 1024;
// What the last reading after a child ended takes at most: more than a pipe holds.
static const size_t mostBytesAfterEnd = 1024 * 1024;

// The environment, handed on to child processes as it is.
extern char** environ;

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

// $HOME, else the user's home folder in the password database; empty when neither is an absolute path.
static std::string homeFolder()
{
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const struct passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    return isAbsolute(home) ? home : "";
}

// The value of XDG_PICTURES_DIR in the text of a "user-dirs.dirs" file: a line XDG_PICTURES_DIR="..." whose
// value is "$HOME/..." or an absolute path, with backslash escapes; empty when there is no such line.
static std::string picturesSetting(const std::string& text, const std::string& home)
{
    static const char key[] = "XDG_PICTURES_DIR=\"";
    std::string value;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        size_t at = text.find_first_not_of(" \t", start);
        if (at != std::string::npos && at < end && text.compare(at, sizeof key - 1, key) == 0) {
            std::string raw;
            bool closed = false;
            for (size_t i = at + sizeof key - 1; i < end; ++i) {
                if (text[i] == '\\' && i + 1 < end) {
                    raw += text[++i];
                } else if (text[i] == '"') {
                    closed = true;
                    break;
                } else {
                    raw += text[i];
                }
            }
            if (closed && raw.compare(0, 5, "$HOME") == 0 && (raw.size() == 5 || raw[5] == '/')) {
                value = home + raw.substr(5);
            } else if (closed && isAbsolute(raw.c_str())) {
                value = raw;
            }
        }
        start = end + 1;
    }
    return value;
}

// The per-user data folder: $XDG_DATA_HOME, else ~/.local/share. Relative
// values are ignored because the program changes its working directory.
static std::string userDataFolder()
{
    const char* dataHome = getenv("XDG_DATA_HOME");
    if (isAbsolute(dataHome)) {
        return dataHome;
    }
    std::string home = homeFolder();
    return home.empty() ? "" : joinPath(home, ".local/share");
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

// The first request ends the game its own way, saving first. A second one
// comes from someone who will not wait for that (Ctrl+C pressed again, a
// session manager that gave up): the signal's own default action ends the
// process at once, once this handler returns.
static void noteEndRequest(int signalNumber)
{
    if (endRequestSeen) {
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
        return;
    }
    endRequestSeen = 1;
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

// Closes a child's pipe once; -1 marks it closed.
static void closePipe(intptr_t* pipe)
{
    if (*pipe >= 0) {
        close(static_cast<int>(*pipe));
        *pipe = -1;
    }
}

// Reads up to budget bytes that wait in a non-blocking pipe, keeping the first `most` bytes in kept (counting
// from its current size) and dropping the rest (cut is then set). The end of the pipe, or an error reading it,
// closes it: nothing more comes.
static void readPipe(intptr_t* pipe, std::string* kept, size_t most, bool* cut, size_t budget)
{
    char buffer[4096];
    while (*pipe >= 0 && budget > 0) {
        ssize_t got = read(static_cast<int>(*pipe), buffer, sizeof buffer < budget ? sizeof buffer : budget);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (got <= 0) {
            closePipe(pipe);
            return;
        }
        budget -= static_cast<size_t>(got);
        size_t room = kept->size() < most ? most - kept->size() : 0;
        size_t taken = static_cast<size_t>(got) < room ? static_cast<size_t>(got) : room;
        kept->append(buffer, taken);
        if (taken < static_cast<size_t>(got) && cut != nullptr) {
            *cut = true;
        }
    }
}

static void readChildPipes(ChildProcess* child, size_t budget)
{
    readPipe(&child->outputPipe, &child->output, CHILD_MOST_OUTPUT_BYTES, &child->outputCut, budget);
    readPipe(&child->errorPipe, &child->errors, CHILD_MOST_ERROR_BYTES, nullptr, budget);
}

// Notes how a reaped child ended (status null: gone without telling, which counts as a failure), reads what it
// left in its pipes and closes them.
static void noteChildEnd(ChildProcess* child, const int* status)
{
    child->process = 0;
    child->ended = true;
    child->exitStatus = status != nullptr && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    child->endSignal = status != nullptr && WIFSIGNALED(*status) ? WTERMSIG(*status) : 0;
    readChildPipes(child, mostBytesAfterEnd);
    closePipe(&child->outputPipe);
    closePipe(&child->errorPipe);
}

static bool isExecutableFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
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

// Search order: the working directory, the installed data folder beside the
// executable, the build tree's data folder.
std::string platformDataDirectory()
{
    if (folderHoldsInterfaceArchive(".")) {
        return ".";
    }
    std::string installed = installedDataFolder();
    if (!installed.empty() && folderHoldsInterfaceArchive(installed)) {
        return installed;
    }
    std::string built = TINTARIA_BUILD_DATA_DIR;
    if (!built.empty() && isDirectory(built)) {
        return built;
    }
    return "";
}

// Archives are opened by bare name, so the program works from the folder
// that holds them; when none holds the archives the working directory stays.
void platformEnterDataDirectory()
{
    std::string folder = platformDataDirectory();
    if (!folder.empty() && folder != "." && chdir(folder.c_str()) != 0) {
        // The working directory stays, as when no folder holds the archives.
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

std::string platformAbsolutePath(const std::string& path)
{
    if (path.empty() || isAbsolute(path.c_str())) {
        return path;
    }
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() >= 1024 * 1024) {
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
    std::string relative = path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
    return joinPath(buffer.data(), relative);
}

std::string platformPagesFolder()
{
    std::string base = userDataFolder();
    if (base.empty()) {
        return "";
    }
    return joinPath(joinPath(base, settingsFolderName), pagesFolderName);
}

// xdg-user-dir answers the home folder itself for a folder that is not set up: that counts as none.
std::string platformPicturesFolder()
{
    std::string home = homeFolder();
    if (home.empty()) {
        return "";
    }
    const char* configHome = getenv("XDG_CONFIG_HOME");
    std::string config = isAbsolute(configHome) ? configHome : joinPath(home, ".config");
    std::string setting;
    int descriptor = open(joinPath(config, "user-dirs.dirs").c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        std::string text;
        char buffer[4096];
        ssize_t got;
        // A settings file of a few lines; anything past 64 KiB is not one.
        while (text.size() < 64 * 1024 && ((got = read(descriptor, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))) {
            if (got > 0) {
                text.append(buffer, static_cast<size_t>(got));
            }
        }
        close(descriptor);
        setting = picturesSetting(text, home);
    }
    while (setting.size() > 1 && setting.back() == '/') {
        setting.pop_back();
    }
    std::string plainHome = home;
    while (plainHome.size() > 1 && plainHome.back() == '/') {
        plainHome.pop_back();
    }
    if (setting.empty() || setting == plainHome) {
        return joinPath(home, "Pictures");
    }
    return setting;
}

bool platformMakeFolders(const std::string& path, std::string* failure)
{
    if (makeFolderTree(path, 0755)) {
        return true;
    }
    // A file where a folder must be: the name exists, but not as a folder.
    return describeFailure(failure, "cannot create the folder", errno == EEXIST ? ENOTDIR : errno);
}

// The new file takes its name with renameat2's no-replace flag; where the file system has no such rename, a
// hard link does the same (it fails on an existing name too).
bool platformWriteNewFile(const std::string& path, const void* bytes, size_t size, bool* nameTaken,
                          std::string* failure)
{
    *nameTaken = false;
    std::string folder = parentFolder(path);
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::string temporaryPath = joinPath(folder, "." + name + ".tmp-XXXXXX");
    std::vector<char> nameBuffer(temporaryPath.begin(), temporaryPath.end());
    nameBuffer.push_back('\0');
    int descriptor = mkostemp(nameBuffer.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return describeFailure(failure, "cannot create a new file", errno);
    }
    temporaryPath = nameBuffer.data();
    const char* failedStep = nullptr;
    int error = 0;
    // A picture is for showing: readable by others, as files the user saves are.
    if (fchmod(descriptor, 0644) != 0 || !writeAll(descriptor, bytes, size)) {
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
    if (failedStep == nullptr && renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        if (error == EINVAL || error == ENOSYS) {
            if (link(temporaryPath.c_str(), path.c_str()) == 0) {
                error = 0;
            } else {
                error = errno;
            }
        }
        if (error != 0) {
            failedStep = "cannot give it its name";
            *nameTaken = error == EEXIST;
        }
    }
    unlink(temporaryPath.c_str());   // after a rename no file has this name any more
    if (failedStep != nullptr) {
        return describeFailure(failure, failedStep, error);
    }
    syncFolder(folder);
    return true;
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
// Child processes
// ---------------------------------------------------------------------------

std::string platformCompanionProgram(const char* name)
{
    std::string folder = executableFolder();
    if (!folder.empty()) {
        std::string beside = joinPath(folder, name);
        if (isExecutableFile(beside)) {
            return beside;
        }
        std::string inTools = joinPath(joinPath(folder, toolsFolderName), name);
        if (isExecutableFile(inTools)) {
            return inTools;
        }
    }
    return name;
}

// posix_spawn rather than fork: the game has threads (sound, saving) and a
// large address space, and glibc's posix_spawn reports a program that cannot
// be run (ENOENT, EACCES) as its own failure instead of a child that exits.
// The child gets a process group of its own, so that a Ctrl+C in a terminal
// reaches the game alone (which then stops the child) and a stop reaches
// whatever the child started; its signals are as a new program's (the game
// ignores SIGXFSZ, which would otherwise be inherited), and it inherits none
// of the game's descriptors but the three it is given.
bool platformStartChild(const std::vector<std::string>& command, ChildProcess* child, std::string* failure)
{
    if (command.empty()) {
        return describeFailure(failure, "nothing to start", EINVAL);
    }
    int output[2], errors[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        return describeFailure(failure, "cannot make a pipe", errno);
    }
    if (pipe2(errors, O_CLOEXEC) != 0) {
        int error = errno;
        close(output[0]);
        close(output[1]);
        return describeFailure(failure, "cannot make a pipe", error);
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t noSignals, allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> arguments;
    for (const std::string& word : command) {
        arguments.push_back(const_cast<char*>(word.c_str()));
    }
    arguments.push_back(nullptr);
    pid_t id = 0;
    int error = posix_spawnp(&id, arguments[0], &actions, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    close(errors[1]);
    if (error != 0) {
        close(output[0]);
        close(errors[0]);
        return describeFailure(failure, "cannot start it", error);
    }
    fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);
    fcntl(errors[0], F_SETFL, fcntl(errors[0], F_GETFL) | O_NONBLOCK);
    child->process = id;
    child->outputPipe = output[0];
    child->errorPipe = errors[0];
    child->ended = false;
    child->exitStatus = -1;
    child->endSignal = 0;
    return true;
}

bool platformPollChild(ChildProcess* child)
{
    if (child->process <= 0) {
        return false;
    }
    readChildPipes(child, mostBytesPerPoll);
    int status = 0;
    pid_t reaped = waitpid(static_cast<pid_t>(child->process), &status, WNOHANG);
    if (reaped == 0 || (reaped < 0 && errno == EINTR)) {
        return true;
    }
    // Reaped, or (ECHILD) gone without a status to tell: either way it no longer runs.
    noteChildEnd(child, reaped > 0 ? &status : nullptr);
    return false;
}

void platformStopChild(ChildProcess* child)
{
    if (child->process > 0) {
        pid_t id = static_cast<pid_t>(child->process);
        kill(-id, SIGKILL);
        kill(id, SIGKILL);
        int status = 0;
        pid_t reaped;
        while ((reaped = waitpid(id, &status, 0)) < 0 && errno == EINTR) {
        }
        noteChildEnd(child, reaped == id ? &status : nullptr);
    }
    closePipe(&child->outputPipe);
    closePipe(&child->errorPipe);
}

// ---------------------------------------------------------------------------
// Requests to end the program
// ---------------------------------------------------------------------------

// SDL would turn SIGINT and SIGTERM into its quit event, which the game
// ignores as it ignores the window's close button; the game takes them
// itself and ends through its own way out, saving first. The handler only
// raises the flag: nothing else is safe inside a signal handler.
// On Linux a thread has a nice value of its own, addressed by its thread id.
void platformLowerThreadPriority()
{
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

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
