// The few things that differ between operating systems: where the settings
// file and the archives live, how a file is replaced safely, how a web
// address reaches the browser, how a helper program runs beside the game,
// how a document reaches the default printer.
// Everything else is portable SDL and OpenGL.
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

// What the game keeps of a child process's output: standard output waiting to be taken, the beginning of its
// standard error.
enum { CHILD_MOST_OUTPUT_BYTES = 64 * 1024, CHILD_MOST_ERROR_BYTES = 4096 };

// A program the game started and reads back while it runs (platformStartChild). A record that runs nothing
// has process 0 and both pipes -1, as a new one has.
struct ChildProcess {
    intptr_t process = 0;      // Linux: its process id; Windows: its process handle; 0 when none runs
    intptr_t outputPipe = -1;  // the read ends of its standard output and error; -1 once closed
    intptr_t errorPipe = -1;
    std::string output;        // standard output the caller has not taken yet, at most CHILD_MOST_OUTPUT_BYTES
    bool outputCut = false;    // output was dropped because the caller had not taken what came before
    std::string errors;        // the first CHILD_MOST_ERROR_BYTES of its standard error
    bool ended = false;        // it has ended and nothing of it is left in the system
    int exitStatus = -1;       // once ended: its exit status; -1 when a signal ended it
    int endSignal = 0;         // once ended by a signal (platformStopChild's among them): the signal
};

// The paper of a printer: its size in PostScript points (1/72 inch), portrait, and the name the print
// system knows it by (empty when it named none).
struct PrintPaper {
    double widthPoints = 0;
    double heightPoints = 0;
    std::string media;
};

// How sending a document to the default printer ended.
enum PrintOutcome {
    PRINT_SENT,        // the print system took the job
    PRINT_NO_PRINTER,  // there is no default printer (or no print system to ask)
    PRINT_FAILED       // there is one, but the job was refused or the print system could not be reached
};

// Makes the document to print, a PDF file's bytes, for the paper the printer takes (user data: the caller's).
typedef std::vector<uint8_t> (*PrintDocumentMaker)(const PrintPaper& paper, void* userData);

// ---------------------------------------------------------------------------
// Program
// ---------------------------------------------------------------------------

// The whole program (start-up, main loop, shutdown), defined by the shell, with the words given after the
// program's name on its command line; returns the exit status.
int runGame(const std::vector<std::string>& arguments);

// ---------------------------------------------------------------------------
// Files and folders
// ---------------------------------------------------------------------------

// Full path of the settings file, its folder created if missing; empty when no folder can be determined.
std::string platformSettingsPath();
// The folder that holds the archives (see the implementation for the search order): "." for the working
// directory; empty when none is found.
std::string platformDataDirectory();
// Changes into platformDataDirectory(); the working directory stays when there is none.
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
// The path made absolute against the working directory; unchanged when it is absolute already or the working
// directory cannot be read.
std::string platformAbsolutePath(const std::string& path);
// The folder of the family's own pages beside the settings (on Linux "<per-user data folder>/tintaria/pages"),
// not created; empty when there is no such data folder.
std::string platformPagesFolder();
// The full paths of the entries of a folder whose names end with the suffix, in no order. A folder that is
// there but cannot be listed gives none, and failure (when given) says why; a missing one gives none quietly.
std::vector<std::string> platformPathsEndingWith(const std::string& folder, const std::string& suffix,
                                                 std::string* failure);
// The size of the regular file at path, links followed; false for a missing file, a folder, a device or a pipe.
bool platformRegularFileSize(const std::string& path, uint64_t* size);

