/*
 * Sorts entries without holding them all in memory: Add fills a chunk, a background thread sorts
 * each full chunk and writes it to a temporary file as one run, and reading merges the runs
 * through a heap. Both spills work this way, one with packed prints of varying size, the other
 * with digest entries of fixed size; input that fits in one chunk never reaches the file. A spill
 * has at most one flusher, which owns the flushing chunk until WaitForFlush joins it, so a failed
 * write shows in a later call. The pack and digest functions put its length before each text.
 */
#include "engine/print_spill.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <queue>

#include "platform/files.h"
#include "platform/os.h"

namespace {

// An entry: the key, the five lengths, then the five texts.
constexpr size_t kHeader = sizeof(int64_t) + 5 * sizeof(uint32_t);
// What the merge reads ahead, shared by all runs, so that it does not grow
// with their number; each run reads at least a page at a time.
constexpr size_t kMergeBuffer = 2u << 20;
constexpr size_t kMinReadBlock = 4096;
// Lengths and chunk offsets are 32 bits.
constexpr size_t kMaxField = size_t{1} << 28;

// Works the size out from the lengths in the header: texts of 4, 10, 5, 6 and 0 bytes give 28 + 25
// = 53. Entries follow each other without padding and may start at any address, so the numbers are
// copied out with memcpy, not read through a cast pointer.
size_t EntrySize(const char* entry) {
    size_t size = kHeader;
    for (int i = 0; i < 5; ++i) {
        uint32_t length = 0;
        std::memcpy(&length, entry + sizeof(int64_t) + i * sizeof(uint32_t), sizeof length);
        size += length;
    }
    return size;
}

long long KeyOf(const char* entry) {
    int64_t key = 0;
    std::memcpy(&key, entry, sizeof key);
    return key;
}

// The entry of a key and print at the end of `out`.
void AppendEntry(std::string& out, long long key, const CPrintView& print) {
    // This order is the storage format: ViewOf hands the texts back by position, so both must
    // change together.
    const std::string_view fields[] = {print.account, print.date, print.amount, print.payee, print.number};
    size_t size = kHeader;
    for (std::string_view field : fields) size += field.size();
    const size_t at = out.size();
    // The resize may move the string's storage, so the write pointer is taken only afterwards,
    // from the old size as an offset.
    out.resize(at + size);
    char* p = out.data() + at;
    const int64_t stored = key;
    std::memcpy(p, &stored, sizeof stored);
    p += sizeof stored;
    for (std::string_view field : fields) {
        const uint32_t length = static_cast<uint32_t>(field.size());
        std::memcpy(p, &length, sizeof length);
        p += sizeof length;
    }
    for (std::string_view field : fields) {
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!field.empty()) std::memcpy(p, field.data(), field.size());
        p += field.size();
    }
}

// The views point into the entry itself and hold only as long as its bytes stay where they are.
CPrintView ViewOf(const char* entry) {
    std::string_view fields[5];
    const char* text = entry + kHeader;
    for (int i = 0; i < 5; ++i) {
        uint32_t length = 0;
        std::memcpy(&length, entry + sizeof(int64_t) + i * sizeof(uint32_t), sizeof length);
        fields[i] = std::string_view(text, length);
        text += length;
    }
    return CPrintView{fields[0], fields[1], fields[2], fields[3], fields[4]};
}

// Every one of `size` bytes through `io` (ReadAt or WriteAt) from `at`, again
// after an interruption; false with errno set (EIO where nothing more goes).
template <class Byte>
bool AllBytes(long (*io)(int, Byte*, size_t, uint64_t), int fd, Byte* data, size_t size, uint64_t at) {
    while (size > 0) {
        const long n = io(fd, data, size, at);
        // Nothing was transferred, so the same piece is tried again with position and size
        // unchanged.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        // A call may transfer less than asked: of 65536 bytes with 40000 done, the next round asks
        // for the other 25536, 40000 bytes further on.
        data += n;
        size -= static_cast<size_t>(n);
        at += static_cast<uint64_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const char* data, size_t size, uint64_t at) { return AllBytes(WriteAt, fd, data, size, at); }
bool ReadAll(int fd, char* data, size_t size, uint64_t at) { return AllBytes(ReadAt, fd, data, size, at); }

// Always false.
bool SpillFileProblem(const char* what, int err, const CString& folder, CString& problem) {
    problem = CString("the transactions of the run could not be ") + what + " in the temporary folder " + folder +
              ": " + std::strerror(err);
    return false;
}

// Waits for a spill's flusher: false, with the problem, when its write
// failed (`error` is the flusher's, read once it has joined).
bool JoinFlusher(std::thread& flusher, std::exception_ptr& thrown, const int& error, const CString& folder, CString& problem) {
    if (!flusher.joinable()) return true;
    // The join makes the flusher's results visible to this thread. `error` comes in by reference
    // because a copy made at the call would hold the value from before the join.
    flusher.join();
    // Thrown where the chunk was handed over, as when it was written there.
    if (thrown) std::rethrow_exception(std::exchange(thrown, nullptr));
    if (error != 0) return SpillFileProblem("kept", error, folder, problem);
    return true;
}

}  // namespace

