// The program's entry point on Windows: everything happens in runGame, which
// takes the words after the program's name (pictures to make pages of) as the
// C runtime splits the command line; the instance handles, the raw command
// line and the show flag are not used.
#include "platform/platform.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < __argc; ++i) {
        arguments.push_back(__argv[i]);
    }
    return runGame(arguments);
}
