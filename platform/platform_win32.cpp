// Windows platform layer: the settings file lives in the all-users
// application-data folder, the archives beside the program, web addresses go
// to the browser named in the registry, and helper programs run as child
// processes whose output the game reads without waiting.
//
// When the application-data folder cannot be found, platformSettingsPath
// returns "": the game then starts with default settings and cannot save.
#include "platform/platform.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>
#include <shlobj.h>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

static const char settingsFileName[] = "pigmora-tintaria-cfg";
// The family's own pages, in the all-users application-data folder beside the settings file.
static const char pagesFolderName[] = "tintaria\\pages";
static const char interfaceArchiveName[] = "interface.pak";
static const DWORD registryValueCapacity = 256;
// Attempts at a fresh temporary name before giving up on a replacement.
static const unsigned temporaryNameAttempts = 100;
// How long a console's close, log-off or shut-down is held off while the game
// saves and ends; Windows itself ends the process after about five seconds.
static const DWORD endRequestGraceMs = 5000;

// Raised by the console control handler, taken by the main loop.
static volatile LONG endRequested = 0;

// The folder beside the executable that holds the tools in a build tree.
static const char toolsFolderName[] = "tools";
// What one poll reads from a pipe at most: a child that writes without pause cannot hold up a frame.
static const size_t mostBytesPerPoll = 64 * 1024;
// What the last reading after a child ended takes at most: more than a pipe holds.
static const size_t mostBytesAfterEnd = 1024 * 1024;
// The exit code a stopped child is given.
static const UINT stoppedExitCode = 1;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static bool isRegularFile(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

static std::string executableFolder()
{
    std::vector<char> buffer(MAX_PATH * 4);
    DWORD length = GetModuleFileNameA(NULL, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) {
        return "";
    }
    std::string path(buffer.data(), length);
    size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? "" : path.substr(0, separator);
}

// Creates a temporary file next to path that no other file or process uses.
static HANDLE createTemporaryFile(const std::string& path, std::string& temporaryPath)
{
    std::string stem = path + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-";
    for (unsigned attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
        temporaryPath = stem + std::to_string(attempt);
        HANDLE file = CreateFileA(temporaryPath.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// A failed step and the system's words for the last error; always false.
static bool describeFailure(std::string* failure, const char* step)
{
    DWORD error = GetLastError();
    if (failure == nullptr) {
        return false;
    }
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text,
                                  sizeof text, NULL);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
        reason.pop_back();
    }
    *failure = std::string(step) + ": " + (reason.empty() ? "error " + std::to_string(error) : reason);
    return false;
}

// Runs on a thread of its own. After a console's close, log-off or shut-down
// Windows ends the process as soon as the handler returns, so the handler
// holds on while the main loop saves and ends the game; the end of WinMain
// ends this wait with the process.
static BOOL WINAPI noteEndRequest(DWORD event)
{
    InterlockedExchange(&endRequested, 1);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        Sleep(endRequestGraceMs);
    }
    return TRUE;
}

// Writes all bytes; WriteFile takes at most a DWORD's worth at a time.
static bool writeAll(HANDLE file, const void* bytes, size_t size)
{
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, next, chunk, &written, NULL) || written == 0) {
            return false;
        }
        next += written;
        size -= written;
    }
    return true;
}

// The bytes in a new temporary file beside path, on the disk and closed; its
// path in temporaryPath. False, with nothing left behind, when a step fails.
static bool writeTemporaryCopy(const std::string& path, const void* bytes, size_t size, const char* createFailure,
                               std::string* temporaryPath, std::string* failure)
{
    HANDLE file = createTemporaryFile(path, *temporaryPath);
    if (file == INVALID_HANDLE_VALUE) {
        return describeFailure(failure, createFailure);
    }
    if (!writeAll(file, bytes, size) || !FlushFileBuffers(file)) {
        describeFailure(failure, "cannot write it");
        CloseHandle(file);
        DeleteFileA(temporaryPath->c_str());
        return false;
    }
    if (!CloseHandle(file)) {
        describeFailure(failure, "cannot bring it to the disk");
        DeleteFileA(temporaryPath->c_str());
        return false;
    }
    return true;
}