// The user's own pictures folder (on Linux XDG_PICTURES_DIR of "user-dirs.dirs" in $XDG_CONFIG_HOME, else
// ~/.config; "~/Pictures" when that is not set up or names the home folder itself), not created; empty when
// there is no home folder.
std::string platformPicturesFolder();
// Creates the folder and any missing folder above it; true when it is there. On failure, failure says why.
bool platformMakeFolders(const std::string& path, std::string* failure);
// Writes the bytes as a new file at path: into a hidden temporary file beside it, to the disk, then given the
// name only if no file has it (never overwriting). On failure nothing is left behind, failure says why, and
// nameTaken tells whether the only trouble was a file already called so.
bool platformWriteNewFile(const std::string& path, const void* bytes, size_t size, bool* nameTaken,
                          std::string* failure);

// ---------------------------------------------------------------------------
// Child processes
// ---------------------------------------------------------------------------

// The program of that name that comes with the game: beside the game's own executable (an installation), else
// in the "tools" folder beside it (the build tree), else the bare name, for the system to look up in PATH.
std::string platformCompanionProgram(const char* name);
// Starts command[0] (a path, or a name looked up in PATH) with the other words as its arguments, reading nothing
// (its standard input is empty) and writing its standard output and error into pipes that platformPollChild
// reads; child must run nothing. False, with why in failure and nothing started, when it cannot start (no such
// program among the reasons).
bool platformStartChild(const std::vector<std::string>& command, ChildProcess* child, std::string* failure);
// Takes what the child wrote since the last call, without waiting, and once it has ended reaps it and closes its
// pipes (what it wrote last is read first); true while it runs, false once it has ended (ended, exitStatus and
// endSignal say how) or when the record runs nothing.
bool platformPollChild(ChildProcess* child);
// Kills a child that still runs, waits until it is gone and closes its pipes; nothing for a record that runs
// nothing. Output and errors stay.
void platformStopChild(ChildProcess* child);

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

// Lets the calling thread run only when the others leave time (work in the background that must not slow the
// frames on a machine with one core); nothing happens where the system refuses.
void platformLowerThreadPriority();

// ---------------------------------------------------------------------------
// Requests to end the program
// ---------------------------------------------------------------------------

// From now on the system's requests to end the program (SIGTERM, SIGINT and SIGHUP; on Windows a console's
// close, Ctrl+C, log-off and shut-down) only raise a flag, and SDL is kept from taking them; call before SDL starts.
// On Linux a second such signal ends the process at once, by that signal, without waiting for the save.
void platformWatchEndRequests();
// Whether such a request arrived since the last call.
bool platformTakeEndRequest();

// ---------------------------------------------------------------------------
// Video
// ---------------------------------------------------------------------------

// Sets what the video layer must see before SDL starts (process environment).
void platformPrepareVideo();
// Whether the current context's window says how old its back buffer is after a swap.
bool platformHasBufferAge();
// Frames since the back buffer was last shown (1: the frame just shown); 0 when its content is undefined.
int platformBufferAge();
// Whether a rectangle of the back buffer can be shown without a swap, the back buffer left as it is.
bool platformHasCopySubBuffer();
// Shows that rectangle of the back buffer (x, y from the bottom left); nothing without the ability.
void platformCopySubBuffer(int x, int y, int width, int height);

// ---------------------------------------------------------------------------
// Printing (print_linux.cpp: CUPS; on Windows there is no printing yet: always PRINT_NO_PRINTER)
// ---------------------------------------------------------------------------

// Asks the print system for its default printer and the paper it takes, has makeDocument make the PDF for
// that paper and sends it as one job named title. Blocks while the print system answers (seconds, when a
// server is slow or away): call it off the main thread. failure says why when the outcome is not PRINT_SENT.
PrintOutcome platformPrintDocument(const char* title, PrintDocumentMaker makeDocument, void* userData,
                                   std::string* failure);

// ---------------------------------------------------------------------------
// Web addresses
// ---------------------------------------------------------------------------

// Starts the default browser on the address; reports nothing.
void platformOpenAddress(const std::string& address);
// The browser command for a registry "http\shell\open\command" value held in a buffer of
// capacity bytes (read only inside it, terminated or not) and an address.
BrowserCommand browserCommandFromRegistryValue(const char* value, size_t capacity, const std::string& address);
