#include "platform/profile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/os.h"
#include "platform/program_identity.h"
#include "platform/safe_file.h"

namespace {

CString g_profilePath;
CString g_lastError;
long long g_failAfterBytes = -1;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

CString EnvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? CString(v) : CString();
}

constexpr uint32_t kNoSection = UINT32_MAX;
// Longer files are not read as a profile: offsets into one fit 32 bits.
constexpr size_t kProfileFileMax = UINT32_MAX - 1;

// IsBlankChar, inline: space, tab, LF, VT, FF, CR. Parsing a large profile
// asks it for nearly every byte.
inline bool Blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Blanks inside a line: without the line ends.
inline bool IsInlineBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
// True when the text holds '\r' or '\n' (or '=' too, with equals).
inline bool HoldsLineEnd(std::string_view s, bool equals = false) {
    for (const char c : s)
        if (c == '\r' || c == '\n' || (equals && c == '=')) return true;
    return false;
}

std::string_view TrimmedLeft(std::string_view s) {
    size_t first = 0;
    while (first < s.size() && Blank(s[first])) ++first;
    return s.substr(first);
}

std::string_view Trimmed(std::string_view s) {
    size_t first = 0;
    size_t last = s.size();
    while (first < last && Blank(s[first])) ++first;
    while (last > first && Blank(s[last - 1])) --last;
    return s.substr(first, last - first);
}

// One line of the file: [begin, contentEnd) is its text, [contentEnd, next)
// its end (LF, CR LF, a lone CR, or nothing at the end of the file); every
// kind of line end ends a line, so a file edited on any system reads the
// same, its last line included.
struct LineAt {
    size_t contentEnd = 0;
    size_t next = 0;
};
LineAt LineFrom(std::string_view text, size_t pos) {
    const char* const data = text.data();
    const size_t size = text.size();
    const void* lf = std::memchr(data + pos, '\n', size - pos);
    size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : size;
    if (const void* cr = std::memchr(data + pos, '\r', end - pos)) end = static_cast<size_t>(static_cast<const char*>(cr) - data);
    size_t next = end;
    if (end < size) next = (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') ? end + 2 : end + 1;
    return LineAt{end, next};
}

// What a line is: "[name]" (a section), "name=value" (an entry), or other
// (blank, a comment, anything else). Names are trimmed.
struct LineKind {
    enum Kind { Other, Section, Entry } kind = Other;
    std::string_view name;
    size_t valueBegin = 0;   // entries: just after '='
};
LineKind KindOf(std::string_view text, size_t begin, size_t contentEnd) {
    size_t t = begin;
    if (begin == 0 && text.substr(0, 3) == kBom) t = 3;
    while (t < contentEnd && Blank(text[t])) ++t;
    const std::string_view body = text.substr(t, contentEnd - t);
    LineKind line;
    if (!body.empty() && body[0] == '[') {
        const size_t close = body.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            line.kind = LineKind::Section;
            line.name = Trimmed(body.substr(1, close - 1));
        }
    } else if (!body.empty() && body[0] != ';') {
        if (const size_t eq = body.find('='); eq != std::string_view::npos) {
            line.kind = LineKind::Entry;
            line.name = Trimmed(body.substr(0, eq));
            line.valueBegin = t + eq + 1;
        }
    }
    return line;
}

// A hash of a name as it compares: the case of a to z folded, eight bytes at
// a time, so indexing a large profile costs little more than reading it.
uint64_t FoldedHash(std::string_view name, uint64_t seed) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    auto fold = [](uint64_t x) {
        const uint64_t low7 = x & (0x7F * kOnes);
        const uint64_t fromA = low7 + (0x80 - 'a') * kOnes;       // top bit set from 'a' up
        const uint64_t pastZ = low7 + (0x80 - 'z' - 1) * kOnes;   // top bit set past 'z'
        const uint64_t lower = fromA & ~pastZ & ~x & (0x80 * kOnes);
        return x ^ (lower >> 2);                                   // 0x80 >> 2 is the case bit
    };
    uint64_t h = seed ^ (name.size() * kMul);
    size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, name.data() + i, 8);
        h = (h ^ fold(word)) * kMul;
        h ^= h >> 29;
    }
    if (i < name.size()) {
        uint64_t word = 0;
        std::memcpy(&word, name.data() + i, name.size() - i);
        h = (h ^ fold(word)) * kMul;
        h ^= h >> 29;
    }
    return h;
}

