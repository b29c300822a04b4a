// The written prints of a run, kept until they are recorded: read back by
// key whether they stayed in memory or went to the file in sorted runs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/print_spill.h"
#include "test_support.h"

namespace {

struct Entry {
    long long key;
    std::string texts[5];
    bool operator==(const Entry&) const = default;
};

// Read back on the caller's thread, or merged on another thread ahead of it.
std::vector<Entry> ReadBack(CPrintSpill& spill, bool ahead = false) {
    std::vector<Entry> out;
    CString problem;
    const CPrintSpill::Each each = [&](long long key, const CPrintView& p) {
        out.push_back(Entry{key, {std::string(p.account), std::string(p.date), std::string(p.amount),
                                  std::string(p.payee), std::string(p.number)}});
        return true;
    };
    EXPECT_TRUE(ahead ? spill.ForEachByKeyReadingAhead(each, problem) : spill.ForEachByKey(each, problem)) << problem;
    return out;
}

// Random entries, the expected order by a stable sort, against every chunk
// size from "all in memory" to "one entry per run".
TEST(PrintSpill, ReadsBackEveryPrintByKeyInTheOrderAdded) {
    struct Case {
        size_t entries;
        long long keyRange;   // small ranges make many equal keys
        size_t chunkBytes;
        bool usesFile;
    };
    const Case cases[] = {
        {0, 10, 1 << 20, false},       {1, 10, 1 << 20, false},   {500, 7, 1 << 20, false},
        {500, 7, 256, true},           {500, 1000000, 64, true},  {3000, 50, 4096, true},
        {2000, 1LL << 62, 100000, true},
    };
    std::mt19937_64 random(11);
    for (const Case& t : cases) for (bool ahead : {false, true}) {
        testsupport::TempDir dir;
        CPrintSpill spill(t.chunkBytes);
        spill.SetFolder(dir.path());
        std::vector<Entry> model;
        CString problem;
        for (size_t i = 0; i < t.entries; ++i) {
            Entry e;
            e.key = static_cast<long long>(random() % static_cast<uint64_t>(t.keyRange)) - t.keyRange / 2;
            for (std::string& text : e.texts) {
                text.assign(random() % 12, 'a');
                for (char& c : text) c = static_cast<char>(random() % 256);
            }
            // An odd one much longer than a read block of the merge.
            if (i % 997 == 5) e.texts[3].assign(200000, '\t');
            model.push_back(e);
            ASSERT_TRUE(spill.Add(e.key, CPrintView{e.texts[0], e.texts[1], e.texts[2], e.texts[3], e.texts[4]}, problem))
                << problem;
        }
        EXPECT_EQ(spill.Size(), t.entries);
        EXPECT_EQ(spill.UsesFile(), t.usesFile) << t.entries << " entries, chunk " << t.chunkBytes;
        std::stable_sort(model.begin(), model.end(), [](const Entry& x, const Entry& y) { return x.key < y.key; });
        EXPECT_TRUE(ReadBack(spill, ahead) == model) << t.entries << " entries, chunk " << t.chunkBytes << ", ahead " << ahead;
        // Nothing with a name is left in the folder, even while it is in use.
        EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(dir.path())));
    }
}

// Keys the spill works out itself, as its chunks are sorted on their own
// thread, read back as the same keys given with each print.
long long KeyOfTexts(const CPrintView& p) {
    return static_cast<long long>(p.payee.size() % 7) - 3 + (p.account.empty() ? 0 : p.account[0] % 5);
}

TEST(PrintSpill, KeysWorkedOutByTheSpillReadBackAsKeysGivenWithThePrints) {
    for (size_t chunk : {size_t{1} << 20, size_t{4096}, size_t{64}}) {
        testsupport::TempDir dir;
        CPrintSpill given(chunk), worked(chunk);
        given.SetFolder(dir.path());
        worked.SetFolder(dir.path());
        worked.SetKeyOf(&KeyOfTexts);
        std::mt19937_64 random(5);
        CString problem;
        std::vector<std::string> texts(5);
        for (int i = 0; i < 2000; ++i) {
            for (std::string& text : texts) {
                text.assign(random() % 9, 'a');
                for (char& c : text) c = static_cast<char>('A' + random() % 26);
            }
            const CPrintView print{texts[0], texts[1], texts[2], texts[3], texts[4]};
            ASSERT_TRUE(given.Add(KeyOfTexts(print), print, problem)) << problem;
            ASSERT_TRUE(worked.Add(print, problem)) << problem;
        }
        EXPECT_EQ(worked.UsesFile(), chunk < (size_t{1} << 20));
        const std::vector<Entry> expected = ReadBack(given);
        EXPECT_EQ(expected.size(), 2000u);
        EXPECT_TRUE(ReadBack(worked) == expected) << "chunk " << chunk;
    }
}

