// Reading the profile: random INI files against a plain reading of the rules,
// whole lists against entry-by-entry reads, and what tells a changed file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "test_support.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// The rules, read the slow way: lines end at LF, CR LF or a lone CR; the
// first section of a name counts, and in it the first entry of a name; names
// compare trimmed and without regard to the case of A to Z; a value is
// trimmed, loses one pair of enclosing quotes and is cut at 4095 bytes.
std::optional<std::string> Lookup(const std::string& text, const std::string& section, const std::string& entry) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(line);
            line.clear();
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    if (!lines.empty() && lines[0].rfind("\xEF\xBB\xBF", 0) == 0) lines[0].erase(0, 3);
    std::vector<std::string> seen;
    bool inside = false;
    for (const std::string& raw : lines) {
        const std::string body = TrimBlanks(raw);
        if (!body.empty() && body[0] == '[') {
            const size_t close = body.rfind(']');
            if (close == std::string::npos || close == 0) continue;
            const std::string name = ComparisonForm(body.substr(1, close - 1));
            inside = false;
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
            seen.push_back(name);
            inside = name == ComparisonForm(section);
            continue;
        }
        if (!inside || body.empty() || body[0] == ';') continue;
        const size_t eq = body.find('=');
        if (eq == std::string::npos || ComparisonForm(body.substr(0, eq)) != ComparisonForm(entry)) continue;
        const CString value = TrimBlanks(body.substr(eq + 1));
        const bool quoted = value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'');
        return quoted ? value.substr(1, std::min<size_t>(value.size() - 2, 4095)) : value.substr(0, 4095);
    }
    return std::nullopt;
}

// Files as people, the Windows program and this one leave them: numbered
// entries in and out of order, names twice, other sections, comments, odd
// spacing, every kind of line end.
std::string RandomProfile(std::mt19937& rng) {
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const char* const ends[] = {"\r\n", "\r\n", "\n", "\r"};
    const char* const names[] = {"AutoPayee", "autopayee", "AUTOPAYEE", " AutoPayee", "AutoPayee ", "AutoPay", "QIFFile"};
    const char* const numbers[] = {"0", "1", "2", "3", "4", "5", "6", "7", "10", "01", "007", "x", ""};
    const char* const values[] = {"A|1", " b | 2 ", "\"C|3\"", "", "  ", "'d'", "plain", "e|f|g", "=x"};
    const char* const sections[] = {"[Pelorin]", "[pelorin ]", " [PELORIN]", "[Other]", "[Pelorin", "[]", "[Pel]orin]"};
    std::string text = below(4) == 0 ? "\xEF\xBB\xBF" : "";
    if (below(3) != 0) text += std::string("[Pelorin]") + ends[below(4)];
    const int count = below(40);
    for (int i = 0; i < count; ++i) {
        const int kind = below(20);
        if (kind == 0) text += sections[below(7)];
        else if (kind == 1) text += "; AutoPayee1=commented";
        else if (kind == 2) text += "";
        else if (kind == 3) text += "no equals here";
        else text += std::string(below(5) == 0 ? "\t" : "") + names[below(7)] + numbers[below(13)] +
                     (below(4) == 0 ? " = " : "=") + values[below(9)];
        text += ends[below(4)];
    }
    if (below(3) == 0 && !text.empty()) text.pop_back();   // a last line without its end, or half of CR LF
    return text;
}

class ProfileLookup : public ::testing::Test {
protected:
    void SetUp() override { SetProfilePath(path); }
    void TearDown() override { SetProfilePath(""); }
    // Each of 200 random files in turn, as the profile of a fresh start.
    template <class Check>
    void ForRandomProfiles(unsigned seed, Check check) {
        std::mt19937 rng(seed);
        for (int round = 0; round < 200 && !HasFailure(); ++round) {
            const std::string text = RandomProfile(rng);
            SCOPED_TRACE(::testing::PrintToString(text));
            WriteFile(path, text);
            SetProfilePath(path);   // nothing of the last file is kept
            check(text);
        }
    }
    std::vector<std::string> Queries() const {
        std::vector<std::string> out;
        for (const char* name : {"AutoPayee", "autopayee ", " AUTOPAYEE", "AutoPay", "QIFFile"})
            for (const char* number : {"0", "1", "2", "3", "5", "7", "10", "01", "007"}) out.push_back(std::string(name) + number);
        return out;
    }
    TempDir dir;
    std::string path = dir.file("veltrane.INI");
};

}  // namespace

