#include "engine/print_spill.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

void Put(std::string& out, const void* bytes, size_t size) { out.append(static_cast<const char*>(bytes), size); }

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

bool WriteAll(int fd, const char* data, size_t size, uint64_t at) {
    while (size > 0) {
        const long n = WriteAt(fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        at += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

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
    bool Have(size_t bytes, bool& failed) {
        if (buffer_.size() - start_ >= bytes) return true;
        buffer_.erase(0, start_);
        start_ = 0;
        const size_t want = std::max(bytes - buffer_.size(), block_);
        const size_t left = static_cast<size_t>(std::min<uint64_t>(want, end_ - at_));
        const size_t kept = buffer_.size();
        // Exactly the room needed, and let go after an entry much larger than a block.
        const size_t need = kept + left;
        if (buffer_.capacity() < need || buffer_.capacity() > 2 * std::max(need, block_)) {
            std::string room;
            room.reserve(need);
            room.assign(buffer_);
            buffer_.swap(room);
        }
        buffer_.resize(need);
        size_t got = 0;
        while (got < left) {
            const long n = ReadAt(fd_, buffer_.data() + kept + got, left - got, at_ + got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = EIO;
                failed = true;
                return false;
            }
            got += static_cast<size_t>(n);
        }
        at_ += got;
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
    if (fd_ >= 0) CloseDescriptor(fd_);
}

bool CPrintSpill::FileProblem(const char* what, int err, CString& problem) {
    problem = CString("the transactions of the run could not be ") + what + " in the temporary folder " + folder_ +
              ": " + std::strerror(err);
    return false;
}

bool CPrintSpill::Add(long long key, const CPrintView& print, CString& problem) {
    const std::string_view fields[] = {print.account, print.date, print.amount, print.payee, print.number};
    size_t size = kHeader;
    for (std::string_view field : fields) {
        if (field.size() > kMaxField) {
            problem = "a transaction of the run is too large to be kept for the ledger";
            return false;
        }
        size += field.size();
    }
    if (!chunk_.empty() && chunk_.size() + size > chunkBytes_ && !FlushChunk(problem)) return false;
    order_.emplace_back(key, static_cast<uint32_t>(chunk_.size()));
    const int64_t stored = key;
    Put(chunk_, &stored, sizeof stored);
    for (std::string_view field : fields) {
        const uint32_t length = static_cast<uint32_t>(field.size());
        Put(chunk_, &length, sizeof length);
    }
    for (std::string_view field : fields) chunk_.append(field);
    ++count_;
    // One entry larger than a chunk goes out alone, so offsets stay small.
    if (chunk_.size() >= chunkBytes_) return FlushChunk(problem);
    return true;
}

void CPrintSpill::SortChunk() {
    // Offsets grow in the order added, so they break ties that way.
    std::sort(order_.begin(), order_.end());
}

bool CPrintSpill::FlushChunk(CString& problem) {
    if (order_.empty()) return true;
    if (fd_ < 0) {
        fd_ = OpenUnnamedTempFile(folder_);
        if (fd_ < 0) return FileProblem("kept", errno, problem);
    }
    SortChunk();
    std::string sorted;
    sorted.reserve(chunk_.size());
    for (const auto& [key, offset] : order_) {
        const char* entry = chunk_.data() + offset;
        sorted.append(entry, EntrySize(entry));
    }
    if (!WriteAll(fd_, sorted.data(), sorted.size(), fileSize_)) return FileProblem("kept", errno, problem);
    runs_.push_back(Run{fileSize_, fileSize_ + sorted.size()});
    fileSize_ += sorted.size();
    chunk_.clear();
    order_.clear();
    return true;
}

bool CPrintSpill::ForEachByKey(const Each& each, CString& problem) {
    if (runs_.empty()) {
        // All in memory.
        SortChunk();
        for (const auto& [key, offset] : order_)
            if (!each(key, ViewOf(chunk_.data() + offset))) return false;
        return true;
    }
    if (!FlushChunk(problem)) return false;
    std::string().swap(chunk_);
    std::vector<std::pair<long long, uint32_t>>().swap(order_);
    std::vector<RunReader> readers;
    readers.reserve(runs_.size());
    // The smallest key first; of equal keys, the earlier run.
    using Head = std::pair<long long, size_t>;
    std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
    bool failed = false;
    const size_t block = std::max(kMinReadBlock, kMergeBuffer / runs_.size());
    for (size_t i = 0; i < runs_.size(); ++i) {
        readers.emplace_back(fd_, runs_[i], block);
        if (readers[i].Next(failed)) heads.emplace(KeyOf(readers[i].Entry()), i);
        if (failed) return FileProblem("read back", errno, problem);
    }
    while (!heads.empty()) {
        const auto [key, i] = heads.top();
        heads.pop();
        if (!each(key, ViewOf(readers[i].Entry()))) return false;
        if (readers[i].Next(failed)) heads.emplace(KeyOf(readers[i].Entry()), i);
        if (failed) return FileProblem("read back", errno, problem);
    }
    return true;
}