static HANDLE pipeHandle(intptr_t pipe)
{
    return reinterpret_cast<HANDLE>(pipe);
}

// Closes a child's pipe once; -1 marks it closed.
static void closePipe(intptr_t* pipe)
{
    if (*pipe != -1) {
        CloseHandle(pipeHandle(*pipe));
        *pipe = -1;
    }
}

// Reads up to budget bytes that wait in a pipe without waiting for more, keeping the first `most` bytes in kept
// (counting from its current size) and dropping the rest (cut is then set). A pipe whose writer is gone, or that
// cannot be read, is closed: nothing more comes.
static void readPipe(intptr_t* pipe, std::string* kept, size_t most, bool* cut, size_t budget)
{
    char buffer[4096];
    while (*pipe != -1 && budget > 0) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(pipeHandle(*pipe), NULL, 0, NULL, &waiting, NULL)) {
            closePipe(pipe);
            return;
        }
        if (waiting == 0) {
            return;
        }
        DWORD wanted = static_cast<DWORD>(sizeof buffer < budget ? sizeof buffer : budget);
        if (waiting < wanted) {
            wanted = waiting;
        }
        DWORD got = 0;
        if (!ReadFile(pipeHandle(*pipe), buffer, wanted, &got, NULL) || got == 0) {
            closePipe(pipe);
            return;
        }
        budget -= got;
        size_t room = kept->size() < most ? most - kept->size() : 0;
        size_t taken = got < room ? got : room;
        kept->append(buffer, taken);
        if (taken < got && cut != nullptr) {
            *cut = true;
        }
    }
}

static void readChildPipes(ChildProcess* child, size_t budget)
{
    readPipe(&child->outputPipe, &child->output, CHILD_MOST_OUTPUT_BYTES, &child->outputCut, budget);
    readPipe(&child->errorPipe, &child->errors, CHILD_MOST_ERROR_BYTES, nullptr, budget);
}

// Notes how an ended child ended, reads what it left in its pipes and closes them and its handle.
static void noteChildEnd(ChildProcess* child, bool stopped)
{
    HANDLE process = pipeHandle(child->process);
    DWORD code = 0;
    bool known = GetExitCodeProcess(process, &code) != 0;
    CloseHandle(process);
    child->process = 0;
    child->ended = true;
    child->exitStatus = known && !stopped ? static_cast<int>(code) : -1;
    child->endSignal = stopped ? 9 : 0;  // as Linux reports a killed child: SIGKILL
    readChildPipes(child, mostBytesAfterEnd);
    closePipe(&child->outputPipe);
    closePipe(&child->errorPipe);
}

// One word of a command line as the C runtime's parser reads it back: quoted when it holds a blank or a quote,
// a quote escaped by a backslash, and backslashes doubled only where a quote follows them.
static std::string quotedWord(const std::string& word)
{
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) {
        return word;
    }
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

// A pipe whose write end the child inherits and whose read end stays the game's own.
static bool makeChildPipe(HANDLE* readEnd, HANDLE* writeEnd)
{
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
    if (!CreatePipe(readEnd, writeEnd, &inherited, 0)) {
        return false;
    }
    if (!SetHandleInformation(*readEnd, HANDLE_FLAG_INHERIT, 0)) {
        CloseHandle(*readEnd);
        CloseHandle(*writeEnd);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Files and folders
// ---------------------------------------------------------------------------

std::string platformSettingsPath()
{
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(NULL, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, NULL, 0 /* SHGFP_TYPE_CURRENT */,
                                folder))) {
        return "";
    }
    return std::string(folder) + "\\" + settingsFileName;
}

// The archives normally lie beside the program in the working directory; a
// program started from elsewhere looks in its own folder.
std::string platformDataDirectory()
{
    if (isRegularFile(interfaceArchiveName)) {
        return ".";
    }
    std::string folder = executableFolder();
    if (!folder.empty() && isRegularFile(folder + "\\" + interfaceArchiveName)) {
        return folder;
    }
    return "";
}