// The lengths keep the fields apart: account "ab" with date "c" packs differently from account "a"
// with date "bc". They are in the machine's own byte order, unlike those DigestOf hashes.
std::string PackPrint(const CPrintView& print) {
    std::string packed;
    for (std::string_view field : {print.account, print.date, print.amount, print.payee, print.number}) {
        const uint64_t size = field.size();
        packed.append(reinterpret_cast<const char*>(&size), sizeof size);
        packed.append(field);
    }
    return packed;
}

// One sorted run read back a block at a time.
class CPrintSpill::RunReader {
public:
    RunReader(int fd, Run run, size_t block) : fd_(fd), at_(run.begin), end_(run.end), block_(block) {}

    // The next entry into view; false at the run's end or on a read error (errno set).
    bool Next(bool& failed) {
        failed = false;
        // The last entry is stepped over only now, so what Entry() points to stays valid until the
        // next call. Clearing the size keeps a further call after a failure from stepping over it
        // twice.
        start_ += size_;
        size_ = 0;
        if (!Have(kHeader, failed)) return false;
        const size_t size = EntrySize(buffer_.data() + start_);
        if (!Have(size, failed)) {
            if (!failed) {   // the run ends inside an entry
                errno = EIO;
                failed = true;
            }
            return false;
        }
        size_ = size;
        return true;
    }
    const char* Entry() const { return buffer_.data() + start_; }

private:
    // Makes at least `bytes` bytes available from start_, reading more of the run if needed. False
    // with `failed` unset means that the run has too few bytes left.
    bool Have(size_t bytes, bool& failed) {
        if (buffer_.size() - start_ >= bytes) return true;
        // The unread tail moves to the front before more is appended, which invalidates pointers
        // and views into the buffer.
        buffer_.erase(0, start_);
        start_ = 0;
        // Normally a whole block, more only for an entry that needs it. With a block of 4096 and
        // 100 bytes kept, a header asks for 4096 more, while an entry of 5000 bytes asks for 4900.
        // The next line stops at the run's end, since another run's bytes may follow.
        const size_t want = std::max(bytes - buffer_.size(), block_);
        const size_t left = static_cast<size_t>(std::min<uint64_t>(want, end_ - at_));
        const size_t kept = buffer_.size();
        // Exactly the room needed, and let go after an entry much larger than a block.
        const size_t need = kept + left;
        // With a block of 4096 and a need of 4196 bytes, a buffer of more than 8392 is replaced by
        // a smaller one. Without this, one huge entry in each run would keep that much room per
        // run until the merge ends.
        if (buffer_.capacity() < need || buffer_.capacity() > 2 * std::max(need, block_)) {
            std::string room;
            room.reserve(need);
            room.assign(buffer_);
            buffer_.swap(room);
        }
        buffer_.resize(need);
        if (!ReadAll(fd_, buffer_.data() + kept, left, at_)) {
            failed = true;
            return false;
        }
        at_ += left;
        return buffer_.size() >= bytes;
    }

    int fd_;
    uint64_t at_;
    uint64_t end_;
    size_t block_;
    std::string buffer_;
    size_t start_ = 0;
    size_t size_ = 0;
};

CPrintSpill::CPrintSpill(size_t chunkBytes) : chunkBytes_(chunkBytes), folder_(GetTempPathA()) {}

CPrintSpill::~CPrintSpill() {
    // The flusher uses this object's members and descriptor, so it must end before either goes;
    // destroying a thread that is still joinable would also end the program. A write error found
    // only here is not reported.
    if (flusher_.joinable()) flusher_.join();
    if (fd_ >= 0) CloseDescriptor(fd_);
}

