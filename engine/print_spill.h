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
