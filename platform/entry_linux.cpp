// The program's entry point on Linux: everything happens in runGame, which
// takes the words after the program's name (pictures to make pages of).
#include "platform/platform.h"

#include <csignal>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Past a file-size limit a write should fail (the settings save then
    // keeps the previous file) rather than kill the game at its exit.
    signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    return runGame(arguments);
}
