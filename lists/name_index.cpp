/*
 * Answers three questions about a list of names, giving the smallest matching index each time:
 * which name has a key equal to this one, which name lies inside this text, and which name holds
 * this text. The first is a hash table with open addressing that grows as keys are added. The
 * other two are automata that Build makes in one go, after which a query only reads them, byte by
 * byte along the text. When the names exceed the byte limit, Build keeps them as a plain list and
 * the query searches that instead. The table and the search for names in a text fold the query's
 * letters themselves, while the search for a text in names expects it in upper case.
 */
#include "lists/name_index.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>

namespace {

unsigned char Fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

// Folds a to z in all eight bytes of a word at once; bytes from 0x80 up stay.
uint64_t FoldWord(uint64_t x) {
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    // With the high bits cleared, no sum below can carry into the next byte: the largest is 0x7f +
    // 0x1f = 0x9e.
    const uint64_t low7 = x & ~kHigh;
    const uint64_t atLeastA = low7 + 0x1f1f1f1f1f1f1f1fULL;   // high bit set from 'a' (0x61) up
    const uint64_t aboveZ = low7 + 0x0505050505050505ULL;     // high bit set from '{' (0x7b) up
    // For 'a', 0x61 + 0x1f = 0x80 sets the high bit and 0x61 + 0x05 = 0x66 does not, so the byte
    // is marked. The ~x term drops bytes such as 0xe1, whose low seven bits look like a letter.
    const uint64_t lower = atLeastA & ~aboveZ & ~x & kHigh;
    return x ^ (lower >> 2);   // 0x80 >> 2 is the case bit 0x20
}

// Copies the bytes because p need not be aligned. Eight bytes must be readable at p, so callers
// check the remaining length first.
uint64_t Word(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

bool EqualFolded(const char* a, const char* b, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (FoldWord(Word(a + i)) != FoldWord(Word(b + i))) return false;
    // The last one to seven bytes go singly, since reading a whole word here would run past the
    // end.
    for (; i < n; ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// The multiplication carries differences only towards higher bits, so the shift afterwards brings
// them back down for the next round.
uint64_t MixWord(uint64_t h, uint64_t w) {
    h ^= w;
    h *= 0x9e3779b97f4a7c15ULL;
    return h ^ (h >> 29);
}

// Eight bytes at a time: keys are names and payees, mostly short.
uint32_t HashFolded(std::string_view s) {
    // The length is part of the hash because the tail is padded with zeros: "A" and "A" followed
    // by a zero byte give the same word and differ only in this start value.
    uint64_t h = s.size() * 0xc2b2ae3d27d4eb4fULL;
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) h = MixWord(h, FoldWord(Word(s.data() + i)));
    if (i < s.size()) {
        uint64_t w = 0;
        std::memcpy(&w, s.data() + i, s.size() - i);
        h = MixWord(h, FoldWord(w));
    }
    // The table picks a slot by the low bits and the result keeps only 32, so the high half has to
    // be mixed down first.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<uint32_t>(h);
}

std::string Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(Fold(c));
    return out;
}

size_t TotalSize(const auto& names, auto size) {
    size_t total = 0;
    for (const auto& n : names) total += size(n);
    return total;
}

}  // namespace

// ---------------------------------------------------------------------------

void CExactNameIndex::Clear() {
    // Assigning a new vector gives the memory back, and it drops the stored pointers to long
    // names, whose owner may then free them.
    slots_ = std::vector<Slot>();
    used_ = 0;
}

void CExactNameIndex::Reserve(size_t keys) {
    // The slot count stays a power of two, so that size - 1 works as a mask, and at least twice
    // the keys: 100 keys get 256 slots. A smaller request never shrinks the table.
    size_t slots = 16;
    while (slots < keys * 2) slots *= 2;
    if (slots > slots_.size()) Rehash(slots);
}

// Probes slot by slot from the hash position and returns either the slot that holds the key or the
// free slot where it belongs. The table must not be empty, and the loop ends because at least half
// of the slots are free.
size_t CExactNameIndex::SlotOf(std::string_view key, uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.index < 0) return at;
        // Hash and length are compared first, so the name's bytes are read only for a likely
        // match.
        if (slot.hash == hash && slot.keySize == key.size() &&
            EqualFolded(slot.Name() + slot.keyBegin, key.data(), key.size()))
            return at;
    }
}

