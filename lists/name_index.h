#pragma once
// Indexes over the names of a list that answer as a walk in list order does:
// of all the names that match, the one with the smallest index. Letters are
// compared with A to Z folded to upper case, and nothing else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Key to the smallest index added under an equal key, with the name it was
// added for. A key is a part of its name. A name given to Add must stay
// where it is, unchanged, until Clear; the name a Find returns lasts until
// the next Add or Clear.
class CExactNameIndex {
public:
    struct Match {
        int index = -1;   // -1: no such key
        std::string_view name;
    };
    void Clear();
    void Reserve(size_t keys);
    void Add(std::string_view name, size_t keyBegin, size_t keySize, int index);
    Match Find(std::string_view key) const;
    // Starts loading the slot a Find of the key reads first, so that a
    // look-up made meanwhile overlaps its wait for memory.
    void Prefetch(std::string_view key) const;

private:
    // One cache line holds all that a found key needs, a short name's bytes
    // included, so most lookups read that line and nothing else.
    static constexpr size_t kNear = 32;
    struct alignas(64) Slot {
        uint32_t hash = 0;
        int32_t index = -1;   // -1: the slot is free
        size_t nameSize = 0;
        size_t keyBegin = 0;
        size_t keySize = 0;
        union {
            const char* far;    // a name longer than kNear
            char near[kNear];   // a name of up to kNear bytes
        };
        const char* Name() const { return nameSize <= kNear ? near : far; }
    };
    size_t SlotOf(std::string_view key, uint32_t hash) const;
    void Rehash(size_t slots);

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// The smallest index of a name that lies inside a text: one pass over the
// text through an automaton of all the names (Aho-Corasick). Names beyond
// maxBytes in all are searched one by one instead, as node numbers are 32 bits.
class CNameInTextIndex {
public:
    struct Name {
        std::string text;   // upper case; an empty name is left out
        int index;
    };
    explicit CNameInTextIndex(size_t maxBytes = size_t{1} << 28) : maxBytes_(maxBytes) {}
    void Build(std::vector<Name> names);
    void Clear();
    int FirstIn(std::string_view text) const;   // -1: none

private:
    // Nodes are numbered depth first, so the tail of a name that no other
    // name shares lies in consecutive nodes: the first child of node u is
    // u + 1, and the next sibling of v is its end.
    struct Node {
        int32_t end;    // one past the last node of the subtree
        int32_t fail;   // the longest proper suffix that is a node
        int32_t best;   // smallest index ending here or at a suffix of here
        unsigned char label;
    };
    int32_t Child(int32_t node, unsigned char c) const;   // -1: none
    int32_t Next(int32_t node, unsigned char c) const;    // following failures

    size_t maxBytes_;
    std::vector<Node> nodes_;
    std::vector<int32_t> fromRoot_;      // 256 transitions of the root
    int32_t lowest_ = 0;
    std::vector<Name> unindexed_;        // in index order, when beyond maxBytes
};

// The smallest index of a name that holds a text: an automaton of every
// substring of every name (a suffix automaton), walked with the text; each
// state knows the smallest index of a name that holds its substrings. Names
// beyond maxBytes in all are searched one by one instead.
class CTextInNameIndex {
public:
    explicit CTextInNameIndex(size_t maxBytes = size_t{1} << 28) : maxBytes_(maxBytes) {}
    // names[i] is the upper-case form of the name with index i.
    void Build(const std::vector<std::string>& names);
    void Clear();
    int FirstHolding(std::string_view upperText) const;   // -1: none

private:
    struct State {
        int32_t firstEdge;   // edges: firstEdge of this state to that of the next, by label
        int32_t lowest;      // smallest index of a name that holds the state's substrings
    };
    struct Edge {
        unsigned char label;
        int32_t target;
    };
    int32_t Go(int32_t state, unsigned char c) const;

    size_t maxBytes_;
    size_t count_ = 0;
    std::vector<State> states_;
    std::vector<Edge> edges_;
    std::vector<int32_t> fromRoot_;    // 256 transitions of the root
    std::vector<std::string> unindexed_;   // when beyond maxBytes
};