// Names compare trimmed and without regard to the case of A to Z.
CString NameKey(std::string_view name) { return ComparisonForm(name); }
CString EntryKey(std::string_view section, std::string_view entry) {
    return NameKey(section) + '\n' + NameKey(entry);
}

std::string_view DecodedView(std::string_view raw, size_t limit = kProfileValueMax) {
    std::string_view v = Trimmed(raw);
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    return v.substr(0, limit);
}

// Written so that DecodedView gives the value back unchanged.
CString EncodeValue(const CString& value) {
    bool quoted = value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0];
    if (quoted || Trimmed(value).size() != value.size()) return "\"" + value + "\"";
    return value;
}

bool StorableName(const CString& name) {
    return !Trimmed(name).empty() && !HoldsLineEnd(name);
}

bool Storable(const CString& section, const CString& entry, const CString& value) {
    if (!StorableName(section) || !StorableName(entry) || HoldsLineEnd(value))
        return false;
    if (section.find(']') != std::string::npos || entry.find('=') != std::string::npos) return false;
    const std::string_view trimmedEntry = Trimmed(entry);
    return trimmedEntry[0] != ';' && trimmedEntry[0] != '[';
}

// True for an empty text or one whose last line (its end ignored) is blank.
bool LastLineBlank(std::string_view text) {
    if (text.empty()) return true;
    size_t end = text.size();
    if (end >= 2 && text.substr(end - 2) == "\r\n") end -= 2;
    else if (text[end - 1] == '\n' || text[end - 1] == '\r') end -= 1;
    const size_t before = end == 0 ? std::string_view::npos : text.find_last_of("\r\n", end - 1);
    const size_t start = before == std::string_view::npos ? 0 : before + 1;
    return TrimBlanks(text.substr(start, end - start)).empty();
}

struct NameHash {
    size_t operator()(const CString& s) const { return std::hash<std::string>()(s); }
};

}  // namespace

// ---- the parsed file -------------------------------------------------------

// The text of the file with an index of its entries. Only the first section
// of a name counts, and in it the first entry of a name, as on Windows.
// Without a table of its lines: a large profile costs its own bytes and an
// index of its entries, and the lines are found again when needed.
struct CProfileText {
    struct SectionInfo {
        size_t appendAt = 0;   // just after the header or the last entry of the section
        uint32_t ordinal = 0;
    };
    // Where the entries of the section with this ordinal lie.
    struct Range {
        size_t begin = 0;
        size_t end = 0;
        uint32_t ordinal = 0;
        size_t entries = 0;
    };
    // Open addressing: where an entry's name begins (plus one; 0 is free)
    // and the upper half of its hash, so most misses never touch the text.
    struct Slot {
        uint32_t tag = 0;
        uint32_t name = 0;
    };
    // An entry's line, found again from where its name begins.
    struct EntrySpan {
        size_t nameEnd = 0;
        size_t valueBegin = 0;
        size_t contentEnd = 0;
    };

    std::string text;
    std::string eol = "\r\n";   // the end of the first line; new lines end so
    std::unordered_map<CString, SectionInfo, NameHash> sections;   // NameKey -> where it is
    std::vector<Range> ranges;    // in file order
    uint64_t generation = 0;      // tells one parse from every other; 0 for no file
    bool indexed = false;

    void Parse(std::string bytes) {
        text = std::move(bytes);
        Index();
    }
    // Finds the sections of text and where their entries lie; until then
    // only the text is there. The entries are hashed when first looked up by
    // name, which reading a whole list does not need.
    void Index() {
        static uint64_t parses = 0;
        generation = ++parses;
        indexed = true;
        sections.clear();
        ranges.clear();
        hashed_ = false;
        lists_.clear();
        lastQuery_.reset();
        nextHint_ = 0;
        entries_ = 0;
        SectionInfo* current = nullptr;   // the section that counts, while in one
        ForEachLine(0, text.size(), [&](size_t pos, const LineAt& line, const LineKind& kind) {
            if (pos == 0 && line.next > line.contentEnd) eol = text.substr(line.contentEnd, line.next - line.contentEnd);
            if (kind.kind == LineKind::Section) {
                if (current) ranges.back().end = pos;
                const auto [it, first] =
                    sections.try_emplace(NameKey(kind.name), SectionInfo{line.next, static_cast<uint32_t>(sections.size())});
                current = first ? &it->second : nullptr;
                if (current) ranges.push_back(Range{line.next, text.size(), current->ordinal});
            } else if (current && kind.kind == LineKind::Entry) {
                current->appendAt = line.next;
                ++ranges.back().entries;
                ++entries_;
            }
        });
    }