// Places the slots again from their stored hashes. The keys are already distinct, so the first
// free slot will do and no names are compared.
void CExactNameIndex::Rehash(size_t slots) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slots, Slot());
    const size_t mask = slots - 1;
    for (const Slot& slot : old) {
        if (slot.index < 0) continue;
        size_t at = slot.hash & mask;
        while (slots_[at].index >= 0) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

void CExactNameIndex::Add(std::string_view name, size_t keyBegin, size_t keySize, int index) {
    // Keeps the table at most half full: 16 slots take eight keys, and the ninth doubles them.
    // This comes before the look-up because Rehash moves the slots and would leave the reference
    // below dangling.
    if ((used_ + 1) * 2 > slots_.size()) Rehash(std::max<size_t>(16, slots_.size() * 2));
    const std::string_view key = name.substr(keyBegin, keySize);
    const uint32_t hash = HashFolded(key);
    Slot& slot = slots_[SlotOf(key, hash)];
    // The smallest index wins whatever the order of calls: adding 5 after 3 changes nothing, while
    // adding 3 after 5 overwrites the slot, name included, without counting a new key.
    if (slot.index >= 0 && slot.index <= index) return;
    if (slot.index < 0) ++used_;
    slot.hash = hash;
    slot.index = index;
    slot.nameSize = name.size();
    slot.keyBegin = keyBegin;
    // Takes the size of the cut key, as substr shortens a keySize that reaches past the end of the
    // name.
    slot.keySize = key.size();
    if (name.size() <= kNear)
        std::memcpy(slot.near, name.data(), name.size());
    else
        slot.far = name.data();
}

void CExactNameIndex::Prefetch(std::string_view key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[HashFolded(key) & (slots_.size() - 1)]);
}

CExactNameIndex::Match CExactNameIndex::Find(std::string_view key) const {
    // Without slots the mask in SlotOf would wrap round to the largest size_t.
    if (slots_.empty()) return {};
    const Slot& slot = slots_[SlotOf(key, HashFolded(key))];
    if (slot.index < 0) return {};
    return {slot.index, std::string_view(slot.Name(), slot.nameSize)};
}

// ---------------------------------------------------------------------------

void CNameInTextIndex::Clear() {
    nodes_ = std::vector<Node>();
    fromRoot_ = std::vector<int32_t>();
    lowest_ = 0;
    unindexed_ = std::vector<Name>();
}

