/*
 * Starts, drives and tears down a private cupsd for tests through the CUPS command-line tools.
 * startCupsServer writes the daemon's two configuration files and a cups-pdf settings file under
 * /etc/cups. It then forks cupsd and polls lpstat over the socket until the daemon answers.
 * addPdfPrinter, rejectJobs and deletePrinter then talk to the same socket through runProgram, and
 * printedPdfs lists what the printers wrote. The CupsServer record is the shared state: its pid
 * and pdfSettings are what stopCupsServer undoes, so every started server needs that call, and
 * each failing start path already makes it.
 */
#include "support/cups_server.h"

#include "support/game_process.h"
#include "support/test_support.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

static const char kCupsPdfBackend[] = "/usr/lib/cups/backend/cups-pdf";
// The PPD handed to lpadmin for every printer; cupsServerMissing checks that it exists, together
// with the backend.
static const char kCupsPdfDriver[] = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
// cups-pdf reads its settings only from here, so each server's settings file goes into this system
// folder rather than into the test's folder.
static const char kCupsSettingsFolder[] = "/etc/cups";

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static bool writeText(const std::string& path, const std::string& text) {
    // Converts the text to bytes and returns writeFileBytes's result, which the callers below
    // chain with &&.
    return writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

static bool onPath(const char* program) {
    // The shell's command -v exits 0 only when the name resolves; its output is discarded, so only
    // the exit status counts.
    return runProgram({"sh", "-c", std::string("command -v ") + program + " >/dev/null"}) == 0;
}

static bool isFile(const char* path) {
    struct stat info;
    // A directory, a missing path or a failed stat all count as absent; only a regular file
    // passes.
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// ---------------------------------------------------------------------------
// Public operations
// ---------------------------------------------------------------------------

int runProgram(const std::vector<std::string>& command, std::string* output) {
    int pipeEnds[2];
    // One pipe carries both standard output and standard error, so output holds them interleaved
    // in the order they were written; a failed pipe or fork gives -1.
    if (pipe(pipeEnds) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return -1;
    }
    if (pid == 0) {
        // In the child, both output streams go to the pipe and standard input reads /dev/null, so
        // a program that prompts sees end of input instead of waiting.
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, 0);
        std::vector<char*> args;
        for (const std::string& word : command) args.push_back(const_cast<char*>(word.c_str()));
        args.push_back(nullptr);
        // execvp returns only on failure; the child then exits with 127, which the caller sees as
        // an ordinary nonzero status.
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent must close its write end, or read would never see end of file while this process
    // still holds the pipe open.
    close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    // Reads until end of file and retries reads interrupted by a signal; all output is drained
    // before the wait, so a child writing more than the pipe holds is not left blocked.
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) text.append(buffer, (size_t)got);
    close(pipeEnds[0]);
    int status = 0;
    // Retried only while a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (output) *output = text;
    // A program that ended by a signal gives -1, not its signal number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string cupsServerMissing() {
    std::string missing;
    // Each lack is appended after a comma, e.g. missing pdfinfo and pdftoppm gives "pdfinfo,
    // pdftoppm"; an empty result means nothing is missing.
    auto lacks = [&](const std::string& what) { missing += (missing.empty() ? "" : ", ") + what; };
    // Checks the effective user id.
    if (geteuid() != 0) lacks("root (cups-pdf prints only under a cupsd run as root)");
    for (const char* program : {"cupsd", "lpadmin", "lpstat", "cupsreject", "pdfinfo", "pdftoppm"})
        if (!onPath(program)) lacks(program);
    // Both the backend and the PPD must exist; either one missing reports the package once.
    if (!isFile(kCupsPdfBackend) || !isFile(kCupsPdfDriver)) lacks("cups-pdf (printer-driver-cups-pdf)");
    return missing;
}

// Resets *server first, so a reused record carries no stale pid or settings path into the
// stopCupsServer calls on the failure paths.
bool startCupsServer(const std::string& folder, CupsServer* server, std::string* failure) {
    *server = CupsServer();
    server->folder = folder;
    server->socket = folder + "/cups.sock";
    server->pdfFolder = folder + "/pdf";
    // The pid makes the name, and with it the settings file in /etc/cups, distinct between test
    // processes running at once.
    server->name = "tintaria-test-" + std::to_string(getpid());
    // mkdir results are ignored: folders left from an earlier run are accepted, and an unwritable
    // folder shows up when the settings files cannot be written.
    mkdir(folder.c_str(), 0755);
    for (const char* sub : {"/etc", "/spool", "/tmp", "/cache", "/state", "/log", "/pdf", "/cups-pdf-spool"})
        mkdir((folder + sub).c_str(), 0755);
    // cupsd.conf holds where the scheduler listens and who may use it; cups-files.conf holds every
    // path. cupsd gets them through -c and -s below.
    std::string conf = folder + "/etc/cupsd.conf", files = folder + "/etc/cups-files.conf";
    // The only Listen line is the socket path inside folder.
    bool written =
        writeText(conf, "Listen " + server->socket +
                            "\nLogLevel info\nBrowsing No\nWebInterface No\n"
                            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n") &&
        writeText(files, "ServerRoot " + folder + "/etc\nRequestRoot " + folder + "/spool\nTempDir " + folder +
                             "/tmp\nCacheDir " + folder + "/cache\nStateDir " + folder + "/state\nErrorLog " +
                             folder + "/log/error_log\nAccessLog " + folder + "/log/access_log\nPageLog " + folder +
                             "/log/page_log\nPrintcap " + folder + "/printcap\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nSystemGroup root\n");
    // cups-pdf writes as the job's user, into the test's folder whoever that is.
    server->pdfSettings = std::string(kCupsSettingsFolder) + "/cups-pdf-" + server->name + ".conf";
    // Grp root matches the SystemGroup written to cups-files.conf above.
    written = written && writeText(server->pdfSettings, "Out " + server->pdfFolder + "\nAnonDirName " +
                                                            server->pdfFolder + "\nSpool " + folder +
                                                            "/cups-pdf-spool\nLog " + folder + "/log\nGrp root\n");
    // Any failed write stops here; nothing has been forked yet, so stopCupsServer only removes the
    // file in /etc/cups.
    if (!written) {
        *failure = "cannot write the server's settings";
        stopCupsServer(server);
        return false;
    }
    // The filters run as cupsd's user (lp), not as root, and keep their files in the server's TempDir.
    chmod((folder + "/tmp").c_str(), 01777);
    // Made writable for every user, because cups-pdf writes as whichever user the job has.
    chmod(server->pdfFolder.c_str(), 0777);
    pid_t pid = fork();
    if (pid < 0) {
        *failure = "cannot fork";
        stopCupsServer(server);
        return false;
    }
    if (pid == 0) {
        // The child sends cupsd's own output to log/cupsd.out, which the failure message quotes if
        // the server never answers.
        int log = open((folder + "/log/cupsd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        // -f keeps cupsd in the foreground, so the forked pid is the daemon itself and
        // stopCupsServer can signal and reap it.
        execlp("cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), (char*)nullptr);
        _exit(127);
    }
    server->pid = pid;
    // Polls every 100 ms for up to 15 s, at most 150 rounds. lpstat -r prints "scheduler is
    // running" once cupsd accepts requests on the socket.
    for (int waited = 0; waited < 15000; waited += 100) {
        std::string said;
        runProgram({"lpstat", "-h", server->socket, "-r"}, &said);
        if (said.find("scheduler is running") != std::string::npos) return true;
        int status;
        // A cupsd that has already exited is reaped here and its pid cleared, so stopCupsServer
        // signals nothing and the wait ends at once.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            server->pid = 0;
            break;
        }
        waitMs(100);
    }
    // A timeout and an early exit both end here, with cupsd's own output as the reason.
    std::vector<uint8_t> said = readWholeFile(folder + "/log/cupsd.out");
    *failure = "cupsd did not answer: " + std::string(said.begin(), said.end());
    stopCupsServer(server);
    return false;
}

// The device URI cups-pdf:/<name> ties the printer to /etc/cups/cups-pdf-<name>.conf, the file
// startCupsServer wrote. -E enables the printer and makes it accept jobs.
bool addPdfPrinter(const CupsServer& server, const char* printer, const char* paper, std::string* failure) {
    std::string said;
    // A job that fails is dropped instead of stopping the printer for the jobs after it.
    if (runProgram({"lpadmin", "-h", server.socket, "-p", printer, "-E", "-v", "cups-pdf:/" + server.name, "-P",
                    kCupsPdfDriver, "-o", std::string("media=") + paper, "-o",
                    "printer-error-policy=abort-job"},
                   &said) != 0 ||
        runProgram({"lpadmin", "-h", server.socket, "-d", printer}, &said) != 0) {
        *failure = "lpadmin: " + said;
        // said holds the output of whichever lpadmin call failed; the second call, which makes the
        // printer the default, runs only when the first succeeds.
        return false;
    }
    return true;
}

bool rejectJobs(const CupsServer& server, const char* printer) {
    // The printer stays defined; only new jobs are refused.
    return runProgram({"cupsreject", "-h", server.socket, printer}) == 0;
}

bool deletePrinter(const CupsServer& server, const char* printer) {
    // -h names the test's socket, so the printer is removed from this server alone.
    return runProgram({"lpadmin", "-h", server.socket, "-x", printer}) == 0;
}

// A second call does nothing, because pid is 0 and pdfSettings is empty after the first.
void stopCupsServer(CupsServer* server) {
    if (server->pid > 0) {
        kill(server->pid, SIGTERM);
        int status;
        // After SIGTERM, polls every 50 ms for up to 10 s for cupsd to exit.
        for (int waited = 0; waited < 10000 && waitpid(server->pid, &status, WNOHANG) == 0; waited += 50) waitMs(50);
        // If cupsd is still running, SIGKILL and a blocking wait follow, so the process is reaped
        // before pid is cleared.
        if (waitpid(server->pid, &status, WNOHANG) == 0) {
            kill(server->pid, SIGKILL);
            waitpid(server->pid, &status, 0);
        }
        server->pid = 0;
    }
    // The settings file is removed even when cupsd never started, for example after a failed
    // write.
    if (!server->pdfSettings.empty()) unlink(server->pdfSettings.c_str());
    server->pdfSettings.clear();
}

std::vector<std::string> printedPdfs(const CupsServer& server) {
    std::vector<std::string> paths;
    // If the folder does not exist yet, the result is an empty list rather than an error.
    DIR* folder = opendir(server.pdfFolder.c_str());
    if (!folder) return paths;
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        // Only names longer than four characters that end in ".pdf" count, so a file named just
        // ".pdf" is skipped.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0) paths.push_back(server.pdfFolder + "/" + name);
    }
    closedir(folder);
    // readdir gives no fixed order; sorting makes the list stable between calls.
    std::sort(paths.begin(), paths.end());
    return paths;
}