    // The entries of a section that counts, in file order:
    // each(name begin, name, value as the file holds it).
    template <class Each>
    void ForEachEntry(const Range& range, Each&& each) const {
        ForEachLine(range.begin, range.end, [&](size_t, const LineAt& line, const LineKind& kind) {
            if (kind.kind != LineKind::Entry) return;
            each(static_cast<size_t>(kind.name.data() - text.data()), kind.name,
                 std::string_view(text).substr(kind.valueBegin, line.contentEnd - kind.valueBegin));
        });
    }
    const Range* RangeOf(std::string_view section) const {
        const uint32_t ordinal = SectionOrdinal(section);
        for (const Range& range : ranges)
            if (range.ordinal == ordinal) return &range;
        return nullptr;
    }

    // The entries of a section named start + a number (in decimal, as
    // std::to_string writes it): where the name of the first of each number
    // begins, plus one; 0 for none. Complete, so a lookup of such a name needs
    // nothing else.
    struct NumberedEntries {
        uint32_t ordinal = 0;
        CString start;
        std::vector<uint32_t> first;                 // numbers below the section's count of entries
        std::unordered_map<uint32_t, uint32_t> far;  // the others
        uint32_t At(uint32_t number) const {
            if (number < first.size()) return first[number];
            const auto it = far.find(number);
            return it == far.end() ? 0 : it->second;
        }
    };
    // The number that name holds after start, if it is start + a number.
    static std::optional<uint32_t> NumberIn(std::string_view name, std::string_view start) {
        if (name.size() <= start.size() || !EqualsNoCaseAZ(name.substr(0, start.size()), start)) return std::nullopt;
        const std::string_view digits = name.substr(start.size());
        if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
        uint64_t number = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + static_cast<uint64_t>(c - '0');
        }
        if (number > INT_MAX) return std::nullopt;
        return static_cast<uint32_t>(number);
    }
    // Made in one pass over the section when first asked for; start holds no
    // blank at its beginning, no '=' and no line end.
    const NumberedEntries* Numbered(const Range& range, std::string_view start) const {
        for (const NumberedEntries& list : lists_)
            if (list.ordinal == range.ordinal && list.start == start) return &list;
        NumberedEntries list;
        list.ordinal = range.ordinal;
        list.start = CString(start);
        ForEachEntry(range, [&](size_t nameBegin, std::string_view name, std::string_view) {
            const std::optional<uint32_t> number = NumberIn(name, start);
            if (!number) return;
            const auto at = static_cast<uint32_t>(nameBegin + 1);
            if (*number < range.entries) {
                if (*number >= list.first.size()) list.first.resize(*number + 1);
                if (list.first[*number] == 0) list.first[*number] = at;
            } else {
                list.far.emplace(*number, at);   // the first of a number stays
            }
        });
        lists_.push_back(std::move(list));
        return &lists_.back();
    }

    size_t EntryCount() const { return entries_; }   // entries in sections that count

    EntrySpan SpanAt(size_t nameBegin) const {
        const size_t eq = text.find('=', nameBegin);
        size_t nameEnd = eq;
        while (nameEnd > nameBegin && Blank(text[nameEnd - 1])) --nameEnd;
        return EntrySpan{nameEnd, eq + 1, LineFrom(text, eq + 1).contentEnd};
    }
    std::string_view ValueText(size_t nameBegin) const {
        const EntrySpan span = SpanAt(nameBegin);
        return std::string_view(text).substr(span.valueBegin, span.contentEnd - span.valueBegin);
    }
    // The entry that counts for a name: where its name begins and its value
    // as the file holds it.
    struct Found {
        size_t nameBegin = 0;
        std::string_view rawValue;
    };
    std::optional<Found> Find(std::string_view section, std::string_view entry) const {
        const std::string_view name = Trimmed(entry);
        // Stored names hold no '=' and no line end.
        if (HoldsLineEnd(name, true)) return std::nullopt;
        const uint32_t ordinal = SectionOrdinal(section);
        if (ordinal == kNoSection) return std::nullopt;
        // A member of a list read before needs no index of every name.
        for (const NumberedEntries& list : lists_) {
            if (list.ordinal != ordinal) continue;
            const std::optional<uint32_t> number = NumberIn(name, list.start);
            if (!number) continue;
            const uint32_t at = list.At(*number);
            if (at == 0) return std::nullopt;
            return Found{at - 1, ValueText(at - 1)};
        }
        if (!hashed_) Hash();
        // Lists are read entry after entry, and are stored so: the line after
        // the last one found is tried first.
        if (nextHint_ < text.size()) {
            size_t t = nextHint_;
            if (t == 0 && std::string_view(text).substr(0, 3) == kBom) t = 3;
            while (t < text.size() && IsInlineBlank(text[t])) ++t;
            if (t < text.size() && text[t] != '[' && text[t] != ';') {
                const size_t eq = EqualsAfter(t, ordinal, name);
                if (eq != kNotThere && !std::binary_search(shadowed_.begin(), shadowed_.end(), t)) return Hit(t, eq);
            }
        }
        const uint64_t hash = FoldedHash(name, ordinal);
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.name == 0) return std::nullopt;
            if (slot.tag != static_cast<uint32_t>(hash >> 32)) continue;
            if (const size_t eq = EqualsAfter(slot.name - 1, ordinal, name); eq != kNotThere) return Hit(slot.name - 1, eq);
        }
    }

private:
    uint32_t OrdinalAt(size_t offset) const {
        auto it = std::upper_bound(ranges.begin(), ranges.end(), offset,
                                   [](size_t at, const Range& range) { return at < range.begin; });
        if (it == ranges.begin()) return kNoSection;
        --it;
        return offset < it->end ? it->ordinal : kNoSection;
    }
    static constexpr size_t kNotThere = SIZE_MAX;
    Found Hit(size_t nameBegin, size_t eq) const {
        const LineAt line = LineFrom(text, eq + 1);
        nextHint_ = line.next;
        return Found{nameBegin, std::string_view(text).substr(eq + 1, line.contentEnd - eq - 1)};
    }
    // Where the '=' is when the entry whose name begins at `at` has this name
    // (which holds no '=' or line end) and lies in this section; else kNotThere.
    size_t EqualsAfter(size_t at, uint32_t ordinal, std::string_view name) const {
        if (at + name.size() > text.size()) return kNotThere;
        const std::string_view stored(text.data() + at, name.size());
        if (std::memcmp(stored.data(), name.data(), name.size()) != 0 && !EqualsNoCaseAZ(stored, name)) return kNotThere;
        size_t after = at + name.size();
        while (after < text.size() && IsInlineBlank(text[after])) ++after;
        if (after == text.size() || text[after] != '=' || OrdinalAt(at) != ordinal) return kNotThere;
        return after;
    }
    // each(line begin, line, kind) for the lines that begin in [from, to).
    template <class Each>
    void ForEachLine(size_t from, size_t to, Each&& each) const {
        const std::string_view all(text);
        for (size_t pos = from; pos < to;) {
            const LineAt line = LineFrom(all, pos);
            each(pos, line, KindOf(all, pos, line.contentEnd));
            pos = line.next;
        }
    }
    // The index by name of the entries that count (the first of a name in
    // its section), built at the first lookup by name.
    void Hash() const {
        hashed_ = true;
        shadowed_.clear();
        size_t capacity = 16;
        while (capacity < 2 * entries_ + 2) capacity *= 2;
        slots_.assign(capacity, Slot{});
        const size_t mask = capacity - 1;
        // Hashing runs a few entries ahead of the inserts, and the slot each
        // insert needs is fetched meanwhile, as the slots lie at random.
        constexpr size_t kAhead = 16;
        std::pair<uint64_t, size_t> ahead[kAhead];   // hash, name begin
        size_t queued = 0;
        for (const Range& range : ranges) {
            ForEachEntry(range, [&](size_t nameBegin, std::string_view name, std::string_view) {
                const uint64_t hash = FoldedHash(name, range.ordinal);
                if (queued >= kAhead) Insert(ahead[queued % kAhead].first, ahead[queued % kAhead].second);
                __builtin_prefetch(&slots_[hash & mask]);
                ahead[queued++ % kAhead] = {hash, nameBegin};
            });
        }
        // In file order, so the first entry of a name is the one indexed.
        for (size_t i = queued > kAhead ? queued - kAhead : 0; i < queued; ++i)
            Insert(ahead[i % kAhead].first, ahead[i % kAhead].second);
    }
    void Insert(uint64_t hash, size_t nameBegin) const {
        const size_t mask = slots_.size() - 1;
        const std::string_view name(text.data() + nameBegin, SpanAt(nameBegin).nameEnd - nameBegin);
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.name == 0) {
                slot = Slot{static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(nameBegin + 1)};
                return;
            }
            if (slot.tag == static_cast<uint32_t>(hash >> 32) &&
                EqualsAfter(slot.name - 1, OrdinalAt(nameBegin), name) != kNotThere) {
                shadowed_.push_back(nameBegin);
                return;
            }
        }
    }
    // Reads come in long runs for one section: its lookup is kept.
    uint32_t SectionOrdinal(std::string_view section) const {
        if (lastQuery_ && lastQuery_->first == section) return lastQuery_->second;
        const auto it = sections.find(NameKey(section));
        const uint32_t ordinal = it == sections.end() ? kNoSection : it->second.ordinal;
        lastQuery_.emplace(CString(section), ordinal);
        return ordinal;
    }
    size_t entries_ = 0;   // in sections that count
    mutable bool hashed_ = false;
    mutable std::vector<Slot> slots_;
    mutable std::vector<size_t> shadowed_;   // entries not indexed: a name seen before in their section
    mutable std::optional<std::pair<CString, uint32_t>> lastQuery_;
    mutable size_t nextHint_ = 0;
    mutable std::deque<NumberedEntries> lists_;   // a deque: the lists stay where they are
};

