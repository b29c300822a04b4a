#include "resolution/association_list.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/profile.h"
#include "platform/program_identity.h"

namespace {

constexpr char kSeparator = '|';

// ComparisonForm in one copy. Reading a large list does this twice a pair.
CString Compared(std::string_view text) {
    CString out = TrimBlanks(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The comparison form of text equals key (which is in comparison form).
bool ComparesAs(std::string_view text, const CString& key) {
    while (!text.empty() && IsBlankChar(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlankChar(text.back())) text.remove_suffix(1);
    return EqualsNoCaseAZ(text, key);
}

// Texts are looked at eight bytes at a time: a run adds a pair for every
// record, and a save of a large list looks at every pair.
constexpr uint64_t kOnes = 0x0101010101010101ULL;

// The high bit of each byte that is a to z.
uint64_t LowerAZBits(uint64_t x) {
    const uint64_t low7 = x & (0x7F * kOnes);
    return (low7 + (0x80 - 'a') * kOnes) & ~(low7 + (0x80 - 'z' - 1) * kOnes) & ~x & (0x80 * kOnes);
}

uint64_t UpperAZWord(uint64_t x) { return x ^ (LowerAZBits(x) >> 2); }

uint64_t Load8(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// A text of 1 to 7 bytes as one word, zero past its end: without a call to
// memcpy of a size not known, which costs more than the rest of a hash.
uint64_t ShortWord(const char* p, size_t n) {
    if (n >= 4) {
        uint32_t first, last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        return first | static_cast<uint64_t>(last) << ((n - 4) * 8);
    }
    const auto byte = [p](size_t at) { return static_cast<uint64_t>(static_cast<unsigned char>(p[at])) << (at * 8); };
    return byte(0) | byte(n / 2) | byte(n - 1);
}

// f(word) for the words that cover text: every eight bytes, the last word
// ending where the text ends (so it may hold bytes of the one before), or
// one short word.
template <class F>
void ForEachWord(std::string_view text, F&& f) {
    const size_t n = text.size();
    if (n < 8) {
        if (n > 0) f(ShortWord(text.data(), n));
        return;
    }
    for (size_t i = 0; i + 8 < n; i += 8) f(Load8(text.data() + i));
    f(Load8(text.data() + n - 8));
}

// Some byte of word is zero.
bool ZeroByteIn(uint64_t word) { return ((word - kOnes) & ~word & (0x80 * kOnes)) != 0; }

// Some byte of word is c (not zero).
bool ByteIn(uint64_t word, char c) { return ZeroByteIn(word ^ (static_cast<unsigned char>(c) * kOnes)); }

// A short text's word is zero past its end: none of these.
bool HoldsLineBreak(std::string_view text) {
    bool found = false;
    ForEachWord(text, [&](uint64_t word) { found |= ByteIn(word, '\r') | ByteIn(word, '\n'); });
    return found;
}

bool HoldsLowerAZ(std::string_view text) {
    uint64_t lower = 0;
    ForEachWord(text, [&](uint64_t word) { lower |= LowerAZBits(word); });
    return lower != 0;
}

// A hash of the upper case of text, without making it.
uint64_t HashStart(std::string_view text) { return text.size() * 0x9E3779B97F4A7C15ULL; }
uint64_t HashWord(uint64_t h, uint64_t word) { return ((h << 5 | h >> 59) ^ UpperAZWord(word)) * 0x517CC1B727220A95ULL; }
uint32_t HashEnd(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    return static_cast<uint32_t>(h);
}

uint32_t FoldedHash(std::string_view text) {
    uint64_t h = HashStart(text);
    ForEachWord(text, [&](uint64_t word) { h = HashWord(h, word); });
    return HashEnd(h);
}

// The same in the pass that looks for what a key cannot hold: a bar would
// split it differently when read back, and a line break cannot be stored in
// a profile line. False for such a key.
bool StorableKeyHash(std::string_view key, uint32_t& hash) {
    uint64_t h = HashStart(key);
    bool unstorable = false;
    ForEachWord(key, [&](uint64_t word) {
        unstorable |= ByteIn(word, kSeparator) | ByteIn(word, '\r') | ByteIn(word, '\n');
        h = HashWord(h, word);
    });
    hash = HashEnd(h);
    return !unstorable;
}

// text compares as form, which is in comparison form and trimmed text.
bool SameAsForm(std::string_view form, std::string_view text) {
    const size_t n = text.size();
    if (form.size() != n) return false;
    const char* a = form.data();
    const char* b = text.data();
    if (n < 8) return n == 0 || ShortWord(a, n) == UpperAZWord(ShortWord(b, n));
    for (size_t i = 0; i + 8 < n; i += 8)
        if (Load8(a + i) != UpperAZWord(Load8(b + i))) return false;
    return Load8(a + n - 8) == UpperAZWord(Load8(b + n - 8));
}

bool InComparisonForm(std::string_view text) {
    if (!text.empty() && (IsBlankChar(text.front()) || IsBlankChar(text.back()))) return false;
    return !HoldsLowerAZ(text);
}

// An entry that holds its pair exactly as a save would write it.
bool WrittenAsItIs(std::string_view entry, size_t bar) {
    return entry.size() < kProfileValueMax && InComparisonForm(entry.substr(0, bar)) &&
           InComparisonForm(entry.substr(bar + 1));
}

// So few additions are saved entry by entry, without building the list.
constexpr size_t kFewAdditions = 16;

// "AutoPayee" + index, built in a buffer that the caller reuses.
const CString& EntryName(CString& buffer, size_t prefix, int index) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    buffer.resize(prefix);
    buffer.append(digits, end);
    return buffer;
}

}  // namespace

// The pairs in list order. A removed pair leaves a gap, and the gaps are
// closed once they outnumber the pairs, so Add is O(1) amortised. An index
// from key to its first pair serves the lookups; positions are counted in a
// Fenwick tree over the slots once there are gaps.
class CAssociationList::Pairs {
public:
    int Count() const { return live_; }
    const CString& KeyAt(int pos) const { return slots_[SlotAt(pos)].key; }
    const CString& ValueAt(int pos) const { return slots_[SlotAt(pos)].value; }

    // Position of the first pair of the key (trimmed, any case), or -1.
    int PositionOf(std::string_view key) const {
        const size_t at = FindKey(key, FoldedHash(key));
        return at == kNotFound ? -1 : RankOf(table_[at].slot - 1);
    }
    const CString* ValueOf(std::string_view key) const {
        const size_t at = FindKey(key, FoldedHash(key));
        return at == kNotFound ? nullptr : &slots_[table_[at].slot - 1].value;
    }

    // Appends without looking for the key (the stored file may hold it twice).
    // entry: the profile entry that holds exactly this pair, or -1.
    void Append(CString key, CString value, int entry = -1) {
        const uint32_t hash = FoldedHash(key);
        const auto s = static_cast<uint32_t>(slots_.size());
        slots_.push_back(Slot{std::move(key), std::move(value), kNone, s, entry, true});
        ++live_;
        if (!tree_.empty()) TreeAppend();
        Chain(s, hash);
    }
    // A pair replaces every earlier pair of its key: lookups find the first.
    void Put(CString key, CString value) {
        const uint32_t hash = FoldedHash(key);
        for (size_t at = FindKey(key, hash); at != kNotFound; at = FindKey(key, hash)) RemoveSlot(table_[at].slot - 1);
        Append(std::move(key), std::move(value));
    }
    void RemoveAt(int pos) { RemoveSlot(SlotAt(pos)); }
    // Removes the first pair with this key and value, if there is one.
    void RemovePair(const CString& key, const CString& value) {
        const size_t at = FindKey(key, FoldedHash(key));
        if (at == kNotFound) return;
        for (uint32_t s = table_[at].slot - 1; s != kNone; s = slots_[s].nextSame) {
            if (slots_[s].value == value) {
                RemoveSlot(s);
                return;
            }
        }
    }
    void Clear() {
        slots_.clear();
        table_.clear();
        tree_.clear();
        live_ = 0;
        keys_ = 0;
    }
    // f(key, value, entry) for each pair in list order.
    template <class F>
    void ForEach(F&& f) const {
        for (const Slot& slot : slots_)
            if (slot.live) f(slot.key, slot.value, slot.entry);
    }

    // The pairs of a list as the profile holds them: entries 0, 1, ... up to
    // the first empty or missing one; an entry without a bar is passed over.
    void ReadFrom(const CProfileEditor& profile, const CString& listName) {
        // Room for all at once: storage not touched costs nothing.
        slots_.reserve(slots_.size() + profile.EntriesAtMost());
        profile.ReadList(ProgramSection(), listName, [this](int i, std::string_view entry) {
            const size_t at = entry.find(kSeparator);
            if (at == std::string_view::npos) return;
            // A read that may have been cut is never taken as exact.
            const int exact = WrittenAsItIs(entry, at) ? i : -1;
            Append(Compared(entry.substr(0, at)), Compared(entry.substr(at + 1)), exact);
        });
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    static constexpr size_t kNotFound = SIZE_MAX;

    struct Slot {
        CString key;
        CString value;
        uint32_t nextSame = kNone;   // the next live pair of the same key
        uint32_t lastSame = kNone;   // kept at a key's first pair: its last one
        int entry = -1;
        bool live = true;
    };
    // The index: open addressing with linear probing. The hash is kept
    // beside the slot (plus one; 0 is free), so a probe seldom reads a pair.
    struct Link {
        uint32_t hash = 0;
        uint32_t slot = 0;
    };

    size_t Gaps() const { return slots_.size() - static_cast<size_t>(live_); }

    size_t FindKey(std::string_view key, uint32_t hash) const {
        if (table_.empty()) return kNotFound;
        const size_t mask = table_.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            const Link& link = table_[at];
            if (link.slot == 0) return kNotFound;
            if (link.hash == hash && SameAsForm(slots_[link.slot - 1].key, key)) return at;
        }
    }
    // The slot (the last one) joins the pairs of its key, or begins them.
    void Chain(uint32_t s, uint32_t hash) {
        const size_t at = FindKey(slots_[s].key, hash);
        if (at == kNotFound) {
            InsertKey(s, hash);
            return;
        }
        Slot& first = slots_[table_[at].slot - 1];
        slots_[first.lastSame].nextSame = s;
        first.lastSame = s;
    }
    void InsertKey(uint32_t s, uint32_t hash) {
        if (2 * (keys_ + 1) > table_.size()) Rehash(table_.empty() ? 16 : 2 * table_.size());
        const size_t mask = table_.size() - 1;
        size_t at = hash & mask;
        while (table_[at].slot != 0) at = (at + 1) & mask;
        table_[at] = Link{hash, s + 1};
        slots_[s].lastSame = s;
        ++keys_;
    }
    void Rehash(size_t capacity) {
        std::vector<Link> old(capacity);
        old.swap(table_);
        const size_t mask = capacity - 1;
        for (const Link& link : old) {
            if (link.slot == 0) continue;
            size_t at = link.hash & mask;
            while (table_[at].slot != 0) at = (at + 1) & mask;
            table_[at] = link;
        }
    }
    // Backward shift: no tombstones in the index itself.
    void EraseKey(size_t hole) {
        const size_t mask = table_.size() - 1;
        for (size_t j = (hole + 1) & mask; table_[j].slot != 0; j = (j + 1) & mask) {
            const size_t home = table_[j].hash & mask;
            if (((j - home) & mask) >= ((j - hole) & mask)) {
                table_[hole] = table_[j];
                hole = j;
            }
        }
        table_[hole] = Link{};
        --keys_;
    }

    void RemoveSlot(uint32_t s) {
        Slot& gone = slots_[s];
        const size_t at = FindKey(gone.key, FoldedHash(gone.key));
        const uint32_t first = table_[at].slot - 1;
        if (first == s) {
            if (gone.nextSame == kNone) {
                EraseKey(at);
            } else {
                table_[at].slot = gone.nextSame + 1;
                slots_[gone.nextSame].lastSame = gone.lastSame;
            }
        } else {
            uint32_t before = first;
            while (slots_[before].nextSame != s) before = slots_[before].nextSame;
            slots_[before].nextSame = gone.nextSame;
            if (slots_[first].lastSame == s) slots_[first].lastSame = before;
        }
        gone.live = false;
        CString().swap(gone.key);
        CString().swap(gone.value);
        --live_;
        if (tree_.empty()) BuildTree();
        else TreeAdd(s, -1);
        if (Gaps() > 64 && Gaps() > static_cast<size_t>(live_)) Compact();
    }
    // Closes the gaps: the pairs move down, the index is built anew.
    void Compact() {
        std::vector<Slot> kept;
        kept.reserve(static_cast<size_t>(live_));
        for (Slot& slot : slots_)
            if (slot.live) kept.push_back(std::move(slot));
        slots_.swap(kept);
        table_.clear();
        tree_.clear();
        keys_ = 0;
        for (uint32_t s = 0; s < slots_.size(); ++s) {
            Slot& slot = slots_[s];
            slot.nextSame = kNone;
            Chain(s, FoldedHash(slot.key));
        }
    }

    // ---- positions: without gaps a position is its slot
    uint32_t SlotAt(int pos) const {
        if (pos < 0 || pos >= live_) throw std::out_of_range("association index");
        if (Gaps() == 0) return static_cast<uint32_t>(pos);
        // The smallest slot with pos + 1 live slots up to it.
        size_t idx = 0;
        int rest = pos + 1;
        size_t step = 1;
        while (step * 2 < tree_.size()) step *= 2;
        for (; step > 0; step /= 2) {
            if (idx + step < tree_.size() && tree_[idx + step] < rest) {
                idx += step;
                rest -= tree_[idx];
            }
        }
        return static_cast<uint32_t>(idx);
    }
    int RankOf(uint32_t s) const {
        if (Gaps() == 0) return static_cast<int>(s);
        int rank = 0;
        for (size_t i = s; i > 0; i -= i & (~i + 1)) rank += tree_[i];
        return rank;
    }
    // tree_[i] (from 1) counts the live slots in (i - lowbit(i), i].
    void BuildTree() {
        const size_t n = slots_.size();
        tree_.assign(n + 1, 0);
        for (size_t i = 1; i <= n; ++i) {
            tree_[i] += slots_[i - 1].live ? 1 : 0;
            const size_t up = i + (i & (~i + 1));
            if (up <= n) tree_[up] += tree_[i];
        }
    }
    void TreeAdd(uint32_t s, int delta) {
        for (size_t i = s + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
    }
    void TreeAppend() {
        const size_t k = tree_.size();
        int sum = 1;
        for (size_t j = k - 1, stop = k - (k & (~k + 1)); j > stop; j -= j & (~j + 1)) sum += tree_[j];
        tree_.push_back(sum);
    }

    std::vector<Slot> slots_;
    std::vector<Link> table_;
    std::vector<int> tree_;   // empty while there are no gaps
    int live_ = 0;
    size_t keys_ = 0;
};

// The additions not applied yet: of each key the last value, and when it
// came. A run adds a pair for every record, nearly always of a key added
// before, and only the last addition of a key counts: replayed in the order
// of these last additions they give what all of them give. A key and its
// value lie in the table's slot itself, one cache line, when they fit: the
// addition of a pair seen before then reads one line besides its texts.
class CAssociationList::Recent {
public:
    bool Empty() const { return count_ == 0 && queue_.empty(); }

    // key and value trimmed, in any case, storable; key not empty, of this
    // hash. Queued: a batch goes into the table with the slots it needs
    // fetched ahead, so that a run does not wait for the memory of one
    // record after another.
    void Add(std::string_view key, uint32_t hash, std::string_view value) {
        queue_.push_back(Queued{hash, static_cast<uint32_t>(key.size()), static_cast<uint32_t>(value.size())});
        queued_.append(key);
        queued_.append(value);
        if (queue_.size() == kBatch) Absorb();
    }
    // The value of key (trimmed, any case), or none.
    std::optional<std::string_view> ValueOf(std::string_view key) {
        Absorb();
        if (count_ == 0 || key.empty()) return std::nullopt;
        const size_t mask = slots_.size() - 1;
        for (size_t at = FoldedHash(key) & mask; slots_[at].keySize != 0; at = (at + 1) & mask)
            if (SameAsForm(slots_[at].Key(), key)) return slots_[at].Value();
        return std::nullopt;
    }
    // f(key, value) for each, in the order of their last additions; then empty.
    template <class F>
    void Drain(F&& f) {
        Absorb();
        std::vector<uint32_t> order;
        order.reserve(count_);
        for (uint32_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].keySize != 0) order.push_back(i);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return slots_[a].when < slots_[b].when; });
        for (uint32_t i : order) f(slots_[i].Key(), slots_[i].Value());
        slots_.clear();
        count_ = 0;
    }

private:
    // Key then value in comparison form, in the slot or (longer) on the heap.
    struct alignas(64) Slot {
        static constexpr size_t kInside = 48;
        uint32_t keySize = 0;   // 0: a free slot
        uint32_t valueSize = 0;
        uint64_t when = 0;
        union {
            char inside[kInside];
            struct {
                char* text;
                size_t room;
            } heap;
        };

        Slot() = default;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        Slot(Slot&& other) noexcept { Take(other); }
        Slot& operator=(Slot&& other) noexcept {
            if (this != &other) {
                Release();
                Take(other);
            }
            return *this;
        }
        ~Slot() { Release(); }

        bool OnHeap() const { return size_t{keySize} + valueSize > kInside; }
        const char* Text() const { return OnHeap() ? heap.text : inside; }
        std::string_view Key() const { return {Text(), keySize}; }
        std::string_view Value() const { return {Text() + keySize, valueSize}; }
        // key: the text of this slot's key as handed over, or of a new one for a free slot.
        void Set(std::string_view key, std::string_view value) {
            const size_t size = key.size() + value.size();
            char* text;
            if (size <= kInside) {
                Release();
                text = inside;
            } else if (OnHeap() && heap.room >= size) {
                text = heap.text;
            } else {
                auto* bigger = new char[size];
                Release();
                heap.text = text = bigger;
                heap.room = size;
            }
            keySize = static_cast<uint32_t>(key.size());
            valueSize = static_cast<uint32_t>(value.size());
            CopyUpper(text, key);
            CopyUpper(text + key.size(), value);
        }
        // The same where the key stays where it is: only the value is written.
        void SetValue(std::string_view key, std::string_view value) {
            const size_t size = keySize + value.size();
            const bool inside = size <= kInside;
            if (inside != !OnHeap() || (!inside && heap.room < size)) {
                Set(key, value);
                return;
            }
            char* text = inside ? this->inside : heap.text;
            CopyUpper(text + keySize, value);
            valueSize = static_cast<uint32_t>(value.size());
        }

    private:
        void Release() {
            if (OnHeap()) delete[] heap.text;
            keySize = valueSize = 0;
        }
        void Take(Slot& other) {
            std::memcpy(static_cast<void*>(this), &other, sizeof(Slot));
            other.keySize = other.valueSize = 0;
        }
    };
    static_assert(sizeof(Slot) == 64);

    // The upper case of text, eight bytes at a time, the last word ending
    // at its end (upper case twice is upper case). Read from text only: a
    // word read back from bytes just written waits for the writes.
    static void CopyUpper(char* out, std::string_view text) {
        const size_t size = text.size();
        const char* in = text.data();
        const auto word = [&](size_t at) {
            const uint64_t upper = UpperAZWord(Load8(in + at));
            std::memcpy(out + at, &upper, 8);
        };
        if (size < 8) {
            for (size_t i = 0; i < size; ++i) out[i] = in[i] >= 'a' && in[i] <= 'z' ? static_cast<char>(in[i] - 'a' + 'A') : in[i];
            return;
        }
        for (size_t i = 0; i + 8 < size; i += 8) word(i);
        word(size - 8);
    }
    void Absorb() {
        constexpr size_t kAhead = 16;
        const char* text = queued_.data();
        for (size_t i = 0; i < queue_.size(); ++i) {
            if (i + kAhead < queue_.size() && !slots_.empty())
                __builtin_prefetch(&slots_[queue_[i + kAhead].hash & (slots_.size() - 1)], 1);
            const Queued& q = queue_[i];
            Put(std::string_view(text, q.keySize), q.hash, std::string_view(text + q.keySize, q.valueSize));
            text += q.keySize + q.valueSize;
        }
        queue_.clear();
        queued_.clear();
    }
    void Put(std::string_view key, uint32_t hash, std::string_view value) {
        if (4 * (count_ + 1) > 3 * slots_.size()) Rehash(slots_.empty() ? 64 : 2 * slots_.size());
        const size_t mask = slots_.size() - 1;
        size_t at = hash & mask;
        for (; slots_[at].keySize != 0; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (SameAsForm(slot.Key(), key)) {
                if (!SameAsForm(slot.Value(), value)) slot.SetValue(key, value);
                slot.when = ++clock_;
                return;
            }
        }
        slots_[at].Set(key, value);
        slots_[at].when = ++clock_;
        ++count_;
    }
    void Rehash(size_t capacity) {
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        const size_t mask = capacity - 1;
        for (Slot& slot : old) {
            if (slot.keySize == 0) continue;
            size_t at = FoldedHash(slot.Key()) & mask;
            while (slots_[at].keySize != 0) at = (at + 1) & mask;
            slots_[at] = std::move(slot);
        }
    }

    static constexpr size_t kBatch = 256;
    struct Queued {
        uint32_t hash;
        uint32_t keySize;
        uint32_t valueSize;
    };
    std::vector<Queued> queue_;
    CString queued_;   // their keys and values, one after the other

    std::vector<Slot> slots_;   // open addressing, linear probing
    size_t count_ = 0;
    uint64_t clock_ = 0;
};

CAssociationList::CAssociationList(const CString& listName) : ListName(listName) {
    CString reason;
    SnapshotProfile(Unread, reason);
}

CAssociationList::Pairs& CAssociationList::Loaded() const {
    if (!Store) {
        Store = std::make_unique<Pairs>();
        Unread.Read([&](const CProfileEditor& profile) { Store->ReadFrom(profile, ListName); });
        // Additions made before the list was first looked at.
        for (const Change& change : Changes) Store->Put(change.key, change.value);
        Base = Unread.Generation();
        Unread = CProfileSnapshot();
    }
    return *Store;
}

CAssociationList::Pairs& CAssociationList::Positioned() const {
    Pairs& pairs = Loaded();
    ApplyRecent();
    return pairs;
}

void CAssociationList::ApplyRecent() const {
    if (!Added || Added->Empty()) return;
    Added->Drain([this](std::string_view key, std::string_view value) {
        Changes.push_back(Change{true, CString(key), CString(value)});
        // A list not looked at yet takes its additions when it is.
        if (Store) Store->Put(Changes.back().key, Changes.back().value);
    });
    // The log keeps what a replay needs, not every repetition: four times
    // what the last compaction kept, so each compaction looks at about one
    // and a third changes for every change it follows.
    if (Changes.size() >= 4 * CompactedSize + 64) CompactChanges();
}

bool CAssociationList::HasChanges() const { return !Changes.empty() || (Added && !Added->Empty()); }

CAssociationList::~CAssociationList() {
    if (HasChanges()) Save();
}

bool CAssociationList::Save(CString* reason) {
    CString why;
    const bool ok = SaveLists({this}, why);
    if (reason) *reason = why;
    return ok;
}

bool CAssociationList::SaveLists(std::initializer_list<CAssociationList*> lists, CString& reason) {
    bool any = false;
    for (const CAssociationList* list : lists) {
        list->ApplyRecent();
        any = any || list->HasChanges();
    }
    if (!any) return true;
    std::vector<Applied> applied(lists.size());
    CProfileSnapshot written;
    const bool ok = EditProfile(
        [&](CProfileEditor& editor) {
            size_t i = 0;
            for (const CAssociationList* list : lists) {
                applied[i] = list->HasChanges() ? list->ApplyTo(editor) : Applied{};
                ++i;
            }
        },
        reason, &written);
    if (!ok) return false;
    size_t i = 0;
    for (CAssociationList* list : lists) {
        if (list->HasChanges()) list->Adopt(std::move(applied[i]), written);
        ++i;
    }
    return true;
}

CAssociationList::Applied CAssociationList::ApplyTo(CProfileEditor& editor) const {
    Applied applied;
    if (!Store && Changes.size() <= kFewAdditions) {
        bool fit = true;   // a pair that a read would cut is kept whole in memory instead
        for (const Change& change : Changes) fit = fit && change.key.size() + 1 + change.value.size() < kProfileValueMax;
        if (fit) {
            WriteAdditions(editor);
            applied.fromProfile = true;
            return applied;
        }
    }
    // When the profile holds what this list was read from, replaying the
    // additions on it gives the pairs this list holds: they are written as
    // they are, without reading the list again.
    const Pairs* result = &Loaded();
    if (!Base || *Base != editor.Generation() || editor.SetsEntriesStartingWith(ProgramSection(), ListName)) {
        auto& merged = applied.merged;
        merged = std::make_unique<Pairs>();
        merged->ReadFrom(editor, ListName);
        for (const Change& change : Changes) {
            if (change.added) merged->Put(change.key, change.value);
            else merged->RemovePair(change.key, change.value);
        }
        result = merged.get();
    }
    // Only entries that do not already hold their pair are set.
    CString name = ListName;
    int i = 0;
    result->ForEach([&](const CString& key, const CString& value, int entry) {
        if (entry != i) editor.Set(ProgramSection(), EntryName(name, ListName.size(), i), key + kSeparator + value);
        ++i;
    });
    // The empty entry ends the list for the next reading; longer leftovers stay unread.
    editor.Set(ProgramSection(), EntryName(name, ListName.size(), i), CString());
    return applied;
}

// The same entries as reading the list, replaying the additions and writing
// it, for additions only: a pair of an added key goes, the later pairs move
// up, and each added pair follows at the end (of one key added twice, the
// last).
void CAssociationList::WriteAdditions(CProfileEditor& editor) const {
    std::vector<const Change*> added;
    for (size_t j = 0; j < Changes.size(); ++j) {
        bool again = false;
        for (size_t k = j + 1; k < Changes.size(); ++k) again = again || Changes[k].key == Changes[j].key;
        if (!again) added.push_back(&Changes[j]);
    }
    CString name = ListName;
    int at = 0;   // where the next pair goes
    editor.ReadList(ProgramSection(), ListName, [&](int i, std::string_view entry) {
        const size_t bar = entry.find(kSeparator);
        if (bar == std::string_view::npos) return;
        const std::string_view key = entry.substr(0, bar);
        bool replaced = false;
        for (const Change* change : added) replaced = replaced || ComparesAs(key, change->key);
        if (replaced) return;
        if (at != i || !WrittenAsItIs(entry, bar))
            editor.Set(ProgramSection(), EntryName(name, ListName.size(), at),
                       Compared(key) + kSeparator + Compared(entry.substr(bar + 1)));
        ++at;
    });
    for (const Change* change : added)
        editor.Set(ProgramSection(), EntryName(name, ListName.size(), at++), change->key + kSeparator + change->value);
    editor.Set(ProgramSection(), EntryName(name, ListName.size(), at), CString());
}

void CAssociationList::Adopt(Applied applied, const CProfileSnapshot& written) {
    if (applied.fromProfile) {
        Store.reset();   // read again, from what was written, when first used
        Unread = written;
    } else {
        if (applied.merged) Store = std::move(applied.merged);
        Unread = CProfileSnapshot();
    }
    Base.reset();   // the profile now holds what was written, not a parse of it
    Changes.clear();
    CompactedSize = 0;
}

void CAssociationList::DiscardChanges() {
    // The list keeps what it was told; only the profile does not learn it.
    if (HasChanges()) Positioned();
    Changes.clear();
    CompactedSize = 0;
    Base.reset();   // Store holds more than what it was read from
}

int CAssociationList::GetCount() const { return Positioned().Count(); }
CString CAssociationList::GetKey(int i) const { return Positioned().KeyAt(i); }
CString CAssociationList::GetValue(int i) const { return Positioned().ValueAt(i); }

int CAssociationList::IndexOf(const CString& key) const { return Positioned().PositionOf(BlankTrimmed(key)); }

CString CAssociationList::Lookup(const CString& key) const {
    // An addition not applied yet gives its key's only pair; the others it
    // leaves as they are.
    const std::string_view k = BlankTrimmed(key);
    if (Added)
        if (const auto value = Added->ValueOf(k)) return CString(*value);
    const CString* value = Loaded().ValueOf(k);
    return value ? *value : CString();
}

void CAssociationList::Add(const CString& key, const CString& value, bool allowSame) {
    // Called for every record a run writes: the texts are looked at where
    // they are, and copied only for a key or value not added since the last
    // apply.
    const std::string_view k = BlankTrimmed(key);
    const std::string_view v = BlankTrimmed(value);
    if (k.empty() || v.empty()) return;
    if (!allowSame && EqualsNoCaseAZ(k, v)) return;
    uint32_t hash;
    if (!StorableKeyHash(k, hash) || HoldsLineBreak(v)) return;
    if (!Added) Added = std::make_unique<Recent>();
    Added->Add(k, hash, v);
}

// An addition replaces every earlier pair of its key, so every earlier change
// of that key replays to nothing: dropping them leaves the same result.
void CAssociationList::CompactChanges() const {
    // The keys added later, in an open-addressed table of positions in the
    // log: no allocation per key, unlike a node-based set.
    size_t slots = 64;
    while (slots < 2 * Changes.size()) slots *= 2;
    constexpr uint32_t kFree = UINT32_MAX;
    std::vector<uint32_t> addedLater(slots, kFree);
    // True when the key of change i was added later; an addition's key is
    // then taken into the table.
    auto addedAfter = [&](size_t i) {
        const CString& key = Changes[i].key;
        for (size_t at = FoldedHash(key) & (slots - 1);; at = (at + 1) & (slots - 1)) {
            if (addedLater[at] == kFree) {
                if (Changes[i].added) addedLater[at] = static_cast<uint32_t>(i);
                return false;
            }
            if (Changes[addedLater[at]].key == key) return true;
        }
    };
    std::vector<bool> keep(Changes.size());
    for (size_t i = Changes.size(); i-- > 0;) keep[i] = !addedAfter(i);
    size_t kept = 0;
    for (size_t i = 0; i < Changes.size(); ++i)
        if (keep[i]) {
            if (kept != i) Changes[kept] = std::move(Changes[i]);
            ++kept;
        }
    Changes.erase(Changes.begin() + static_cast<std::ptrdiff_t>(kept), Changes.end());
    CompactedSize = Changes.size();
}

void CAssociationList::RemoveAt(int i) {
    Pairs& pairs = Positioned();
    Changes.push_back(Change{false, pairs.KeyAt(i), pairs.ValueAt(i)});
    pairs.RemoveAt(i);
    Base.reset();   // a replayed removal takes the first equal pair, which may be another
}

void CAssociationList::RemoveAll() {
    Pairs& pairs = Positioned();
    pairs.ForEach([this](const CString& key, const CString& value, int) { Changes.push_back(Change{false, key, value}); });
    pairs.Clear();
    Base.reset();
}
