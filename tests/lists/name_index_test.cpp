// The name indexes against plain walks in index order, on generated names
// that overlap, repeat and lie inside one another.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "lists/name_index.h"

namespace {

// Folds ASCII letters only: 'a' (97) becomes 'A' (65), while bytes from 0x80 up stay as they are.
// The expected results below rest on this rule, so an index that folded accented letters as well
// would fail these tests.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// Short strings over a small alphabet, so that names share prefixes and
// suffixes; a wide alphabet now and then gives nodes with many children.
std::string RandomText(std::mt19937& rng, const std::string& alphabet, int maxLength) {
    // The length runs from 0 to maxLength inclusive, so empty keys, names and probes do occur.
    std::string s;
    for (int n = static_cast<int>(rng() % static_cast<unsigned>(maxLength + 1)); n > 0; --n)
        s += alphabet[rng() % alphabet.size()];
    return s;
}

std::string Alphabet(std::mt19937& rng) {
    // Text is drawn byte by byte, so the two bytes of an accented letter can be split or
    // reordered; the indexes have to cope with invalid UTF-8.
    static const std::string narrow = "abAB \"\xc3\xa9";
    static const std::string wide = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ :\"\x80\xc3\xa9\xff";
    return rng() % 4 == 0 ? wide : narrow;
}

}  // namespace

TEST(NameIndex, ExactKeepsTheSmallestIndexOfAnEqualKey) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        // All random data comes from the seed, so the seed in a failure message is enough to
        // repeat the case.
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const std::string alphabet = Alphabet(rng);
        // A key is a part of its name.
        std::vector<std::string> keys, names;
        std::vector<size_t> begins;
        for (int n = static_cast<int>(rng() % 60); n > 0; --n) {
            keys.push_back(RandomText(rng, alphabet, 4));
            const std::string before = RandomText(rng, alphabet, 2);
            // The key is given to the index as an offset and length within its name; the random
            // text around it must not affect the match.
            begins.push_back(before.size());
            names.push_back(before + keys.back() + RandomText(rng, alphabet, 2));
        }
        // Added in any order, as a bulk build after incremental adds may do.
        std::vector<int> order(keys.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        std::shuffle(order.begin(), order.end(), rng);
        CExactNameIndex index;
        // Odd seeds reserve room first, even seeds let the index grow as it is filled.
        if (seed % 2) index.Reserve(keys.size());
        for (int i : order) {
            const auto k = static_cast<size_t>(i);
            index.Add(names[k], begins[k], keys[k].size(), i);
        }
        for (int probe = 0; probe < 40; ++probe) {
            // Odd probes take an existing key so that hits are common; the others are random and
            // often miss.
            std::string key = probe % 2 && !keys.empty() ? keys[rng() % keys.size()] : RandomText(rng, alphabet, 4);
            for (char& c : key)
                if (rng() % 2 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            // The walk stops at the first equal key. With "ab" at 2 and "AB" at 5 the answer is 2,
            // even if 5 was added first; -1 means no match.
            int expected = -1;
            for (size_t i = 0; i < keys.size() && expected < 0; ++i)
                if (Upper(keys[i]) == Upper(key)) expected = static_cast<int>(i);
            const CExactNameIndex::Match found = index.Find(key);
            ASSERT_EQ(found.index, expected) << '"' << key << '"';
            if (expected >= 0) {
                ASSERT_EQ(found.name, names[static_cast<size_t>(expected)]);
            }
        }
    }
}

TEST(NameIndex, GuessesReturnTheSmallestIndexOfAllMatches) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const std::string alphabet = Alphabet(rng);
        std::vector<std::string> names;
        for (int n = static_cast<int>(rng() % 80); n > 0; --n) names.push_back(Upper(RandomText(rng, alphabet, 6)));
        std::vector<CNameInTextIndex::Name> patterns;
        for (size_t i = 0; i < names.size(); ++i) patterns.push_back({names[i], static_cast<int>(i)});
        // Small limits make the indexes search one name after another.
        CNameInTextIndex inText, inTextOneByOne(seed % 3 ? 0 : 12);
        inText.Build(patterns);
        inTextOneByOne.Build(patterns);
        CTextInNameIndex holding, holdingOneByOne(seed % 3 ? 0 : 12);
        holding.Build(names);
        holdingOneByOne.Build(names);
        for (int probe = 0; probe < 60; ++probe) {
            std::string text = RandomText(rng, alphabet, 12);
            if (probe % 3 == 0 && !names.empty()) {
                const std::string& name = names[rng() % names.size()];
                const size_t at = rng() % (name.size() + 1), cut = rng() % (text.size() + 1);
                // Odd probes put a whole name inside the text, for FirstIn; even ones cut up to
                // five bytes out of a name, for FirstHolding. A cut starting at the name's end
                // gives an empty text.
                text = probe % 2 ? text.substr(0, cut) + name + text.substr(cut) : name.substr(at, rng() % 5 + 1);
            }
            int inside = -1, holder = -1;
            for (size_t i = 0; i < names.size(); ++i) {
                // An empty name would be found in every text, so it must never count as a match
                // here.
                if (inside < 0 && !names[i].empty() && Upper(text).find(names[i]) != std::string::npos)
                    inside = static_cast<int>(i);
                // Empty text has no such exception: every name holds it, so 0 is expected, or -1
                // without names.
                if (holder < 0 && names[i].find(Upper(text)) != std::string::npos) holder = static_cast<int>(i);
            }
            // FirstIn gets the text in mixed case and must fold it itself, whereas FirstHolding is
            // given text already in upper case.
            ASSERT_EQ(inText.FirstIn(text), inside) << '"' << text << '"';
            ASSERT_EQ(inTextOneByOne.FirstIn(text), inside) << '"' << text << '"';
            ASSERT_EQ(holding.FirstHolding(Upper(text)), holder) << '"' << text << '"';
            ASSERT_EQ(holdingOneByOne.FirstHolding(Upper(text)), holder) << '"' << text << '"';
        }
    }
}