void CNameInTextIndex::Build(std::vector<Name> names) {
    Clear();
    std::erase_if(names, [](const Name& n) { return n.text.empty(); });
    if (TotalSize(names, [](const Name& n) { return n.text.size(); }) > maxBytes_) {
        // In index order the first hit in FirstIn is also the smallest index.
        std::stable_sort(names.begin(), names.end(), [](const Name& a, const Name& b) { return a.index < b.index; });
        unindexed_ = std::move(names);
        return;
    }
    // Sorting puts names with a common prefix side by side, a shorter name before its extensions,
    // and bytes in unsigned order. The ranges below and the early exit in Child depend on this.
    std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) {
        return a.text != b.text ? a.text < b.text : a.index < b.index;
    });

    // The trie depth first, from a stack: a node stands for the names
    // [lo, hi) of the sorted list, which share their first depth bytes.
    struct Range {
        uint32_t lo, hi, depth;
        int32_t parent;
        unsigned char label;
    };
    std::vector<Range> stack{{0, static_cast<uint32_t>(names.size()), 0, -1, 0}}, children;
    std::vector<int32_t> parent, depthOf;
    while (!stack.empty()) {
        auto [lo, hi, depth, up, label] = stack.back();
        stack.pop_back();
        const auto node = static_cast<int32_t>(nodes_.size());
        int32_t ends = INT_MAX;
        // Names that end at this node come first in its range. Skipping them leaves only names
        // that have a byte at this depth; of equal names the smallest index is kept.
        for (; lo < hi && names[lo].text.size() == depth; ++lo) ends = std::min(ends, int32_t{names[lo].index});
        nodes_.push_back({node + 1, 0, ends, label});
        parent.push_back(up);
        depthOf.push_back(static_cast<int32_t>(depth));
        children.clear();
        while (lo < hi) {
            const char c = names[lo].text[depth];
            uint32_t end = lo + 1;
            while (end < hi && names[end].text[depth] == c) ++end;
            children.push_back({lo, end, depth + 1, node, static_cast<unsigned char>(c)});
            lo = end;
        }
        // The child on top is popped next and its whole subtree is numbered before its sibling.
        // "AB", "AC" and "B" give root 0, A 1, AB 2, AC 3 and B 4.
        stack.insert(stack.end(), children.rbegin(), children.rend());   // smallest label first
    }
    nodes_.shrink_to_fit();
    // Children have higher numbers than their parent, so going backwards each end is final before
    // it is passed up. In the example above A ends at 4, which is the node of its sibling B.
    for (size_t v = nodes_.size(); v-- > 1;) {
        Node& up = nodes_[static_cast<size_t>(parent[v])];
        up.end = std::max(up.end, nodes_[v].end);
    }

    // A 0 means that no name starts with this byte and the walk stays at the root.
    fromRoot_.assign(256, 0);
    for (int32_t v = 1; v < nodes_[0].end; v = nodes_[static_cast<size_t>(v)].end)
        fromRoot_[nodes_[static_cast<size_t>(v)].label] = v;
    // A failure is shallower than its node: taken by depth, it is ready.
    std::vector<int32_t> byDepth(nodes_.size());
    std::iota(byDepth.begin(), byDepth.end(), 0);
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [&](int32_t a, int32_t b) { return depthOf[static_cast<size_t>(a)] < depthOf[static_cast<size_t>(b)]; });
    for (const int32_t v : byDepth) {
        if (v == 0) continue;
        const int32_t up = parent[static_cast<size_t>(v)];
        Node& node = nodes_[static_cast<size_t>(v)];
        // Children of the root must fail to the root itself, since Next from there would lead back
        // to the same node.
        node.fail = up == 0 ? 0 : Next(nodes_[static_cast<size_t>(up)].fail, node.label);
        // Takes in the names that end at a suffix, so FirstIn reads one value per byte. With
        // "SHELL" as 3 and "HE" as 1, the node for SHE fails to HE and gets best 1.
        node.best = std::min(node.best, nodes_[static_cast<size_t>(node.fail)].best);
    }
    lowest_ = INT_MAX;
    for (const Name& n : names) lowest_ = std::min(lowest_, int32_t{n.index});
}

int32_t CNameInTextIndex::Child(int32_t node, unsigned char c) const {
    const int32_t end = nodes_[static_cast<size_t>(node)].end;
    for (int32_t v = node + 1; v < end;) {
        const Node& child = nodes_[static_cast<size_t>(v)];
        if (child.label == c) return v;
        // Siblings stand in ascending label order, so a greater label means that c is missing.
        if (child.label > c) return -1;
        v = child.end;
    }
    return -1;
}

// Drops to shorter suffixes until one can be extended by c. A failure is shallower than its node,
// so the loop reaches the root, whose table has an answer for each byte.
int32_t CNameInTextIndex::Next(int32_t node, unsigned char c) const {
    while (node != 0) {
        const int32_t child = Child(node, c);
        if (child >= 0) return child;
        node = nodes_[static_cast<size_t>(node)].fail;
    }
    return fromRoot_[c];
}

int CNameInTextIndex::FirstIn(std::string_view text) const {
    if (!unindexed_.empty()) {
        const std::string folded = Folded(text);
        for (const Name& n : unindexed_)
            if (folded.find(n.text) != std::string::npos) return n.index;
        return -1;
    }
    // An empty table means that Build has not run since the last Clear.
    if (fromRoot_.empty()) return -1;
    int32_t best = INT_MAX;
    int32_t node = 0;
    for (char c : text) {
        node = Next(node, Fold(c));
        const int32_t here = nodes_[static_cast<size_t>(node)].best;
        if (here < best) {
            best = here;
            if (best == lowest_) break;   // nothing can come before it
        }
    }
    return best == INT_MAX ? -1 : best;
}

// ---------------------------------------------------------------------------

void CTextInNameIndex::Clear() {
    count_ = 0;
    states_ = std::vector<State>();
    edges_ = std::vector<Edge>();
    fromRoot_ = std::vector<int32_t>();
    unindexed_ = std::vector<std::string>();
}

