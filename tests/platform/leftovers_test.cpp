// What killed runs leave: the next start removes it, and only it.
#include "platform/leftovers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform_test_util.h"
#include "test_support.h"

namespace {

using platformtest::FileNamesIn;
using platformtest::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

// A process id that no process has: above the kernel's largest.
std::string GonePid() { return "4194305"; }

// Takes the list by value so that a braced list can be passed and sorted in place. FileNamesIn
// returns its names sorted, so both sides of a comparison stand in the same order.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Leftovers, OnlyWhatGoneProcessesLeftIsRemoved) {
    TempDir temp, config;
    ScopedEnv tmpdir("TMPDIR", temp.path());
    const std::string live = std::to_string(::getpid());
    // Just the first folder has the exact program name, the id of a gone process and a
    // six-character ending; each of the other four breaks one of these.
    for (const std::string& name : {"veltrane-" + GonePid() + "-a1B2c3", "veltrane-" + live + "-a1B2c3",
                                    "veltrane-convert-" + GonePid() + "-zzzzzz", "veltrane-" + GonePid() + "-short",
                                    "other-" + GonePid() + "-a1B2c3"}) {
        std::filesystem::create_directory(temp.file(name));
        WriteFile(temp.file(name + "/ZEB1.TMP"), "x");
    }
    const std::string profile = config.file("veltrane.INI");
    WriteFile(profile, "[Pelorin]\r\n");
    for (const std::string& name :
         {".veltrane.INI." + GonePid() + ".Ab12Cd.tmp", ".veltrane.INI." + live + ".Ab12Cd.tmp",
          ".other.INI." + GonePid() + ".Ab12Cd.tmp", ".veltrane.INI." + GonePid() + ".tmp"})
        WriteFile(config.file(name), "partial");

    // Two removals: the folder veltrane-4194305-a1B2c3, though a file lies in it, and the partial
    // file .veltrane.INI.4194305.Ab12Cd.tmp beside the profile.
    EXPECT_EQ(RemoveLeftovers("veltrane", profile), 2);

    EXPECT_EQ(FileNamesIn(temp.path()),
              Sorted({"other-" + GonePid() + "-a1B2c3", "veltrane-" + GonePid() + "-short",
                      "veltrane-" + live + "-a1B2c3", "veltrane-convert-" + GonePid() + "-zzzzzz"}));
    EXPECT_EQ(FileNamesIn(config.path()),
              Sorted({".other.INI." + GonePid() + ".Ab12Cd.tmp", ".veltrane.INI." + GonePid() + ".tmp",
                      ".veltrane.INI." + live + ".Ab12Cd.tmp", "veltrane.INI"}));
    // The first call left this folder because "convert" stands where the process id would be.
    // Asked for by its own program name, it goes.
    EXPECT_EQ(RemoveLeftovers("veltrane-convert", ""), 1);
}

TEST(Leftovers, APrivateFolderCarriesTheProcessId) {
    TempDir temp;
    ScopedEnv tmpdir("TMPDIR", temp.path());
    const std::string folder = MakePrivateTempFolder("veltrane");
    ASSERT_FALSE(folder.empty());
    // rfind with start 0 can match only at the beginning, so this checks a prefix; what follows
    // the process id is left open.
    EXPECT_EQ(folder.rfind(temp.file("veltrane-" + std::to_string(::getpid()) + "-"), 0), 0u) << folder;
    EXPECT_EQ(platformtest::ModeOf(folder), 0700u);
    EXPECT_EQ(RemoveLeftovers("veltrane", ""), 0) << "a live process keeps its folder";
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace
