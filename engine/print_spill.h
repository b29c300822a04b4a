#pragma once
// The prints a run wrote, kept until its output is in place and they go into
// the ledger in the order of their keys. A few megabytes stay in memory; a
// larger run writes them out in sorted runs to an unnamed temporary file and
// merges the runs when they are read, so memory does not grow with the input.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/siphash.h"
#include "platform/cstring.h"

// The five texts of a fingerprint, wherever they are stored.
struct CPrintView {
    std::string_view account;
    std::string_view date;
    std::string_view amount;
    std::string_view payee;
    std::string_view number;
};

// The five texts, each after its length: equal prints, equal strings.
std::string PackPrint(const CPrintView& print);

// What the ledger stores of a print: SipHash-2-4 (128 bits) of the five
// texts in order, each after its length as eight bytes little-endian, keyed
// by the ledger's own random key. A payee text is partly chosen by whoever
// charges the card; with an unkeyed hash it could be made to collide with
// another real transaction, while without the key no collision can be
// foreseen. Stored as 16 bytes, `high` (the first half of the result) then
// `low`, each big-endian: the bytes compare as the numbers do.
struct CPrintDigest {
    uint64_t high = 0;
    uint64_t low = 0;
    auto operator<=>(const CPrintDigest&) const = default;
};
CPrintDigest DigestOf(const CPrintView& print, const CSipKey& key);
constexpr size_t kDigestBytes = 16;
void StoreDigest(const CPrintDigest& digest, unsigned char* out);
CPrintDigest LoadDigest(const unsigned char* in);

// Digests of a run, each with a group (whose meaning is the caller's, e.g.
// the card) and a number (e.g. the record's), kept until they are read back
// by (group, digest, number). As CPrintSpill: a chunk stays in memory, more
// goes to an unnamed temporary file in sorted runs, merged as it is read.
class CDigestSpill {
public:
    struct Entry {
        uint32_t group = 0;
        uint32_t number = 0;
        CPrintDigest digest;
        bool operator<(const Entry& o) const {
            if (group != o.group) return group < o.group;
            if (digest != o.digest) return digest < o.digest;
            return number < o.number;
        }
    };
    explicit CDigestSpill(size_t chunkEntries = kDefaultChunkEntries);
    ~CDigestSpill();
    CDigestSpill(const CDigestSpill&) = delete;
    CDigestSpill& operator=(const CDigestSpill&) = delete;

    // False, with the problem, when the temporary file failed (a chunk is
    // written while the next fills: its failure shows at a later call).
    bool Add(const Entry& entry, CString& problem);
    size_t Size() const { return count_; }
    // Every entry once, in order. Stops when `each` returns false, and
    // returns false; also false, with the problem, when the file failed.
    using Each = std::function<bool(const Entry& entry)>;
    bool ForEachInOrder(const Each& each, CString& problem);
    void SetFolder(CString folder) { folder_ = std::move(folder); }
    bool UsesFile() const { return fd_ >= 0; }

    static constexpr size_t kDefaultChunkEntries = (8u << 20) / sizeof(Entry);

private:
    struct Run {
        uint64_t begin = 0;   // in entries
        uint64_t count = 0;
    };
    bool Flush(CString& problem);
    bool WaitForFlush(CString& problem);
    bool FileProblem(const char* what, int err, CString& problem);

    size_t chunkEntries_;
    CString folder_;
    std::vector<Entry> chunk_;
    std::vector<Entry> flushing_;   // the flusher's while it runs
    std::thread flusher_;
    int flushError_ = 0;
    std::exception_ptr flushException_;
    std::vector<Run> runs_;
    uint64_t fileEntries_ = 0;
    size_t count_ = 0;
    int fd_ = -1;
};

class CPrintSpill {
public:
    // chunkBytes: how much is sorted in memory before it goes to the file.
    explicit CPrintSpill(size_t chunkBytes = kDefaultChunkBytes);
    ~CPrintSpill();
    CPrintSpill(const CPrintSpill&) = delete;
    CPrintSpill& operator=(const CPrintSpill&) = delete;

    // False, with the problem, when the temporary file failed. A chunk goes
    // to the file while the next one fills, so a failed write of it shows at
    // a later Add or at ForEachByKey.
    bool Add(long long key, const CPrintView& print, CString& problem);
    // The same with the key that SetKeyOf's function gives the print, worked
    // out as its chunk is sorted, away from the caller's thread.
    using KeyFunction = long long (*)(const CPrintView& print);
    void SetKeyOf(KeyFunction keyOf) { keyOf_ = keyOf; }
    bool Add(const CPrintView& print, CString& problem);
    size_t Size() const { return count_; }
    // Every print once, by ascending key (signed, as SQLite orders integers);
    // equal keys in the order they were added. Stops when `each` returns
    // false, and returns false; also false, with the problem, when the file
    // could not be read.
    using Each = std::function<bool(long long key, const CPrintView& print)>;
    bool ForEachByKey(const Each& each, CString& problem);
    // The same, with the reading and merging done on a thread of its own a
    // few batches ahead; `each` is called on the caller's thread.
    bool ForEachByKeyReadingAhead(const Each& each, CString& problem);
    // Folder of the temporary file (test hook: the default is the platform's).
    void SetFolder(CString folder) { folder_ = std::move(folder); }
    bool UsesFile() const { return fd_ >= 0; }

    static constexpr size_t kDefaultChunkBytes = 8u << 20;

private:
    struct Run {
        uint64_t begin = 0;
        uint64_t end = 0;
    };
    class RunReader;
    // Entries as added, and the key and offset of each.
    struct Chunk {
        std::string bytes;
        std::vector<std::pair<long long, uint32_t>> order;
        std::vector<size_t> unkeyed;   // positions in `order` whose key is still to be worked out
        void Clear() {
            bytes.clear();
            order.clear();
            unkeyed.clear();
        }
    };

    bool AddEntry(long long key, bool keyed, const CPrintView& print, CString& problem);
    // Keys, then the order by key; offsets break ties in the order added.
    void SortChunk(Chunk& chunk) const;
    // Hands the chunk to the flusher, which writes it as a sorted run.
    bool FlushChunk(CString& problem);
    // Waits for the flusher: false, with the problem, when its write failed.
    bool WaitForFlush(CString& problem);
    // On the flusher's thread: 0 or the error number.
    int SortAndWrite(Chunk& chunk, uint64_t at);
    bool FileProblem(const char* what, int err, CString& problem);

    size_t chunkBytes_;
    CString folder_;
    KeyFunction keyOf_ = nullptr;
    Chunk chunk_;
    Chunk flushing_;         // the flusher's while it runs
    std::string sorted_;     // the flusher's
    std::thread flusher_;
    int flushError_ = 0;     // set by the flusher, read after it joined
    std::exception_ptr flushException_;   // the same, for what it threw (out of memory)
    std::vector<Run> runs_;
    uint64_t fileSize_ = 0;
    size_t count_ = 0;
    int fd_ = -1;
};