// The automaton grows name by name, each from the root (the generalised
// form); every state that a whole prefix of name i ends in holds that
// prefix as its longest string, so later splits never take it away, and
// the names that hold a state's substrings are those of its subtree of
// suffix links.
void CTextInNameIndex::Build(const std::vector<std::string>& names) {
    Clear();
    // Empty names count too: they keep their position as index, and an empty text matches them.
    count_ = names.size();
    const size_t total = TotalSize(names, [](const std::string& n) { return n.size(); });
    if (total > maxBytes_) {
        unindexed_ = names;
        return;
    }
    std::vector<int32_t> len, link, head, lowest;
    std::vector<unsigned char> label;   // edges while building: singly linked per state
    std::vector<int32_t> target, next;
    std::vector<int32_t> root(256, -1);
    // Each byte adds at most two states, a new one and a split copy, so with the root this is
    // enough room.
    len.reserve(2 * total + 1);
    link.reserve(2 * total + 1);
    head.reserve(2 * total + 1);
    lowest.reserve(2 * total + 1);
    const auto newState = [&](int32_t length, int32_t suffix) {
        len.push_back(length);
        link.push_back(suffix);
        head.push_back(-1);
        lowest.push_back(INT_MAX);
        return static_cast<int32_t>(len.size() - 1);
    };
    const auto edgeOf = [&](int32_t state, unsigned char c) {
        int32_t e = head[static_cast<size_t>(state)];
        while (e >= 0 && label[static_cast<size_t>(e)] != c) e = next[static_cast<size_t>(e)];
        return e;
    };
    const auto go = [&](int32_t state, unsigned char c) {
        if (state == 0) return root[c];
        const int32_t e = edgeOf(state, c);
        return e < 0 ? -1 : target[static_cast<size_t>(e)];
    };
    const auto setGo = [&](int32_t state, unsigned char c, int32_t to) {
        if (state == 0) {
            root[c] = to;
            return;
        }
        const int32_t e = edgeOf(state, c);
        if (e >= 0) {
            target[static_cast<size_t>(e)] = to;
            return;
        }
        label.push_back(c);
        target.push_back(to);
        next.push_back(head[static_cast<size_t>(state)]);
        head[static_cast<size_t>(state)] = static_cast<int32_t>(label.size() - 1);
    };
    // A copy of q that holds q's strings up to the given length.
    const auto split = [&](int32_t q, int32_t length) {
        // The copy needs no index of its own yet: q now links to it and hands its smallest index
        // over in the pass by length.
        const int32_t clone = newState(length, link[static_cast<size_t>(q)]);
        for (int32_t e = head[static_cast<size_t>(q)]; e >= 0; e = next[static_cast<size_t>(e)]) {
            label.push_back(label[static_cast<size_t>(e)]);
            target.push_back(target[static_cast<size_t>(e)]);
            next.push_back(head[static_cast<size_t>(clone)]);
            head[static_cast<size_t>(clone)] = static_cast<int32_t>(label.size() - 1);
        }
        link[static_cast<size_t>(q)] = clone;
        return clone;
    };
    // The states whose edge leads to the split state follow one another along the suffix links, so
    // the walk can stop at the first that goes elsewhere.
    const auto redirect = [&](int32_t p, unsigned char c, int32_t from, int32_t to) {
        for (; p >= 0 && go(p, c) == from; p = link[static_cast<size_t>(p)]) setGo(p, c, to);
    };
    const auto extend = [&](int32_t last, unsigned char c) {
        const int32_t q0 = go(last, c);
        // An earlier name already holds this string. After "AB", the name "B" reaches the state of
        // length 2 that stands for both "AB" and "B"; splitting off a state of length 1 keeps the
        // second name from being recorded for "AB".
        if (q0 >= 0) {
            if (len[static_cast<size_t>(q0)] == len[static_cast<size_t>(last)] + 1) return q0;
            const int32_t clone = split(q0, len[static_cast<size_t>(last)] + 1);
            redirect(last, c, q0, clone);
            return clone;
        }
        const int32_t cur = newState(len[static_cast<size_t>(last)] + 1, 0);
        int32_t p = last;
        for (; p >= 0 && go(p, c) < 0; p = link[static_cast<size_t>(p)]) setGo(p, c, cur);
        // No suffix had an edge for c, so the link stays at the root.
        if (p < 0) return cur;
        const int32_t q = go(p, c);
        if (len[static_cast<size_t>(q)] == len[static_cast<size_t>(p)] + 1) {
            link[static_cast<size_t>(cur)] = q;
        } else {
            // In "ABB" the last B finds the state of "AB" from the root, with length 2 instead of
            // 1. The copy for "B" alone becomes the suffix link of both.
            const int32_t clone = split(q, len[static_cast<size_t>(p)] + 1);
            redirect(p, c, q, clone);
            link[static_cast<size_t>(cur)] = clone;
        }
        return cur;
    };

    newState(0, -1);
    for (size_t i = 0; i < names.size(); ++i) {
        // Starting each name at the root keeps substrings from running across two names.
        int32_t last = 0;
        for (char c : names[i]) {
            last = extend(last, static_cast<unsigned char>(c));
            lowest[static_cast<size_t>(last)] = std::min(lowest[static_cast<size_t>(last)], static_cast<int32_t>(i));
        }
    }

    // Longest first (counted by length), each state hands its smallest index
    // to its suffix link.
    const size_t states = len.size();
    const auto longest = static_cast<size_t>(*std::max_element(len.begin(), len.end()));
    // Counts are stored one place up, so the partial sums give the position where the states of
    // each length begin.
    std::vector<int32_t> byLength(longest + 2, 0), order(states);
    for (const int32_t l : len) ++byLength[static_cast<size_t>(l) + 1];
    std::partial_sum(byLength.begin(), byLength.end(), byLength.begin());
    for (size_t s = 0; s < states; ++s) order[static_cast<size_t>(byLength[static_cast<size_t>(len[s])]++)] = static_cast<int32_t>(s);
    // A suffix link leads to a shorter state, so each state has its final value before it passes
    // it on.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int32_t s = *it;
        const int32_t up = link[static_cast<size_t>(s)];
        if (up >= 0)
            lowest[static_cast<size_t>(up)] = std::min(lowest[static_cast<size_t>(up)], lowest[static_cast<size_t>(s)]);
    }

    // Edges sorted by label in one array.
    fromRoot_ = root;
    // The extra state at the end closes the edge range of the last one, as Go reads firstEdge of
    // state + 1.
    states_.resize(states + 1);
    edges_.reserve(label.size());
    std::vector<Edge> edges;
    for (size_t s = 0; s < states; ++s) {
        states_[s] = {static_cast<int32_t>(edges_.size()), lowest[s]};
        if (s == 0) continue;
        edges.clear();
        for (int32_t e = head[s]; e >= 0; e = next[static_cast<size_t>(e)])
            edges.push_back({label[static_cast<size_t>(e)], target[static_cast<size_t>(e)]});
        std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.label < b.label; });
        edges_.insert(edges_.end(), edges.begin(), edges.end());
    }
    states_[states] = {static_cast<int32_t>(edges_.size()), INT_MAX};
}

