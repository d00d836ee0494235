// The platform's child processes on Linux, as the page maker uses them: real
// programs (the shell, and one that is not there) started, read while they
// run, waited for without blocking, and stopped. Each case of the table is a
// shell script; the driver polls it as the game's loop does until it ends
// (or, for a stopped one, until its first line has come) and compares what
// came back.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

struct ChildCase {
    const char* name;
    std::vector<std::string> command;
    bool starts;                     // false: platformStartChild refuses it
    bool stopAfterFirstLine;         // platformStopChild once the first line has come
    std::vector<std::string> lines;  // standard output, line by line
    int exitStatus;
    int endSignal;
    const char* errorsStart;         // what standard error begins with ("" for nothing)
    size_t errorsSize;               // its size, when errorsStart is null
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

const int kLimitMs = 20000;

const ChildCase kCases[] = {
    {"PrintsLinesAndSucceeds",
     {"/bin/sh", "-c", "echo progress 10; sleep 0.2; echo progress 60; echo 'page 1000123 /a b/c.pak'"},
     true, false, {"progress 10", "progress 60", "page 1000123 /a b/c.pak"}, 0, 0, "", 0},
    {"FailsWithAMessage",
     {"/bin/sh", "-c", "echo progress 5; echo 'tintaria-page: x.png is no picture' >&2; exit 3"},
     true, false, {"progress 5"}, 3, 0, "tintaria-page: x.png is no picture\n", 0},
    {"IsKilledBySignal",
     {"/bin/sh", "-c", "ulimit -c 0; echo going; kill -SEGV $$; echo never"},
     true, false, {"going"}, -1, SIGSEGV, "", 0},
    {"IsStoppedWhileItRuns",
     {"/bin/sh", "-c", "echo started; exec sleep 60"},
     true, true, {"started"}, -1, SIGKILL, "", 0},
    {"FindsItsProgramInPath", {"sh", "-c", "echo found"}, true, false, {"found"}, 0, 0, "", 0},
    {"ReadsNothing",  // cat would wait for a terminal or the game's own input
     {"/bin/sh", "-c", "cat; echo after"}, true, false, {"after"}, 0, 0, "", 0},
    {"DoesNotIgnoreWhatTheGameIgnores",  // the game ignores SIGXFSZ (25, bit 24 of the mask); the test does too
     {"/bin/sh", "-c", "while read k v; do [ \"$k\" = SigIgn: ] && echo $(( 0x$v >> 24 & 1 )); done < /proc/$$/status; exit 0"},
     true, false, {"0"}, 0, 0, "", 0},
    {"InheritsOnlyThreeDescriptors",  // the test holds a descriptor open without close-on-exec (SetUp)
     {"/bin/sh", "-c", "ls /proc/self/fd"}, true, false, {"0", "1", "2", "3"}, 0, 0, "", 0},
    {"KeepsOnlyTheStartOfItsErrors",
     {"/bin/sh", "-c", "head -c 100000 /dev/zero | tr '\\000' e >&2; exit 1"}, true, false, {}, 1, 0, nullptr,
     CHILD_MOST_ERROR_BYTES},
    {"IsNotThere", {"/nonexistent/tintaria-page", "add"}, false, false, {}, -1, 0, "", 0},
    {"IsNotInPath", {"tintaria-no-such-program"}, false, false, {}, -1, 0, "", 0},
};

void PrintTo(const ChildCase& c, std::ostream* out) { *out << c.name; }

std::string caseName(const ::testing::TestParamInfo<ChildCase>& info) { return info.param.name; }

// Takes the whole lines out of what the child wrote.
void takeLines(ChildProcess* child, std::vector<std::string>* lines) {
    size_t end;
    while ((end = child->output.find('\n')) != std::string::npos) {
        lines->push_back(child->output.substr(0, end));
        child->output.erase(0, end + 1);
    }
}

class ChildProcessTest : public ::testing::TestWithParam<ChildCase> {
protected:
    int openDescriptor = -1;
    void (*previousXfsz)(int) = SIG_DFL;

    void SetUp() override {
        previousXfsz = signal(SIGXFSZ, SIG_IGN);
        openDescriptor = open("/dev/null", O_RDONLY);  // no O_CLOEXEC: a careless start would hand it on
        ASSERT_GE(openDescriptor, 0);
    }
    void TearDown() override {
        close(openDescriptor);
        signal(SIGXFSZ, previousXfsz);
    }
};

}  // namespace