namespace {

enum class ReadResult { Ok, Missing, Failed };

// The file as last read, parsed once. A read that finds the same file with
// the same stamp uses it without reading the bytes again, but only when the
// stamp was older than the read that took it: a change made in the same
// clock tick could carry the same stamp, so then the bytes are read and
// compared. A save reads the bytes again in any case, and our own writes end
// the cache.
struct ProfileCache {
    CString path;
    std::shared_ptr<CProfileText> file;   // snapshots may still hold an older one
    FileStamp stamp;
    bool valid = false;
    bool stampTrusted = false;
};
ProfileCache g_cache;

// Per profile path: the first read of it failed, so it is never written.
struct Frozen {
    CString path;
    CString reason;
    bool checked = false;
};
Frozen g_frozen;

// Reads the whole file into text. When `known` is given, the bytes are first
// compared with it as they come, and a file that holds exactly those bytes
// sets `same` and leaves text empty: a save of a large unchanged profile then
// needs no second copy of it.
ReadResult ReadBytes(const CString& path, const std::string* known, std::string& text, bool& same, FileStamp& stamp,
                     int& err) {
    err = 0;
    same = false;
    text.clear();
    CFd fd(OpenFileDescriptor(path, false, false));
    if (fd.Get() < 0) {
        err = errno;
        return err == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    int64_t fileSize = 0;
    if ((err = SizeOfDescriptor(fd.Get(), fileSize)) != 0) return ReadResult::Failed;
    if (static_cast<unsigned long long>(fileSize) > kProfileFileMax) {
        err = EFBIG;
        return ReadResult::Failed;
    }
    auto readSome = [&](char* into, size_t room) {
        for (;;) {
            const ssize_t n = ::read(fd.Get(), into, room);
            if (n >= 0 || errno != EINTR) return n;
        }
    };
    size_t have = 0;
    bool matching = known != nullptr;
    if (matching) {
        char chunk[65536];
        for (;;) {
            const ssize_t n = readSome(chunk, sizeof chunk);
            if (n < 0) {
                err = errno;
                return ReadResult::Failed;
            }
            if (n == 0) break;
            const auto got = static_cast<size_t>(n);
            if (matching && have + got <= known->size() && std::memcmp(known->data() + have, chunk, got) == 0) {
                have += got;
                continue;
            }
            if (matching) {
                text.reserve(std::max(static_cast<size_t>(fileSize), have + got));
                text.assign(*known, 0, have);
                matching = false;
            }
            text.append(chunk, got);
            have += got;
            if (have > kProfileFileMax) {
                err = EFBIG;
                return ReadResult::Failed;
            }
        }
        if (matching && have == known->size()) same = true;
        else if (matching) text.assign(*known, 0, have);
    } else {
        // Straight into the text; it grows if the file grew meanwhile.
        text.resize(static_cast<size_t>(fileSize) + 1);
        for (;;) {
            if (have == text.size()) text.resize(text.size() * 2);
            const ssize_t n = readSome(text.data() + have, text.size() - have);
            if (n < 0) {
                err = errno;
                return ReadResult::Failed;
            }
            if (n == 0) break;
            have += static_cast<size_t>(n);
            if (have > kProfileFileMax) {
                err = EFBIG;
                return ReadResult::Failed;
            }
        }
        text.resize(have);
    }
    // Taken after the read: a change made while it read shows in the stamp.
    StampOfDescriptor(fd.Get(), stamp);
    return ReadResult::Ok;
}

// Reads the profile; a file that is not there reads as an empty one. With
// reuse, an unchanged file is taken from the cache (see ProfileCache).
using FileRef = std::shared_ptr<CProfileText>;   // indexed, except a written text not read yet

const FileRef& NoFile() {
    static const FileRef empty = [] {
        auto file = std::make_shared<CProfileText>();
        file->indexed = true;   // nothing to index; generation 0
        return file;
    }();
    return empty;
}

ReadResult LoadProfile(const CString& path, FileRef& file, int& err, bool reuse) {
    file = NoFile();
    err = 0;
    if (reuse && g_cache.valid && g_cache.stampTrusted && g_cache.path == path && g_frozen.checked &&
        g_frozen.path == path) {
        if (FileStamp now; StampOfFile(path, now) && now == g_cache.stamp) {
            file = g_cache.file;
            return ReadResult::Ok;
        }
    }
    const int64_t started = FileClockNowNs();
    std::string text;
    FileStamp stamp;
    bool same = false;
    const bool cached = g_cache.valid && g_cache.path == path;
    const ReadResult result = ReadBytes(path, cached ? &g_cache.file->text : nullptr, text, same, stamp, err);
    // The first read decides whether this program may ever write the file:
    // one it could not read would lose what it holds.
    if (!g_frozen.checked || g_frozen.path != path) {
        g_frozen = Frozen{path, CString(), true};
        if (result == ReadResult::Failed) g_frozen.reason = std::strerror(err);
    }
    if (result != ReadResult::Ok) return result;
    if (!cached || !same) {
        auto fresh = std::make_shared<CProfileText>();
        fresh->Parse(std::move(text));
        g_cache.path = path;
        g_cache.file = std::move(fresh);
        g_cache.valid = true;
    }
    g_cache.stamp = stamp;
    g_cache.stampTrusted = stamp.modifiedNs < started && stamp.changedNs < started;
    file = g_cache.file;
    return ReadResult::Ok;
}

// The profile file itself: through a link to the file it points at.
CString ProfileFilePath() {
    return RealPathOr(GetProfilePath());
}

}  // namespace

// ---- CProfileEditor ----------------------------------------------------------

CProfileEditor::CProfileEditor(const CProfileText& file) : file_(file) {}
CProfileEditor::~CProfileEditor() = default;

CString CProfileEditor::Get(const CString& section, const CString& entry, const CString& defaultValue) const {
    if (std::string_view value; Peek(section, entry, value)) return CString(value);
    CString value = defaultValue;
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (value.size() > kProfileValueMax) value.resize(kProfileValueMax);
    return value;
}

bool CProfileEditor::Peek(const CString& section, const CString& entry, std::string_view& value) const {
    if (!values_.empty()) {
        if (auto it = values_.find(EntryKey(section, entry)); it != values_.end()) {
            value = std::string_view(it->second.value).substr(0, kProfileValueMax);
            return true;
        }
    }
    const auto found = file_.Find(section, entry);
    if (found) value = DecodedView(found->rawValue);
    return found.has_value();
}

bool CProfileEditor::Set(const CString& section, const CString& entry, const CString& value) {
    if (!Storable(section, entry, value)) return false;
    const CString key = EntryKey(section, entry);
    if (auto it = values_.find(key); it != values_.end()) {
        if (it->second.value != value) {
            it->second.value = value;
            changed_ = true;
        }
        return true;
    }
    const auto found = file_.Find(section, entry);
    // Writing what is already there changes nothing.
    if (found && DecodedView(found->rawValue, std::string::npos) == value) return true;
    Change change;
    change.value = value;
    if (found) change.entryAt = found->nameBegin;
    change.section = CString(Trimmed(section));
    change.entry = CString(Trimmed(entry));
    change.order = values_.size();
    values_.emplace(key, std::move(change));
    changed_ = true;
    return true;
}

void CProfileEditor::ReadList(const CString& section, const CString& prefix,
                              const std::function<void(int, std::string_view)>& each) const {
    const CProfileText::Range* range = file_.RangeOf(section);
    const std::string_view start = TrimmedLeft(prefix);
    // Entries set in this edit, or a name no entry can have: one by one.
    if (!range || SetsEntriesStartingWith(section, prefix) || HoldsLineEnd(start, true)) {
        CString name = prefix;
        std::string_view value;
        for (int i = 0;; ++i) {
            name.resize(prefix.size());
            name += std::to_string(i);
            if (!Peek(section, name, value) || value.empty()) return;
            each(i, value);
        }
    }
    // A list that goes on without a gap has fewer members than the section
    // has entries.
    const CProfileText::NumberedEntries& list = *file_.Numbered(*range, start);
    for (size_t i = 0; i < list.first.size() && list.first[i] != 0; ++i) {
        const std::string_view value = DecodedView(file_.ValueText(list.first[i] - 1));
        if (value.empty()) return;
        each(static_cast<int>(i), value);
    }
}

bool CProfileEditor::SetsEntriesStartingWith(const CString& section, const CString& prefix) const {
    // Trimming the prefix can only make it match more names.
    const CString start = EntryKey(section, prefix);
    for (const auto& [key, change] : values_)
        if (key.compare(0, start.size(), start) == 0) return true;
    return false;
}

uint64_t CProfileEditor::Generation() const { return file_.generation; }

size_t CProfileEditor::EntriesAtMost() const { return file_.EntryCount() + values_.size(); }

std::string CProfileEditor::Text() const {
    const std::string& text = file_.text;
    const std::string& eol = file_.eol;

    // What goes where: changed entries, entries added after a section's last
    // entry, and new sections at the end, each in the order they were set.
    std::vector<std::pair<size_t, const Change*>> replaced;                 // name begin
    std::map<size_t, std::vector<const Change*>> appended;                  // offset
    std::vector<CString> newSections;
    std::unordered_map<CString, std::vector<const Change*>, NameHash> inNewSections;
    std::vector<const Change*> ordered(values_.size());
    for (const auto& [key, change] : values_) ordered[change.order] = &change;
    for (const Change* change : ordered) {
        if (change->entryAt) {
            replaced.emplace_back(*change->entryAt, change);
            continue;
        }
        const CString sectionKey = NameKey(change->section);
        if (auto it = file_.sections.find(sectionKey); it != file_.sections.end()) {
            appended[it->second.appendAt].push_back(change);
            continue;
        }
        auto& list = inNewSections[sectionKey];
        if (list.empty()) newSections.push_back(change->section);
        list.push_back(change);
    }
    std::sort(replaced.begin(), replaced.end());

    std::string out;
    out.reserve(text.size() + values_.size() * 48 + 64);
    size_t copied = 0;   // text before this is in out
    auto appendAt = appended.begin();
    auto flushAppends = [&](size_t upTo) {
        for (; appendAt != appended.end() && appendAt->first <= upTo; ++appendAt) {
            out.append(text, copied, appendAt->first - copied);
            copied = appendAt->first;
            // The last line had no end.
            if (copied > 0 && text[copied - 1] != '\n' && text[copied - 1] != '\r') out += eol;
            for (const Change* change : appendAt->second) out += change->entry + "=" + EncodeValue(change->value) + eol;
        }
    };
    for (const auto& [nameBegin, change] : replaced) {
        flushAppends(nameBegin);
        const CProfileText::EntrySpan span = file_.SpanAt(nameBegin);
        out.append(text, copied, span.nameEnd - copied);
        out += '=';
        out += EncodeValue(change->value);
        copied = span.contentEnd;   // its line end stays
    }
    flushAppends(text.size());
    out.append(text, copied, text.size() - copied);
    for (const CString& section : newSections) {
        if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += eol;
        if (!LastLineBlank(out)) out += eol;   // a blank line before a new section
        out += "[" + section + "]" + eol;
        for (const Change* change : inNewSections[NameKey(section)])
            out += change->entry + "=" + EncodeValue(change->value) + eol;
    }
    return out;
}

// ---- public operations -----------------------------------------------------

CString DefaultProfilePath() {
    const ProgramIdentity& program = GetProgramIdentity();
    CString folder = EnvOrEmpty(program.profileFolderVariable.c_str());
    if (folder.IsEmpty()) folder = UserConfigFolder(program.userFolder);
    while (folder.size() > 1 && IsPathSeparator(folder.back())) folder.pop_back();
    return folder + kPathSeparator + program.profileFile;
}

void SetProfilePath(const CString& path) {
    g_profilePath = path;
    g_frozen = Frozen{};
    g_cache.valid = false;   // a new start reads the file afresh
}

CString GetProfilePath() { return g_profilePath.IsEmpty() ? DefaultProfilePath() : g_profilePath; }

void FailProfileWritesAfterForTesting(long long bytes) {
    g_failAfterBytes = bytes;
    FailWritesAfterForTesting(bytes);
}

bool ProfileUnreadable(CString& reason) {
    const CString path = ProfileFilePath();
    if (!g_frozen.checked || g_frozen.path != path) {
        FileRef file;
        int err = 0;
        LoadProfile(path, file, err, true);
    }
    reason = g_frozen.reason;
    return !reason.IsEmpty();
}

CString GetProfileString(const CString& section, const CString& entry, const CString& defaultValue) {
    FileRef file;
    int err = 0;
    LoadProfile(ProfileFilePath(), file, err, true);
    return CProfileEditor(*file).Get(section, entry, defaultValue);
}

bool SnapshotProfile(CProfileSnapshot& snapshot, CString& reason) {
    int err = 0;
    const bool ok = LoadProfile(ProfileFilePath(), snapshot.file_, err, true) != ReadResult::Failed;
    reason = ok ? CString() : CString(std::strerror(err));
    return ok;
}

void CProfileSnapshot::Read(const std::function<void(const CProfileEditor&)>& read) const {
    if (file_ && !file_->indexed) file_->Index();
    read(CProfileEditor(file_ ? *file_ : *NoFile()));
}

uint64_t CProfileSnapshot::Generation() const {
    if (file_ && !file_->indexed) file_->Index();
    return file_ ? file_->generation : 0;
}

bool ReadProfile(const std::function<void(const CProfileEditor&)>& read, CString& reason) {
    CProfileSnapshot snapshot;
    const bool ok = SnapshotProfile(snapshot, reason);
    snapshot.Read(read);
    return ok;
}

bool EditProfile(const std::function<void(CProfileEditor&)>& edit, CString& reason, CProfileSnapshot* written) {
    reason.clear();
    const CString path = ProfileFilePath();
    if (CString frozen; ProfileUnreadable(frozen)) {
        reason = "it could not be read (" + frozen + "), so it is left as it is";
        return false;
    }

    int err = MakeFolders(FolderOf(path));
    if (err != 0) {
        reason = std::strerror(err);
        return false;
    }
    // One program at a time: the lock file beside the profile is held while
    // the file is read, changed and replaced.
    CFileLock lock;
    if ((err = lock.Lock(path + ".lock")) != 0) {
        reason = std::strerror(err);
        return false;
    }
    FileRef file;   // held for the editor, whatever reads happen meanwhile
    const ReadResult read = LoadProfile(path, file, err, false);   // under the lock: the bytes themselves
    if (read == ReadResult::Failed) {
        reason = std::strerror(err);   // never replace what could not be read
        return false;
    }
    CProfileEditor editor(*file);
    edit(editor);
    if (!editor.Changed()) {
        if (written) written->file_ = file;
        return true;
    }
    if (read == ReadResult::Ok && !MayWrite(path)) {
        reason = "the file is read-only";
        return false;
    }
    auto text = std::make_shared<CProfileText>();
    text->text = editor.Text();
    // Whatever the write did, the next read reads the file.
    g_cache.valid = false;
    try {
        if (g_failAfterBytes >= 0) FailWritesAfterForTesting(g_failAfterBytes);   // every save, not just the next
        ReplaceWithContent(path, text->text, 0600);
    } catch (const CFileException& error) {
        reason = error.Cause();
        return false;
    }
    if (written) written->file_ = std::move(text);   // indexed if someone reads it
    return true;
}

bool WriteProfileString(const CString& section, const CString& entry, const CString& value) {
    if (!Storable(section, entry, value)) return false;
    CString reason;
    const bool ok = EditProfile([&](CProfileEditor& editor) { editor.Set(section, entry, value); }, reason);
    g_lastError = ok ? CString() : reason;
    return ok;
}

const CString& GetLastProfileError() { return g_lastError; }