int32_t CTextInNameIndex::Go(int32_t state, unsigned char c) const {
    if (state == 0) return fromRoot_[c];
    const auto s = static_cast<size_t>(state);
    const auto first = edges_.begin() + states_[s].firstEdge;
    const auto end = edges_.begin() + states_[s + 1].firstEdge;
    // A short range is scanned directly; a longer one is searched by halves, which needs the edges
    // sorted by label.
    if (end - first <= 8) {
        for (auto e = first; e != end; ++e)
            if (e->label == c) return e->target;
        return -1;
    }
    const auto at = std::lower_bound(first, end, c, [](const Edge& e, unsigned char l) { return e.label < l; });
    return at != end && at->label == c ? at->target : -1;
}

// Compares bytes as they are, so a text with lower-case letters a to z finds nothing among
// upper-case names.
int CTextInNameIndex::FirstHolding(std::string_view upperText) const {
    if (upperText.empty()) return count_ == 0 ? -1 : 0;
    if (!unindexed_.empty()) {
        for (size_t i = 0; i < unindexed_.size(); ++i)
            if (unindexed_[i].find(upperText) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    if (fromRoot_.empty()) return -1;
    int32_t state = 0;
    for (char c : upperText) {
        state = Go(state, static_cast<unsigned char>(c));
        // Each substring of a name spells a path from the root, so a missing edge proves that no
        // name holds the text.
        if (state < 0) return -1;
    }
    const int32_t found = states_[static_cast<size_t>(state)].lowest;
    return found == INT_MAX ? -1 : found;
}