bool CPrintSpill::FileProblem(const char* what, int err, CString& problem) {
    return SpillFileProblem(what, err, folder_, problem);
}

bool CPrintSpill::Add(long long key, const CPrintView& print, CString& problem) {
    return AddEntry(key, true, print, problem);
}

bool CPrintSpill::Add(const CPrintView& print, CString& problem) { return AddEntry(0, false, print, problem); }

bool CPrintSpill::AddEntry(long long key, bool keyed, const CPrintView& print, CString& problem) {
    const std::string_view fields[] = {print.account, print.date, print.amount, print.payee, print.number};
    size_t size = kHeader;
    for (std::string_view field : fields) {
        // Five texts of at most 2^28 bytes and the header stay below 2^32, so each length fits its
        // 32-bit field.
        if (field.size() > kMaxField) {
            problem = "a transaction of the run is too large to be kept for the ledger";
            return false;
        }
        size += field.size();
    }
    std::string& bytes = chunk_.bytes;
    // Flushes first when the entry would overfill the chunk: with a limit of 8388608, a chunk of
    // 8388500 bytes has no room for an entry of 128. An empty chunk takes an entry of whatever
    // size was let through above. On failure the entry has not been added or counted.
    if (!bytes.empty() && bytes.size() + size > chunkBytes_ && !FlushChunk(problem)) return false;
    // Taken before the push, so it is the index the new entry is about to get; its key in `order`
    // is a placeholder until SortChunk.
    if (!keyed) chunk_.unkeyed.push_back(chunk_.order.size());
    chunk_.order.emplace_back(key, static_cast<uint32_t>(bytes.size()));
    AppendEntry(bytes, key, print);
    ++count_;
    // One entry larger than a chunk goes out alone, so offsets stay small.
    if (bytes.size() >= chunkBytes_) return FlushChunk(problem);
    return true;
}

// Runs on the flusher's thread for a chunk bound for the file, and on the reading thread when all
// stayed in memory. The key function must therefore be set before an unkeyed chunk is sorted, and
// must be fit to run while the caller goes on adding.
void CPrintSpill::SortChunk(Chunk& chunk) const {
    for (size_t i : chunk.unkeyed) {
        auto& [key, offset] = chunk.order[i];
        char* entry = chunk.bytes.data() + offset;
        key = keyOf_(ViewOf(entry));
        const int64_t stored = key;
        // The key goes into the entry's bytes too, because the merge reads it from there and no
        // longer has `order`.
        std::memcpy(entry, &stored, sizeof stored);
    }
    chunk.unkeyed.clear();
    // Offsets grow in the order added, so they break ties that way.
    std::sort(chunk.order.begin(), chunk.order.end());
}

int CPrintSpill::SortAndWrite(Chunk& chunk, uint64_t at) {
    SortChunk(chunk);
    // The sorted copy has exactly the chunk's size, as entries are only moved about. The buffer is
    // kept between chunks to reuse its room.
    sorted_.resize(chunk.bytes.size());
    char* out = sorted_.data();
    for (const auto& [key, offset] : chunk.order) {
        const char* entry = chunk.bytes.data() + offset;
        const size_t size = EntrySize(entry);
        std::memcpy(out, entry, size);
        out += size;
    }
    return WriteAll(fd_, sorted_.data(), sorted_.size(), at) ? 0 : errno;
}

bool CPrintSpill::WaitForFlush(CString& problem) {
    return JoinFlusher(flusher_, flushException_, flushError_, folder_, problem);
}

bool CPrintSpill::FlushChunk(CString& problem) {
    if (chunk_.order.empty()) return true;
    // The previous flusher must be done before its chunk, buffer and error fields are used again.
    // So at most two chunks are in memory, and a caller that adds faster than the disk writes
    // waits here.
    if (!WaitForFlush(problem)) return false;
    if (fd_ < 0) {
        fd_ = OpenUnnamedTempFile(folder_);
        if (fd_ < 0) return FileProblem("kept", errno, problem);
    }
    // The run's place in the file is known now: sorting keeps its size.
    const uint64_t at = fileSize_;
    runs_.push_back(Run{at, at + chunk_.bytes.size()});
    fileSize_ += chunk_.bytes.size();
    // The flusher takes this chunk; the next fills the room of the last one.
    std::swap(chunk_, flushing_);
    chunk_.Clear();
    // From here until the join, the flusher alone may touch flushing_, sorted_ and its two result
    // fields. An exception leaving the thread function would end the program, so it is stored for
    // JoinFlusher to throw again.
    flusher_ = std::thread([this, at] {
        try {
            flushError_ = SortAndWrite(flushing_, at);
        } catch (...) {
            flushException_ = std::current_exception();
        }
    });
    return true;
}