TEST(PrintSpill, StopsWhenTheReaderSaysSo) {
    for (size_t chunk : {size_t{1} << 20, size_t{64}}) for (bool ahead : {false, true}) {
        testsupport::TempDir dir;
        CPrintSpill spill(chunk);
        spill.SetFolder(dir.path());
        CString problem;
        for (long long key : {3, 1, 2}) ASSERT_TRUE(spill.Add(key, CPrintView{"VISA", "d", "1", "p", ""}, problem));
        std::vector<long long> seen;
        const CPrintSpill::Each each = [&](long long key, const CPrintView&) {
            seen.push_back(key);
            return key < 2;
        };
        EXPECT_FALSE(ahead ? spill.ForEachByKeyReadingAhead(each, problem) : spill.ForEachByKey(each, problem));
        EXPECT_EQ(seen, (std::vector<long long>{1, 2}));
    }
}

TEST(PrintSpill, AFolderThatCannotTakeTheFileIsReported) {
    testsupport::TempDir dir;
    CPrintSpill spill(64);
    spill.SetFolder(dir.file("missing"));
    CString problem;
    bool added = true;
    for (int i = 0; i < 10 && added; ++i) added = spill.Add(i, CPrintView{"VISA", "01/02/2025", "-3.00", "Cafe", ""}, problem);
    EXPECT_FALSE(added);
    EXPECT_NE(problem.find("could not be kept"), CString::npos) << problem;
    EXPECT_NE(problem.find("No such file or directory"), CString::npos) << problem;
}

// Digests with their group and number, in memory or in sorted runs on
// file: read back by (group, digest, number), equal ones all kept.
TEST(DigestSpill, ReadsBackEveryEntryInOrder) {
    struct Case {
        size_t entries;
        uint64_t digestRange;   // small ranges make many equal digests
        size_t chunkEntries;
        bool usesFile;
    };
    const Case cases[] = {
        {0, 10, 1000, false}, {1, 10, 1000, false}, {700, 5, 1000, false},
        {700, 5, 64, true},   {5000, 1ull << 63, 7, true}, {3000, 40, 1, true},
    };
    std::mt19937_64 random(17);
    for (const Case& t : cases) {
        testsupport::TempDir dir;
        CDigestSpill spill(t.chunkEntries);
        spill.SetFolder(dir.path());
        std::vector<CDigestSpill::Entry> model;
        CString problem;
        for (size_t i = 0; i < t.entries; ++i) {
            const CDigestSpill::Entry e{static_cast<uint32_t>(random() % 3), static_cast<uint32_t>(i),
                                        CPrintDigest{random() % t.digestRange, random() % 2}};
            model.push_back(e);
            ASSERT_TRUE(spill.Add(e, problem)) << problem;
        }
        std::sort(model.begin(), model.end());
        std::vector<CDigestSpill::Entry> back;
        ASSERT_TRUE(spill.ForEachInOrder(
            [&](const CDigestSpill::Entry& e) {
                back.push_back(e);
                return true;
            },
            problem))
            << problem;
        EXPECT_EQ(spill.UsesFile(), t.usesFile) << t.entries;
        ASSERT_EQ(back.size(), model.size());
        for (size_t i = 0; i < model.size(); ++i) {
            EXPECT_EQ(back[i].group, model[i].group) << i;
            EXPECT_EQ(back[i].number, model[i].number) << i;
            EXPECT_EQ(back[i].digest, model[i].digest) << i;
        }
    }
}

TEST(DigestSpill, TheStoredFormComparesAsTheDigests) {
    std::mt19937_64 random(3);
    for (int i = 0; i < 200; ++i) {
        const CPrintDigest x{random() % 4, random()}, y{random() % 4, random()};
        unsigned char a[kDigestBytes], b[kDigestBytes];
        StoreDigest(x, a);
        StoreDigest(y, b);
        EXPECT_EQ(LoadDigest(a), x);
        const int order = std::memcmp(a, b, kDigestBytes);
        EXPECT_EQ(order < 0, x < y);
        EXPECT_EQ(order == 0, x == y);
    }
}

}  // namespace
