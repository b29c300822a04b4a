// Times the reload of a list export (CQuickBooksLists::Load, as the window
// does when the export file changes) against `cat` of the same file, taken
// in turns so both see the same machine.
//   bench_lists_load <export.iif> <rounds>
// Prints: best Load seconds, best cat seconds, their ratio, names loaded.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>

#include "lists/quickbooks_lists.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A cat to /dev/null, timed from start to its end, as a shell would run it.
double TimeCat(const char* path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char cat[] = "cat";
    char* argv[] = {cat, const_cast<char*>(path), nullptr};
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, "cat", &actions, nullptr, argv, environ) != 0) {
        std::perror("cat");
        std::exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = Seconds(start);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cat %s failed\n", path);
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <export.iif> <rounds>\n", argv[0]);
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[2]));
    CQuickBooksLists lists;
    lists.SetFileName(argv[1]);
    double bestLoad = 1e9, bestCat = 1e9;
    for (int i = 0; i < rounds; ++i) {
        bestCat = std::min(bestCat, TimeCat(argv[1]));
        const Clock::time_point start = Clock::now();
        const bool loaded = lists.Load();
        bestLoad = std::min(bestLoad, Seconds(start));
        if (!loaded) {
            std::fprintf(stderr, "%s did not load\n", argv[1]);
            return 1;
        }
    }
    std::printf("%.6f %.6f %.3f %d\n", bestLoad, bestCat, bestLoad / bestCat,
                lists.GetAccountCount() + lists.GetVendorCount());
    return 0;
}