// The views given to `each` are valid only during that call. When `each` stops the reading, false
// comes back with `problem` left as it was, which tells this case from a file error.
bool CPrintSpill::ForEachByKey(const Each& each, CString& problem) {
    if (runs_.empty()) {
        // All in memory.
        SortChunk(chunk_);
        for (const auto& [key, offset] : chunk_.order)
            if (!each(key, ViewOf(chunk_.bytes.data() + offset))) return false;
        return true;
    }
    // Once there are runs, the chunk in memory becomes the last one, so the merge has a single
    // source. The wait ensures that it is fully written before it is read.
    if (!FlushChunk(problem) || !WaitForFlush(problem)) return false;
    // The flusher has joined and all entries are in the file, so the chunk memory is given back
    // before the read buffers take theirs.
    chunk_ = Chunk();
    flushing_ = Chunk();
    std::string().swap(sorted_);
    std::vector<RunReader> readers;
    readers.reserve(runs_.size());
    // The smallest key first; of equal keys, the earlier run.
    using Head = std::pair<long long, size_t>;
    std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
    bool failed = false;
    // Four runs get 512 KiB each. From 512 runs on the share would reach 4096 bytes or less, so
    // the minimum holds and the total grows with the number of runs.
    const size_t block = std::max(kMinReadBlock, kMergeBuffer / runs_.size());
    for (size_t i = 0; i < runs_.size(); ++i) {
        readers.emplace_back(fd_, runs_[i], block);
        if (readers[i].Next(failed)) heads.emplace(KeyOf(readers[i].Entry()), i);
        // The heap is touched only when Next succeeded, so errno still belongs to the failed read.
        if (failed) return FileProblem("read back", errno, problem);
    }
    while (!heads.empty()) {
        const auto [key, i] = heads.top();
        heads.pop();
        // Must come before Next, which may move the buffer that the view points into.
        if (!each(key, ViewOf(readers[i].Entry()))) return false;
        // The heap holds one head per run, so a run's next entry goes in as soon as its last one
        // is out. With key 7 twice in run 0 and once in run 2, (7, 0) is pushed again and beats
        // (7, 2), which keeps the order of adding.
        if (readers[i].Next(failed)) heads.emplace(KeyOf(readers[i].Entry()), i);
        if (failed) return FileProblem("read back", errno, problem);
    }
    return true;
}

