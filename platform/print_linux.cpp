// Printing on Linux goes through CUPS (libcups), as every desktop program's
// does: the default destination is the one lpoptions, CUPS_SERVER and
// client.conf name for this user, on the server they name. The printer is
// asked for the paper it takes by default; the document is made for exactly
// that paper (so no filter has to scale it), and the job names the paper as
// its media, so a printer with several trays takes the right one. The PDF is
// streamed to the server as the job's one document: nothing is written to
// disk on the game's side.
//
// Every call may wait for the server (seconds when it is slow or away);
// platformPrintDocument runs off the main thread, and each connection has a
// time limit, so a server that never answers ends as a failure.
#include "platform/platform.h"

#include <cups/cups.h>

#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// The paper of a printer that names none, or one of no sensible size: the page is made for A4, and the job
// names no media, so the printer takes its own and its filters fit the page to it.
static const PrintPaper kA4Paper = {595.2756, 841.8898, ""};

// Sizes a printer may report that are taken as they are: a postcard to a poster, in hundredths of a millimetre.
static const int kSmallestPaperSide = 5000, kLargestPaperSide = 120000;

// How long the server may take to accept the connection, and to answer each request.
static const int kConnectMs = 10000;
static const double kAnswerSeconds = 20.0;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static double pointsOfHundredthsMm(int hundredths) { return hundredths / 2540.0 * 72.0; }

// The paper the destination takes by default: the user's own default media (lpoptions), else the printer's
// "media-default", sized by the standard media names; A4 when it names none, an unknown one, or one of no
// sensible size. (cupsGetDestMediaDefault is not used: it answers the locale's paper, Letter in the C
// locale, for a printer whose default is A4.)
static PrintPaper defaultPaper(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
    const char* media = cupsGetOption("media", dest->num_options, dest->options);
    if (!media) {
        ipp_attribute_t* fallback = cupsFindDestDefault(http, dest, info, "media");
        media = fallback ? ippGetString(fallback, 0, nullptr) : nullptr;
    }
    pwg_media_t* size = media && *media ? pwgMediaForPWG(media) : nullptr;
    if (!size && media && *media) size = pwgMediaForLegacy(media);
    if (!size) return kA4Paper;
    int shorter = size->width < size->length ? size->width : size->length;
    int longer = size->width < size->length ? size->length : size->width;
    if (shorter < kSmallestPaperSide || longer > kLargestPaperSide) return kA4Paper;
    PrintPaper paper;
    paper.widthPoints = pointsOfHundredthsMm(shorter);
    paper.heightPoints = pointsOfHundredthsMm(longer);
    paper.media = media;
    return paper;
}

static std::string lastCupsError(const char* step) {
    const char* words = cupsLastErrorString();
    return std::string(step) + ": " + (words && *words ? words : "no reason given");
}

// Sends the document to the destination over an open connection as one job; failure says why.
static PrintOutcome sendJob(http_t* http, cups_dest_t* dest, const char* title, PrintDocumentMaker makeDocument,
                            void* userData, std::string* failure) {
    cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
    if (!info) {
        *failure = lastCupsError("cannot ask the printer what it takes");
        return PRINT_FAILED;
    }
    PrintPaper paper = defaultPaper(http, dest, info);
    std::vector<uint8_t> document = makeDocument(paper, userData);
    PrintOutcome outcome = PRINT_FAILED;
    int jobId = 0;
    cups_option_t* options = nullptr;
    int optionCount = 0;
    if (!paper.media.empty()) optionCount = cupsAddOption("media", paper.media.c_str(), optionCount, &options);
    if (document.empty()) {
        *failure = "no document could be made";
    } else if (cupsCreateDestJob(http, dest, info, &jobId, title, optionCount, options) != IPP_STATUS_OK) {
        *failure = lastCupsError("the printer refused the job");
    } else if (cupsStartDestDocument(http, dest, info, jobId, title, CUPS_FORMAT_PDF, 0, nullptr, 1) !=
               HTTP_STATUS_CONTINUE) {
        *failure = lastCupsError("cannot start the document");
        cupsCancelDestJob(http, dest, jobId);
    } else if (cupsWriteRequestData(http, reinterpret_cast<const char*>(document.data()), document.size()) !=
               HTTP_STATUS_CONTINUE) {
        *failure = lastCupsError("cannot send the document");
        cupsFinishDestDocument(http, dest, info);
        cupsCancelDestJob(http, dest, jobId);
    } else if (cupsFinishDestDocument(http, dest, info) != IPP_STATUS_OK) {
        *failure = lastCupsError("the printer did not take the document");
        cupsCancelDestJob(http, dest, jobId);
    } else {
        outcome = PRINT_SENT;
    }
    cupsFreeOptions(optionCount, options);
    cupsFreeDestInfo(info);
    return outcome;
}

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------

PrintOutcome platformPrintDocument(const char* title, PrintDocumentMaker makeDocument, void* userData,
                                   std::string* failure) {
    // One connection to the user's print server (CUPS_SERVER, client.conf, else the local one) for every
    // request, with a time limit: with no server there is no printer.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr);
    if (!http) {
        *failure = "no print server at " + std::string(cupsServer());
        return PRINT_NO_PRINTER;
    }
    httpSetTimeout(http, kAnswerSeconds, nullptr, nullptr);
    PrintOutcome outcome = PRINT_NO_PRINTER;
    // The default destination alone: asking for every destination would also look for printers on the network.
    cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr);
    if (!dest) {
        *failure = lastCupsError("no default printer");
    } else {
        outcome = sendJob(http, dest, title, makeDocument, userData, failure);
        cupsFreeDests(1, dest);
    }
    httpClose(http);
    return outcome;
}