void platformEnterDataDirectory()
{
    std::string folder = platformDataDirectory();
    if (!folder.empty() && folder != ".") {
        SetCurrentDirectoryA(folder.c_str());
    }
}

// The new contents go to a temporary file in the same folder, reach the
// disk, and only then take the old file's name.
bool platformReplaceFile(const std::string& path, const void* bytes, size_t size, std::string* failure)
{
    std::string temporaryPath;
    if (!writeTemporaryCopy(path, bytes, size, "cannot create a new file beside it", &temporaryPath, failure))
        return false;
    if (!MoveFileExA(temporaryPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        describeFailure(failure, "cannot put it in the old one's place");
        DeleteFileA(temporaryPath.c_str());
        return false;
    }
    return true;
}

// CopyFileA refuses an existing copyPath, so nothing is ever overwritten; the
// copy is then flushed so that it is on the disk before the file is replaced.
bool platformCopyToNewFile(const std::string& path, const std::string& copyPath, std::string* failure)
{
    if (!CopyFileA(path.c_str(), copyPath.c_str(), TRUE)) {
        return describeFailure(failure, "cannot copy it");
    }
    HANDLE copy = CreateFileA(copyPath.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    bool flushed = copy != INVALID_HANDLE_VALUE && FlushFileBuffers(copy);
    if (!flushed) {
        describeFailure(failure, "cannot bring the copy to the disk");
    }
    if (copy != INVALID_HANDLE_VALUE) {
        CloseHandle(copy);
    }
    if (!flushed) {
        DeleteFileA(copyPath.c_str());
    }
    return flushed;
}

std::vector<std::string> platformFileNamesStartingWith(const std::string& pathPrefix)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((pathPrefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.push_back(found.cFileName);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

bool platformRemoveFile(const std::string& path)
{
    return DeleteFileA(path.c_str()) != 0;
}

std::string platformAbsolutePath(const std::string& path)
{
    if (path.empty()) {
        return path;
    }
    std::vector<char> buffer(MAX_PATH * 4);
    DWORD length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), NULL);
    if (length == 0 || length >= buffer.size()) {
        return path;
    }
    return std::string(buffer.data(), length);
}

std::string platformPagesFolder()
{
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(NULL, CSIDL_COMMON_APPDATA, NULL, 0 /* SHGFP_TYPE_CURRENT */, folder))) {
        return "";
    }
    return std::string(folder) + "\\" + pagesFolderName;
}

std::string platformPicturesFolder()
{
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(NULL, CSIDL_MYPICTURES, NULL, 0 /* SHGFP_TYPE_CURRENT */, folder))) {
        return "";
    }
    return folder;
}

bool platformMakeFolders(const std::string& path, std::string* failure)
{
    for (size_t i = path.find_first_of("\\/", 3); i != std::string::npos; i = path.find_first_of("\\/", i + 1)) {
        CreateDirectoryA(path.substr(0, i).c_str(), NULL);
    }
    if (CreateDirectoryA(path.c_str(), NULL) || GetLastError() == ERROR_ALREADY_EXISTS) {
        DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return true;
        }
    }
    return describeFailure(failure, "cannot create the folder");
}