// A second thread runs ForEachByKey and copies the entries into batches of about 1 MiB; this
// thread takes them from a queue and calls `each`. Until it returns, `each` must not add to the
// spill, whose chunk and runs the reader is using.
bool CPrintSpill::ForEachByKeyReadingAhead(const Each& each, CString& problem) {
    // Batches of entries, in the spill's own form, handed from the reader to
    // the caller; their room goes back to the reader.
    constexpr size_t kBatchBytes = 1u << 20;
    constexpr size_t kBatchesAhead = 4;
    struct Ahead {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::string> full;
        std::vector<std::string> spare;
        bool done = false;
        bool stop = false;   // the caller wants no more
        bool read = false;
        CString problem;
        std::exception_ptr error;
    } ahead;
    std::thread reader([&] {
        std::string batch;
        auto handOver = [&] {
            std::unique_lock<std::mutex> lock(ahead.mutex);
            // Holds the reader back while four batches wait, which bounds the memory. The stop
            // flag also wakes it, or the join below would wait forever after the caller gave up.
            ahead.changed.wait(lock, [&] { return ahead.full.size() < kBatchesAhead || ahead.stop; });
            if (ahead.stop) return false;
            ahead.full.push_back(std::move(batch));
            batch.clear();
            if (!ahead.spare.empty()) {
                batch = std::move(ahead.spare.back());
                ahead.spare.pop_back();
            }
            ahead.changed.notify_all();
            return true;
        };
        bool read = false;
        CString readProblem;
        std::exception_ptr error;
        try {
            read = ForEachByKey(
                [&](long long key, const CPrintView& print) {
                    // The entry is copied because its view ends with this callback.
                    AppendEntry(batch, key, print);
                    return batch.size() < kBatchBytes || handOver();
                },
                readProblem);
            // The last batch is rarely full and would otherwise be lost.
            if (read && !batch.empty()) read = handOver();
        } catch (...) {
            error = std::current_exception();
        }
        // Published under the lock and after the last batch, so a consumer that sees `done` with
        // an empty queue has had everything.
        std::lock_guard<std::mutex> lock(ahead.mutex);
        ahead.done = true;
        ahead.read = read;
        ahead.problem = readProblem;
        ahead.error = error;
        ahead.changed.notify_all();
    });
    bool stopped = false;
    std::exception_ptr error;
    for (;;) {
        std::string batch;
        {
            std::unique_lock<std::mutex> lock(ahead.mutex);
            ahead.changed.wait(lock, [&] { return !ahead.full.empty() || ahead.done; });
            // Waiting ended with nothing queued, so the reader is done; batches still queued at
            // that point are used up first.
            if (ahead.full.empty()) break;
            batch = std::move(ahead.full.front());
            ahead.full.pop_front();
            ahead.changed.notify_all();
        }
        // `each` runs without the lock, so the reader can go on meanwhile. What it throws is held
        // until the reader has joined, since unwinding past a running thread would end the
        // program.
        try {
            for (const char* entry = batch.data(); entry < batch.data() + batch.size() && !stopped;
                 entry += EntrySize(entry))
                stopped = !each(KeyOf(entry), ViewOf(entry));
        } catch (...) {
            error = std::current_exception();
            stopped = true;
        }
        std::lock_guard<std::mutex> lock(ahead.mutex);
        batch.clear();
        ahead.spare.push_back(std::move(batch));
        ahead.stop = stopped;
        ahead.changed.notify_all();
        if (stopped) break;
    }
    reader.join();
    // After the join `ahead` can be read without the lock. An exception from `each` comes before
    // one from the reader.
    if (error) std::rethrow_exception(error);
    if (ahead.error) std::rethrow_exception(ahead.error);
    if (stopped) return false;
    if (!ahead.read) problem = ahead.problem;
    return ahead.read;
}

CPrintDigest DigestOf(const CPrintView& print, const CSipKey& key) {
    // Packed on the stack when it fits (a print of a statement does), else
    // into one buffer per thread: a print is hashed without an allocation.
    const std::string_view fields[] = {print.account, print.date, print.amount, print.payee, print.number};
    size_t size = 0;
    for (std::string_view field : fields) size += 8 + field.size();
    unsigned char local[512];
    thread_local std::string large;
    unsigned char* packed = local;
    // The five lengths take 40 bytes, so texts of up to 472 bytes together fit on the stack.
    if (size > sizeof local) {
        large.resize(size);
        packed = reinterpret_cast<unsigned char*>(large.data());
    }
    unsigned char* at = packed;
    for (std::string_view field : fields) {
        uint64_t n = field.size();
        // Written byte by byte, lowest first, so the digest does not depend on the machine's byte
        // order: 300 becomes 2C 01 and six zeros.
        for (int i = 0; i < 8; ++i, n >>= 8) *at++ = static_cast<unsigned char>(n & 0xFF);
        if (!field.empty()) std::memcpy(at, field.data(), field.size());
        at += field.size();
    }
    const CSip128 sip = SipHash24_128(key, packed, size);
    return CPrintDigest{sip.first, sip.second};
}

void StoreDigest(const CPrintDigest& digest, unsigned char* out) {
    // The highest byte goes first, with shifts of 56, 48 and so on down to 0; LoadDigest reverses
    // this.
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(digest.high >> (56 - 8 * i));
    for (int i = 0; i < 8; ++i) out[8 + i] = static_cast<unsigned char>(digest.low >> (56 - 8 * i));
}

CPrintDigest LoadDigest(const unsigned char* in) {
    auto bigEndian = [](const unsigned char* p) {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
        return v;
    };
    return CPrintDigest{bigEndian(in), bigEndian(in + 8)};
}

CDigestSpill::CDigestSpill(size_t chunkEntries)
    : chunkEntries_(std::max<size_t>(chunkEntries, 1)), folder_(GetTempPathA()) {}

CDigestSpill::~CDigestSpill() {
    if (flusher_.joinable()) flusher_.join();
    if (fd_ >= 0) CloseDescriptor(fd_);
}