TEST_F(ProfileLookup, RandomFilesReadAsThePlainRulesSay) {
    ForRandomProfiles(20251222, [&](const std::string& text) {
        for (const std::string& query : Queries()) {
            for (const char* section : {"Pelorin", "other"}) {
                const std::optional<std::string> expected = Lookup(text, section, query);
                EXPECT_EQ(GetProfileString(section, query, "<missing>"), expected.value_or("<missing>"))
                    << section << " / " << query;
            }
        }
    });
}

// A whole list in one pass gives what reading its entries one by one gives,
// and lookups after it still read as the rules say.
TEST_F(ProfileLookup, AListReadsAsItsEntriesOneByOne) {
    ForRandomProfiles(77, [&](const std::string& text) {
        for (const char* prefix : {"AutoPayee", " autopayee", "AutoPay", "QIFFile", "Auto"}) {
            std::vector<std::string> oneByOne;
            for (int i = 0;; ++i) {
                const std::optional<std::string> value = Lookup(text, "Pelorin", prefix + std::to_string(i));
                if (!value || value->empty()) break;
                oneByOne.push_back(*value);
            }
            std::vector<std::string> listed;
            CString reason;
            ReadProfile(
                [&](const CProfileEditor& profile) {
                    profile.ReadList("Pelorin", prefix, [&](int i, std::string_view value) {
                        EXPECT_EQ(i, static_cast<int>(listed.size()));
                        listed.emplace_back(value);
                    });
                },
                reason);
            EXPECT_EQ(listed, oneByOne) << prefix;
        }
        for (const std::string& query : Queries())
            EXPECT_EQ(GetProfileString("Pelorin", query, "<missing>"),
                      Lookup(text, "Pelorin", query).value_or("<missing>"))
                << query;
    });
}

// A list whose entries were set in the same edit is read with them.
TEST_F(ProfileLookup, AListReadInAnEditSeesWhatTheEditSet) {
    WriteFile(path, "[Pelorin]\r\nAutoPayee0=A|1\r\nAutoPayee1=B|2\r\n");
    CString reason;
    std::vector<std::string> listed;
    ASSERT_TRUE(EditProfile(
        [&](CProfileEditor& profile) {
            profile.Set("Pelorin", "AutoPayee1", "C|3");
            profile.Set("Pelorin", "AutoPayee2", "D|4");
            profile.ReadList("Pelorin", "AutoPayee", [&](int, std::string_view value) { listed.emplace_back(value); });
        },
        reason))
        << reason;
    EXPECT_EQ(listed, (std::vector<std::string>{"A|1", "C|3", "D|4"}));
}

// The file's times as the clock that stamps files counts them; waits until
// that clock has passed the file's last change, so that a read of it now is
// cached by its stamp (a file changed in the tick of a read never is).
void SettleOld(const std::string& path) {
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    timespec now{};
    do {
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec < st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec <= st.st_ctim.tv_nsec));
}

// The cached reading is kept only while the file is the same: a change that
// keeps the size and puts the old modification time back is still seen, and
// so is another file put in its place.
TEST_F(ProfileLookup, AChangeIsSeenThoughSizeAndTimeStayTheSame) {
    WriteFile(path, "[Pelorin]\r\nQIFFile0=a.qif\r\n");
    SettleOld(path);
    EXPECT_EQ(GetProfileString("Pelorin", "QIFFile0", ""), "a.qif");
    EXPECT_EQ(GetProfileString("Pelorin", "QIFFile0", ""), "a.qif");   // from the cache
    WriteFile(path, "[Pelorin]\r\nQIFFile0=b.qif\r\n");
    SettleOld(path);
    EXPECT_EQ(GetProfileString("Pelorin", "QIFFile0", ""), "b.qif");
    const std::string other = dir.file("other.INI");
    WriteFile(other, "[Pelorin]\r\nQIFFile0=c.qif\r\n");
    SettleOld(other);
    ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
    EXPECT_EQ(GetProfileString("Pelorin", "QIFFile0", ""), "c.qif");
}

// A file too large for a profile is taken as unreadable: never written.
TEST_F(ProfileLookup, AFileOfFourGigabytesOrMoreIsLeftAlone) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const bool sized = ::ftruncate(fd, 0x100000000LL) == 0;   // sparse: takes no room on the disk
    ::close(fd);
    if (!sized) GTEST_SKIP() << "no sparse file of 4 GiB here";
    CString reason;
    EXPECT_TRUE(ProfileUnreadable(reason));
    EXPECT_EQ(reason, "File too large");
    EXPECT_FALSE(WriteProfileString("Pelorin", "FirstUse", "False"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0x100000000LL);
}