TEST_P(ChildProcessTest, RunsReadsAndEndsWithoutWaiting) {
    const ChildCase& c = GetParam();
    ChildProcess child;
    std::string failure;
    bool started = platformStartChild(c.command, &child, &failure);
    ASSERT_EQ(c.starts, started) << failure;
    if (!c.starts) {
        EXPECT_NE(std::string::npos, failure.find("No such file or directory")) << failure;
        EXPECT_EQ(0, child.process);
        EXPECT_EQ(-1, child.outputPipe);
        EXPECT_FALSE(platformPollChild(&child)) << "a record that runs nothing has nothing to poll";
        platformStopChild(&child);  // and nothing to stop
        return;
    }
    pid_t id = (pid_t)child.process;
    ASSERT_GT(id, 0);
    ASSERT_GE(child.outputPipe, 0);
    EXPECT_EQ(id, getpgid(id)) << "a process group of its own";

    std::vector<std::string> lines;
    int waited = 0;
    bool runs = true;
    for (; runs && waited < kLimitMs; waited += 10) {
        runs = platformPollChild(&child);
        takeLines(&child, &lines);
        if (runs && c.stopAfterFirstLine && !lines.empty()) {
            platformStopChild(&child);
            runs = false;
        }
        if (runs) usleep(10 * 1000);
    }
    ASSERT_FALSE(runs) << "still running after " << kLimitMs << " ms";
    EXPECT_TRUE(child.ended);
    EXPECT_EQ(0, child.process);
    EXPECT_EQ(-1, child.outputPipe) << "its pipes are closed";
    EXPECT_EQ(-1, child.errorPipe);
    EXPECT_EQ(c.lines, lines);
    EXPECT_EQ("", child.output) << "every line ended with a newline";
    EXPECT_EQ(c.exitStatus, child.exitStatus);
    EXPECT_EQ(c.endSignal, child.endSignal);
    if (c.errorsStart)
        EXPECT_EQ(c.errorsStart, child.errors);
    else
        EXPECT_EQ(c.errorsSize, child.errors.size());
    errno = 0;
    EXPECT_EQ(-1, waitpid(id, nullptr, WNOHANG)) << "reaped: no zombie is left";
    EXPECT_EQ(ECHILD, errno);
    EXPECT_FALSE(platformPollChild(&child)) << "an ended child has nothing more to poll";
    platformStopChild(&child);  // nor to stop
    EXPECT_TRUE(child.ended);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildProcessTest, ::testing::ValuesIn(kCases), caseName);

// Output the caller does not take is kept up to its bound and the rest dropped: a child that writes without
// end neither blocks on a full pipe nor makes the game hold all it wrote.
TEST(ChildProcess, OutputBeyondItsBoundIsDroppedAndTheChildEnds) {
    ChildProcess child;
    std::string failure;
    ASSERT_TRUE(platformStartChild({"/bin/sh", "-c", "head -c 1000000 /dev/zero | tr '\\000' p"}, &child, &failure))
        << failure;
    int waited = 0;
    while (platformPollChild(&child) && waited < kLimitMs) {
        usleep(10 * 1000);
        waited += 10;
    }
    EXPECT_TRUE(child.ended);
    EXPECT_EQ(0, child.exitStatus);
    EXPECT_EQ((size_t)CHILD_MOST_OUTPUT_BYTES, child.output.size());
    EXPECT_TRUE(child.outputCut);
}

// A child that started one of its own: stopping it stops both (its process group), so nothing of the page
// tool outlives the game.
TEST(ChildProcess, StoppingEndsWhatTheChildStartedToo) {
    ChildProcess child;
    std::string failure;
    ASSERT_TRUE(platformStartChild({"/bin/sh", "-c", "sleep 60 & echo $!; wait"}, &child, &failure)) << failure;
    std::vector<std::string> lines;
    for (int waited = 0; lines.empty() && waited < kLimitMs; waited += 10) {
        ASSERT_TRUE(platformPollChild(&child));
        takeLines(&child, &lines);
        usleep(10 * 1000);
    }
    ASSERT_EQ(1u, lines.size());
    pid_t grandchild = (pid_t)atoi(lines[0].c_str());
    ASSERT_GT(grandchild, 0);
    platformStopChild(&child);
    // The sleep is gone, or at most a zombie waiting for whoever adopted it.
    std::string state;
    for (int waited = 0; waited < kLimitMs; waited += 20) {
        FILE* stat = fopen(("/proc/" + std::to_string(grandchild) + "/stat").c_str(), "r");
        state.clear();
        if (stat) {
            int pid = 0;
            char name[64], letter = 0;
            if (fscanf(stat, "%d %63s %c", &pid, name, &letter) == 3) state = letter;
            fclose(stat);
        }
        if (state.empty() || state == "Z") break;
        usleep(20 * 1000);
    }
    EXPECT_TRUE(state.empty() || state == "Z") << "the child's own child still runs: state " << state;
}

// The companion program of a build: the game's build tree has its tools in "tools" beside the game, and a
// name found nowhere is left for PATH.
TEST(ChildProcess, CompanionProgramsComeFromBesideOrTheToolsFolderOrPath) {
    // This test program lies in the build tree's tests folder: "tools" is not beside it, so names fall back.
    EXPECT_EQ("tintaria-no-such-program", platformCompanionProgram("tintaria-no-such-program"));
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    std::string me = self;
    std::string name = me.substr(me.rfind('/') + 1);
    EXPECT_EQ(me, platformCompanionProgram(name.c_str())) << "a program beside the executable is taken first";
}

TEST(ChildProcess, AbsolutePathsKeepAndRelativeOnesJoinTheWorkingDirectory) {
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    EXPECT_EQ("/x/y.png", platformAbsolutePath("/x/y.png"));
    EXPECT_EQ(std::string(cwd) + "/y z.png", platformAbsolutePath("y z.png"));
    EXPECT_EQ(std::string(cwd) + "/a/y.png", platformAbsolutePath("./a/y.png"));
    EXPECT_EQ("", platformAbsolutePath(""));
}