bool CDigestSpill::FileProblem(const char* what, int err, CString& problem) {
    return SpillFileProblem(what, err, folder_, problem);
}

bool CDigestSpill::Add(const Entry& entry, CString& problem) {
    // Starts with room for at most 4096 entries, so a small run does not take a whole chunk's
    // memory.
    if (chunk_.empty()) chunk_.reserve(std::min<size_t>(chunkEntries_, 4096));
    chunk_.push_back(entry);
    ++count_;
    return chunk_.size() < chunkEntries_ || Flush(problem);
}

bool CDigestSpill::WaitForFlush(CString& problem) {
    return JoinFlusher(flusher_, flushException_, flushError_, folder_, problem);
}

bool CDigestSpill::Flush(CString& problem) {
    if (chunk_.empty()) return true;
    if (!WaitForFlush(problem)) return false;
    if (fd_ < 0) {
        fd_ = OpenUnnamedTempFile(folder_);
        if (fd_ < 0) return FileProblem("kept", errno, problem);
    }
    const uint64_t at = fileEntries_;
    // Runs are placed in entries, not bytes; the factor sizeof(Entry) comes in only at the write
    // and read calls.
    runs_.push_back(Run{at, chunk_.size()});
    fileEntries_ += chunk_.size();
    std::swap(chunk_, flushing_);
    chunk_.clear();
    flusher_ = std::thread([this, at] {
        try {
            std::sort(flushing_.begin(), flushing_.end());
            // Entries go out as they lie in memory, which works because the same process reads
            // them back through the same descriptor.
            flushError_ = WriteAll(fd_, reinterpret_cast<const char*>(flushing_.data()),
                                   flushing_.size() * sizeof(Entry), at * sizeof(Entry))
                              ? 0
                              : errno;
        } catch (...) {
            flushException_ = std::current_exception();
        }
    });
    return true;
}

bool CDigestSpill::ForEachInOrder(const Each& each, CString& problem) {
    if (runs_.empty()) {
        std::sort(chunk_.begin(), chunk_.end());
        for (const Entry& entry : chunk_)
            if (!each(entry)) return false;
        return true;
    }
    if (!Flush(problem) || !WaitForFlush(problem)) return false;
    std::vector<Entry>().swap(chunk_);
    std::vector<Entry>().swap(flushing_);
    // Each run read a block at a time; the blocks share kMergeBuffer.
    struct Reader {
        uint64_t at = 0, end = 0;
        std::vector<Entry> block;
        size_t next = 0;
    };
    // Whole entries only: at 24 bytes each, the minimum block of 4096 holds 170.
    const size_t blockEntries = std::max<size_t>(kMinReadBlock, kMergeBuffer / runs_.size()) / sizeof(Entry);
    std::vector<Reader> readers(runs_.size());
    auto refill = [&](Reader& r) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(blockEntries, r.end - r.at));
        r.block.resize(n);
        r.next = 0;
        if (!ReadAll(fd_, reinterpret_cast<char*>(r.block.data()), n * sizeof(Entry), r.at * sizeof(Entry)))
            return false;
        r.at += n;
        return true;
    };
    // The smallest entry first; entries never tie across runs unless equal.
    auto later = [&](size_t a, size_t b) {
        const Entry& x = readers[a].block[readers[a].next];
        const Entry& y = readers[b].block[readers[b].next];
        if (y < x) return true;
        if (x < y) return false;
        return a > b;
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heads(later);
    for (size_t i = 0; i < runs_.size(); ++i) {
        readers[i].at = runs_[i].begin;
        readers[i].end = runs_[i].begin + runs_[i].count;
        if (!refill(readers[i])) return FileProblem("read back", errno, problem);
        if (!readers[i].block.empty()) heads.push(i);
    }
    while (!heads.empty()) {
        const size_t i = heads.top();
        // The comparison looks at each reader's current entry, so an index must leave the heap
        // before its reader moves on; changing it in place would break the heap's order.
        heads.pop();
        Reader& r = readers[i];
        if (!each(r.block[r.next])) return false;
        if (++r.next == r.block.size()) {
            // The run is used up and its index stays out of the heap; the merge ends when no index
            // is left.
            if (r.at == r.end) continue;
            if (!refill(r)) return FileProblem("read back", errno, problem);
        }
        heads.push(i);
    }
    return true;
}
