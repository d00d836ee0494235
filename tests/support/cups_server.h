// A private CUPS server for a test: cupsd in the foreground with every file
// of its own (configuration, spool, cache, logs) in the test's folder,
// listening on a Unix socket there, and PDF printers of cups-pdf whose output
// goes to the same folder. The programs that follow CUPS_SERVER (the game,
// lpadmin) talk to it alone; the machine's own print system is not touched.
//
// cups-pdf reads its settings only from /etc/cups: each server writes its own
// "cups-pdf-<name>.conf" there (the printers' device address names it) and
// removes it when stopped. cups-pdf runs only under a cupsd that runs as root.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct CupsServer {
    pid_t pid = 0;
    std::string folder;      // everything of this server lies below it
    std::string socket;      // what CUPS_SERVER names
    std::string pdfFolder;   // where its PDF printers write what they print
    std::string pdfSettings; // cups-pdf's settings for its printers, in /etc/cups
    std::string name;        // the cups-pdf name of its printers' device
};

// What this machine lacks to run such a server (root, cupsd, lpadmin, cups-pdf, poppler's pdfinfo and
// pdftoppm), in words; empty when it lacks nothing.
std::string cupsServerMissing();
// Starts a server below folder (which cupsd's own user, lp, must be able to reach: its print filters keep their
// files there) and waits until it answers; false, with why in failure and nothing left
// running, when it does not.
bool startCupsServer(const std::string& folder, CupsServer* server, std::string* failure);
// Adds a cups-pdf printer of that name taking that paper by default (a standard media name: "iso_a4_210x297mm",
// "na_letter_8.5x11in") and makes it the default
// destination; false, with lpadmin's words in failure, when the server refuses.
bool addPdfPrinter(const CupsServer& server, const char* printer, const char* paper, std::string* failure);
// Makes a printer refuse new jobs (cupsreject); false when the server refuses.
bool rejectJobs(const CupsServer& server, const char* printer);
// Deletes a printer; false when the server refuses.
bool deletePrinter(const CupsServer& server, const char* printer);
// Stops the server, waits until it is gone, and removes its cups-pdf settings; nothing for one not started.
void stopCupsServer(CupsServer* server);
// The PDF files its printers have written so far, full paths in name order.
std::vector<std::string> printedPdfs(const CupsServer& server);
// Runs a program (looked up in PATH) with the arguments; its exit status (-1 when it could not run), its
// standard output and error in output when given.
int runProgram(const std::vector<std::string>& command, std::string* output = nullptr);