// MoveFileExA without MOVEFILE_REPLACE_EXISTING refuses a name that is taken.
bool platformWriteNewFile(const std::string& path, const void* bytes, size_t size, bool* nameTaken,
                          std::string* failure)
{
    *nameTaken = false;
    std::string temporaryPath;
    if (!writeTemporaryCopy(path, bytes, size, "cannot create a new file", &temporaryPath, failure)) return false;
    if (!MoveFileExA(temporaryPath.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        *nameTaken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
        describeFailure(failure, "cannot give it its name");
        DeleteFileA(temporaryPath.c_str());
        return false;
    }
    return true;
}

// FindFirstFileA also matches short (8.3) names, so "*.pak" can find "a.pakx": the suffix is checked again.
std::vector<std::string> platformPathsEndingWith(const std::string& folder, const std::string& suffix,
                                                 std::string* failure)
{
    std::vector<std::string> paths;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*" + suffix).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            describeFailure(failure, "cannot list it");
        }
        return paths;
    }
    do {
        std::string name = found.cFileName;
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            paths.push_back(folder + "\\" + name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return paths;
}

bool platformRegularFileSize(const std::string& path, uint64_t* size)
{
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return false;
    }
    *size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

// ---------------------------------------------------------------------------
// Child processes
// ---------------------------------------------------------------------------

std::string platformCompanionProgram(const char* name)
{
    std::string folder = executableFolder();
    if (!folder.empty()) {
        std::string file = std::string(name) + ".exe";
        std::string beside = folder + "\\" + file;
        if (isRegularFile(beside)) {
            return beside;
        }
        std::string inTools = folder + "\\" + toolsFolderName + "\\" + file;
        if (isRegularFile(inTools)) {
            return inTools;
        }
    }
    return name;
}

// CreateProcess with the command line built from the words; the system looks
// a bare name up in PATH. The child inherits the three handles it is given and
// no other (a handle list, not whatever the game happens to hold inheritable),
// and it opens no console window of its own.
bool platformStartChild(const std::vector<std::string>& command, ChildProcess* child, std::string* failure)
{
    if (command.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return describeFailure(failure, "nothing to start");
    }
    std::string line;
    for (const std::string& word : command) {
        line += (line.empty() ? "" : " ") + quotedWord(word);
    }
    std::vector<char> commandLine(line.begin(), line.end());
    commandLine.push_back('\0');

    HANDLE outputRead, outputWrite, errorRead, errorWrite;
    if (!makeChildPipe(&outputRead, &outputWrite)) {
        return describeFailure(failure, "cannot make a pipe");
    }
    if (!makeChildPipe(&errorRead, &errorWrite)) {
        describeFailure(failure, "cannot make a pipe");
        CloseHandle(outputRead);
        CloseHandle(outputWrite);
        return false;
    }
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
    HANDLE nothing = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, NULL);

    HANDLE given[3] = {nothing, outputWrite, errorWrite};
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(NULL, 1, 0, &listSize);
    std::vector<char> listBytes(listSize);
    LPPROC_THREAD_ATTRIBUTE_LIST list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
    BOOL listed = nothing != INVALID_HANDLE_VALUE && listSize > 0 &&
                  InitializeProcThreadAttributeList(list, 1, 0, &listSize);
    BOOL started = FALSE;
    if (listed && UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, given, sizeof given, NULL,
                                            NULL)) {
        STARTUPINFOEXA startupInfo;
        ZeroMemory(&startupInfo, sizeof startupInfo);
        startupInfo.StartupInfo.cb = sizeof startupInfo;
        startupInfo.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startupInfo.StartupInfo.hStdInput = nothing;
        startupInfo.StartupInfo.hStdOutput = outputWrite;
        startupInfo.StartupInfo.hStdError = errorWrite;
        startupInfo.lpAttributeList = list;
        PROCESS_INFORMATION processInfo;
        ZeroMemory(&processInfo, sizeof processInfo);
        started = CreateProcessA(NULL, commandLine.data(), NULL, NULL, TRUE,
                                 CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, NULL, NULL,
                                 &startupInfo.StartupInfo, &processInfo);
        if (started) {
            CloseHandle(processInfo.hThread);
            child->process = reinterpret_cast<intptr_t>(processInfo.hProcess);
        }
    }
    if (!started) {
        describeFailure(failure, "cannot start it");
    }
    if (listed) {
        DeleteProcThreadAttributeList(list);
    }
    if (nothing != INVALID_HANDLE_VALUE) {
        CloseHandle(nothing);
    }
    CloseHandle(outputWrite);
    CloseHandle(errorWrite);
    if (!started) {
        CloseHandle(outputRead);
        CloseHandle(errorRead);
        return false;
    }
    child->outputPipe = reinterpret_cast<intptr_t>(outputRead);
    child->errorPipe = reinterpret_cast<intptr_t>(errorRead);
    child->ended = false;
    child->exitStatus = -1;
    child->endSignal = 0;
    return true;
}

