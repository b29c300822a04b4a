// What a killed run left in %TEMP% goes at the next start, also when the new
// process has the id the killed one had: Windows gives ids out again, and
// Wine gives the first process of a session the same id every time.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/leftovers.h"
#include "platform/platform_test_util.h"
#include "test_support.h"

namespace {

TEST(LeftoversOnWindows, AFolderWithOurOwnIdOrAGoneOneIsRemoved) {
    testsupport::TempDir temp;
    platformtest::ScopedEnv tmp("TMP", temp.path());
    platformtest::ScopedEnv tempVariable("TEMP", temp.path());
    const std::string own = std::to_string(GetCurrentProcessId());
    const std::string gone = "2147483644";   // no process has it
    for (const std::string& name : {"veltrane-" + own + "-a1B2c3", "veltrane-" + gone + "-d4E5f6",
                                    "veltrane-" + own + "-short", "other-" + own + "-a1B2c3"}) {
        std::filesystem::create_directory(temp.file(name));
        testsupport::WriteFile(temp.file(name + "/ZEB1.TMP"), "half a conversion");
    }
    EXPECT_EQ(RemoveLeftovers("veltrane", ""), 2);
    EXPECT_EQ(platformtest::FileNamesIn(temp.path()),
              (std::vector<std::string>{"other-" + own + "-a1B2c3", "veltrane-" + own + "-short"}));
}

}  // namespace
