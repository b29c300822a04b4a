#pragma once
// Helpers shared by the tests: temporary folders, file contents, fixtures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// A fresh folder under the build's temp area, removed at the end of the test.
class TempDir {
public:
    TempDir() {
        auto base = std::filesystem::temp_directory_path();
        for (int i = 0;; ++i) {
            path_ = base / ("veltrane-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    static int& counter() { static int c = 0; return c; }
    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string HandFixture(const std::string& name) {
    return std::string(VELTRANE_TEST_FIXTURES) + "/" + name;
}

// Path of a real-world file; the test is skipped when the shared fixtures are
// not beside the checkout. VELTRANE_REAL_FIXTURES overrides the folder.
inline std::string RealFixtureDir() {
    if (const char* env = std::getenv("VELTRANE_REAL_FIXTURES")) return env;
    return VELTRANE_REAL_FIXTURES;
}

}  // namespace testsupport

#define REAL_FIXTURE_OR_SKIP(var, name)                                           \
    std::string var = testsupport::RealFixtureDir() + "/" + (name);               \
    if (!std::filesystem::exists(var)) GTEST_SKIP() << "real fixture missing: " << var
