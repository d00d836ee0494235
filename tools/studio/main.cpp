// tintaria-studio OUTDIR [BUILDER...]: writes the game's archives into OUTDIR.
// tintaria-studio --import-texts FOLDER: adds dialog texts given as FOLDER/<code>.txt to the PO files.
#include "tools/studio/studio.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

static int usage() {
    fprintf(stderr,
            "usage: tintaria-studio OUTDIR [BUILDER...]\n"
            "       tintaria-studio --import-texts FOLDER\nbuilders:");
    for (const StudioBuilder& b : studioBuilders()) fprintf(stderr, " %s", b.name);
    fputc('\n', stderr);
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    if (strcmp(argv[1], "--import-texts") == 0) {
        if (argc != 3) return usage();
        importDialogTexts(argv[2]);
        return 0;
    }
    std::string outDir = argv[1];
    mkdir(outDir.c_str(), 0755);
    struct stat info;
    if (stat(outDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) studioFail("%s is not a folder", outDir.c_str());
    for (const StudioBuilder& b : studioBuilders()) {
        bool wanted = argc == 2;
        for (int i = 2; i < argc; ++i) wanted = wanted || strcmp(argv[i], b.name) == 0;
        if (wanted) b.build(outDir);
    }
    return 0;
}