bool platformPollChild(ChildProcess* child)
{
    if (child->process == 0) {
        return false;
    }
    readChildPipes(child, mostBytesPerPoll);
    if (WaitForSingleObject(pipeHandle(child->process), 0) == WAIT_TIMEOUT) {
        return true;
    }
    noteChildEnd(child, false);
    return false;
}

void platformStopChild(ChildProcess* child)
{
    if (child->process != 0) {
        TerminateProcess(pipeHandle(child->process), stoppedExitCode);
        WaitForSingleObject(pipeHandle(child->process), INFINITE);
        noteChildEnd(child, true);
    }
    closePipe(&child->outputPipe);
    closePipe(&child->errorPipe);
}

// ---------------------------------------------------------------------------
// Requests to end the program
// ---------------------------------------------------------------------------

// Windows has no signals to end a program; what comes nearest are the console
// control events, which reach the game only when it has a console (started
// from one, or as a console program). A windowed game learns of a log-off or
// shut-down only through window messages, after which Windows ends it; there
// the saving as the player plays keeps all but the last second's work.
void platformLowerThreadPriority()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

void platformWatchEndRequests()
{
    SetConsoleCtrlHandler(noteEndRequest, TRUE);
}

bool platformTakeEndRequest()
{
    return InterlockedExchange(&endRequested, 0) != 0;
}

// ---------------------------------------------------------------------------
// Video
// ---------------------------------------------------------------------------

void platformPrepareVideo()
{
    // sdl12-compat otherwise draws OpenGL into an off-screen framebuffer that
    // it scales to the window; glReadPixels of the back buffer then reads
    // black without an error, and the game reads the colour under the mouse
    // back every frame. A value the user set is kept. _putenv_s changes both
    // the C runtime's copy and the process environment that SDL reads.
    if (getenv("SDL12COMPAT_OPENGL_SCALING") == nullptr) {
        _putenv_s("SDL12COMPAT_OPENGL_SCALING", "0");
    }
}

// WGL states nothing about the back buffer after a swap and copies no part of
// it: every frame the window shows is presented whole.
bool platformHasBufferAge() { return false; }

int platformBufferAge() { return 0; }

bool platformHasCopySubBuffer() { return false; }

void platformCopySubBuffer(int, int, int, int) {}

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------

// There is no Windows print path yet: the game says there is no printer, and the document is never made.
PrintOutcome platformPrintDocument(const char*, PrintDocumentMaker, void*, std::string* failure)
{
    *failure = "printing is not available on Windows";
    return PRINT_NO_PRINTER;
}

// ---------------------------------------------------------------------------
// Web addresses
// ---------------------------------------------------------------------------

// The default browser's command comes from the registry. A missing key or
// value starts nothing; the caller quits the program all the same.
void platformOpenAddress(const std::string& address)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return;
    }
    char value[registryValueCapacity] = {};
    DWORD size = registryValueCapacity;
    LONG status = RegQueryValueExA(key, NULL, NULL, NULL, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        return;
    }

    BrowserCommand command = browserCommandFromRegistryValue(value, registryValueCapacity, address);
    std::vector<char> commandLine(command.commandLine.begin(), command.commandLine.end());
    commandLine.push_back('\0');

    STARTUPINFOA startupInfo;
    ZeroMemory(&startupInfo, sizeof startupInfo);
    startupInfo.cb = sizeof startupInfo;
    PROCESS_INFORMATION processInfo;
    ZeroMemory(&processInfo, sizeof processInfo);
    if (CreateProcessA(command.path.c_str(), commandLine.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startupInfo,
                       &processInfo)) {
        CloseHandle(processInfo.hThread);
        CloseHandle(processInfo.hProcess);
    }
}
