// The few things that differ between operating systems: where the settings
// file and the archives live, how a file is replaced safely, how a web
// address reaches the browser. Everything else is portable SDL and OpenGL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// How the browser is started for an address: the program to run and its command line.
struct BrowserCommand {
    std::string path;         // application to start
    std::string commandLine;  // quoted program name, a blank, then the address
};

// ---------------------------------------------------------------------------
// Program
// ---------------------------------------------------------------------------

// The whole program (start-up, main loop, shutdown), defined by the shell; returns the exit status.
int runGame();

// ---------------------------------------------------------------------------
// Files and folders
// ---------------------------------------------------------------------------

// Full path of the settings file, its folder created if missing; empty when no folder can be determined.
std::string platformSettingsPath();
// Changes into the folder that holds the archives (see the implementation for the search order).
void platformEnterDataDirectory();
// Replaces the file at path with the bytes, only once they are all on disk; on failure the old file stays and
// failure, when given, says what went wrong.
bool platformReplaceFile(const std::string& path, const void* bytes, size_t size, std::string* failure = nullptr);
// Copies the file at path byte for byte, on disk, to copyPath, which must not exist yet; on failure nothing is
// left at copyPath and failure says why.
bool platformCopyToNewFile(const std::string& path, const std::string& copyPath, std::string* failure);
// The names of the files in the folder of pathPrefix whose names begin with its last component, in no order.
std::vector<std::string> platformFileNamesStartingWith(const std::string& pathPrefix);
// Removes a file; false when it stays.
bool platformRemoveFile(const std::string& path);
// The folder of the family's own pages beside the settings (on Linux "<per-user data folder>/tintaria/pages"),
// not created; empty when there is no such data folder.
std::string platformPagesFolder();
// The full paths of the entries of a folder whose names end with the suffix, in no order. A folder that is
// there but cannot be listed gives none, and failure (when given) says why; a missing one gives none quietly.
std::vector<std::string> platformPathsEndingWith(const std::string& folder, const std::string& suffix,
                                                 std::string* failure);
// The size of the regular file at path, links followed; false for a missing file, a folder, a device or a pipe.
bool platformRegularFileSize(const std::string& path, uint64_t* size);

// ---------------------------------------------------------------------------
// Requests to end the program
// ---------------------------------------------------------------------------

// From now on the system's requests to end the program (SIGTERM, SIGINT and SIGHUP; on Windows a console's
// close, Ctrl+C, log-off and shut-down) only raise a flag, and SDL is kept from taking them; call before SDL starts.
void platformWatchEndRequests();
// Whether such a request arrived since the last call.
bool platformTakeEndRequest();

// ---------------------------------------------------------------------------
// Video
// ---------------------------------------------------------------------------

// Sets what the video layer must see before SDL starts (process environment).
void platformPrepareVideo();

// ---------------------------------------------------------------------------
// Web addresses
// ---------------------------------------------------------------------------

// Starts the default browser on the address; reports nothing.
void platformOpenAddress(const std::string& address);
// The browser command for a registry "http\shell\open\command" value held in a buffer of
// capacity bytes (read only inside it, terminated or not) and an address.
BrowserCommand browserCommandFromRegistryValue(const char* value, size_t capacity, const std::string& address);
