/*
 * Passes records through a ring of reusable batches. The reader takes a batch from free_, fills it
 * and queues it in ready_; the run's thread walks it with Next, Write and Handled, then submits
 * the handled range as a job in jobs_. Formatters claim jobs by sequence number and may finish out
 * of order, while the writer and the delivery go strictly by that number. A batch returns to free_
 * once the run has left it and its jobs are delivered, which bounds how far the reading runs
 * ahead. mutex_ guards the queues, the sequence numbers and the job flags; the contents of a batch
 * or job belong to whichever thread holds it at that stage.
 */
#include "engine/record_pipeline.h"

#include <cerrno>
#include <cstring>

#include "engine/qif_lines.h"
#include "platform/file_io.h"
#include "platform/files.h"

namespace {

// A batch ends after this many records or once its lines passed this size,
// always at a record's end; a few batches are all the memory the pass holds.
constexpr size_t kBatchRecords = 512;
constexpr size_t kBatchBytes = 1u << 20;
constexpr size_t kBatches = 6;
// A slot whose record was large gets a fresh one, so that the pool never
// keeps the room of the largest records of a run.
constexpr size_t kKeptRecordBytes = 1024;
constexpr size_t kKeptRoom = 64 * 1024;
// The writes start for the disk every so many bytes (as the one-thread run does).
constexpr size_t kPushBytes = 8u << 20;

// As CStdioFile writes a text: every "\n" as CR LF.
void AppendWithCrLf(CString& out, std::string_view text) {
    // For "a\nb\n" the rounds append "a", CR LF, "b", CR LF, and the last round finds no "\n" in
    // the empty rest and ends. A text without a final "\n" gets none added.
    for (;;) {
        const auto* nl = static_cast<const char*>(std::memchr(text.data(), '\n', text.size()));
        if (!nl) {
            out.append(text);
            return;
        }
        const size_t n = static_cast<size_t>(nl - text.data());
        out.append(text.data(), n);
        out.append("\r\n", 2);
        text.remove_prefix(n + 1);
    }
}

// Swapping with an empty string gives the storage back, which clearing need not do. The content
// goes with it, so call this just for texts whose value is no longer needed.
void TrimRoom(CString& text) {
    if (text.capacity() > kKeptRoom) CString().swap(text);
}

}  // namespace

// The reader fills a batch without the lock because nobody else has it between free_ and ready_.
// The first `count` slots hold complete records; a slot beyond them may be half filled.
struct CRecordPipeline::Batch {
    explicit Batch(const CString& account) : slots(kBatchRecords, CPipelineRecord(account)) {}
    std::vector<CPipelineRecord> slots;
    size_t count = 0;
    bool last = false;      // the reading ended after these records
    bool invalid = false;   // at an invalid line
    std::exception_ptr readError;
    // Headers can follow the last record of a batch, so the state at its end is kept apart from
    // that stored with the record.
    size_t endTypes = 0;    // section types seen where the batch ends
    bool endSkips = false;  // and whether its section was skipped there
    // Jobs of it not yet delivered, and whether the run has gone past it.
    int outstanding = 0;
    bool runDone = false;
};

// Covers the slots [begin, end) of one batch. `formatted` and `written` change under the mutex and
// pass the job on; the other fields are touched without it by the thread whose turn it is.
struct CRecordPipeline::Job {
    Batch* batch = nullptr;
    size_t begin = 0;
    size_t end = 0;
    CString lines;
    std::exception_ptr error;
    int writeError = 0;
    bool formatted = false;
    bool written = false;
};

CRecordPipeline::CRecordPipeline(CStdioFile& input, const CString& outputPath, const CString& account,
                                 bool skipSection, const std::vector<CString>& sectionTypes, Deliver deliver,
                                 unsigned formatters, const IRecordWatcher* watcher)
    : input_(input),
      outputPath_(outputPath),
      deliver_(std::move(deliver)),
      watcher_(watcher),
      readerSkips_(skipSection),
      readerTypes_(sectionTypes),
      typesSeen_(sectionTypes.size()) {
    fd_ = OpenForAppending(outputPath_);
    if (fd_ < 0) throw CFileException::FromErrno(FileOperation::Write, outputPath_, errno ? errno : EIO);
    drainJob_ = std::make_unique<Job>();
    for (size_t i = 0; i < kBatches; ++i) {
        batches_.push_back(std::make_unique<Batch>(account));
        free_.push_back(batches_.back().get());
    }
    // The destructor does not run for an object whose constructor throws, so a failed thread start
    // must join the threads already running and close the descriptor here.
    try {
        threads_.push_back(StartQuietThread([this] { ReadAhead(); }));
        // At least one formatter is needed: without it no job would become formatted and the
        // writer would wait for good.
        for (unsigned i = 0; i < std::max(1u, formatters); ++i) threads_.push_back(StartQuietThread([this] { Format(); }));
        threads_.push_back(StartQuietThread([this] { WriteOut(); }));
    } catch (...) {
        Stop();
        CFd(fd_).Close();
        throw;
    }
}

CRecordPipeline::~CRecordPipeline() {
    Stop();
    if (fd_ >= 0) CFd(fd_).Close();
}

void CRecordPipeline::Stop() {
    {
        // Setting the flag under the mutex keeps a thread from missing the wake-up between testing
        // its condition and going to sleep. A second call finds threads_ empty and joins nothing.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    readerWake_.notify_all();
    formatterWake_.notify_all();
    writerWake_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

// ---- the reader ------------------------------------------------------------

void CRecordPipeline::ReadAhead() {
    bool skipSection = readerSkips_;
    for (;;) {
        Batch* batch = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // With all six batches in use the reader sleeps here until Release gives one back.
            readerWake_.wait(lock, [&] { return stop_ || !free_.empty(); });
            if (stop_) return;
            batch = free_.back();
            free_.pop_back();
        }
        batch->count = 0;
        batch->last = batch->invalid = batch->runDone = false;
        batch->readError = nullptr;
        // Empties a slot just before it is filled. `bytes` still tells the size of the record it
        // held before, so it must be tested before it is set to zero. Account survives both ways,
        // as Reset leaves it alone.
        auto prepare = [&](CPipelineRecord& slot) -> CPipelineRecord& {
            if (slot.bytes > kKeptRecordBytes) slot.record = CQifTransaction(slot.record.Account);
            else slot.record.Reset();
            slot.bytes = 0;
            slot.write = false;
            slot.problem.clear();
            for (CString* text : {&slot.vendor, &slot.account, &slot.problem}) TrimRoom(*text);
            return slot;
        };
        try {
            size_t bytes = 0;
            CPipelineRecord* slot = &prepare(batch->slots[0]);
            std::string_view line, sectionType;
            for (;;) {
                // The end of the input does not raise `count`, so lines after the last "^" are not
                // handed on as a record.
                if (!input_.ReadLine(line)) {
                    batch->last = true;
                    break;
                }
                slot->bytes += line.size();
                bytes += line.size();
                const QifLine kind = ReadQifLine(line, slot->record, skipSection, sectionType);
                if (kind == QifLine::Header && !sectionType.empty()) {
                    NoteSectionTypeIn(readerTypes_, sectionType);
                } else if (kind == QifLine::Invalid) {
                    batch->invalid = batch->last = true;
                    break;
                } else if (kind == QifLine::RecordEnd) {
                    slot->skipped = skipSection;
                    // The list of types only grows at its end, so a count is enough to recall it:
                    // 2 means its first two entries, however many the reader adds later.
                    slot->sectionTypes = readerTypes_.size();
                    // The count goes up before either test, so the record just ended belongs to
                    // this batch. After the 512th record the loop ends before slot 512, which does
                    // not exist, could be prepared.
                    if (++batch->count == kBatchRecords || bytes >= kBatchBytes) break;
                    slot = &prepare(batch->slots[batch->count]);
                }
            }
        } catch (...) {
            // The records completed before the error still go out with the batch; Next throws the
            // error after they are handled.
            batch->readError = std::current_exception();
            batch->last = true;
        }
        batch->endTypes = readerTypes_.size();
        batch->endSkips = skipSection;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A batch without records is queued too, since its `last` flag is how the run learns
            // that the reading ended.
            ready_.push_back(batch);
        }
        runWake_.notify_one();
        if (batch->last) return;
    }
}

// ---- formatters and the writer ------------------------------------------------

void CRecordPipeline::Format() {
    CIifRecordValues values;
    CString lines;
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A job's place in jobs_ is its number less delivered_. With delivered_ at 10 and
            // three jobs queued, the numbers are 10 to 12, and formatNext_ at 12 picks index 2.
            // Raising formatNext_ under the same lock gives the job to one formatter alone.
            formatterWake_.wait(lock, [&] { return stop_ || formatNext_ < delivered_ + static_cast<long long>(jobs_.size()); });
            if (stop_) return;
            job = jobs_[static_cast<size_t>(formatNext_ - delivered_)].get();
            ++formatNext_;
        }
        FormatJob(*job, values, lines);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->formatted = true;
        }
        writerWake_.notify_one();
    }
}

void CRecordPipeline::FormatJob(Job& job, CIifRecordValues& values, CString& lines) {
    try {
        job.lines.clear();
        for (size_t i = job.begin; i < job.end; ++i) {
            CPipelineRecord& slot = job.batch->slots[i];
            // A record not to be written adds no lines but stays in the job's range, so it is
            // still delivered in its place.
            if (!slot.write) continue;
            FormatRecordLines(slot.record, slot.vendor, slot.account, values, lines);
            slot.problem = values.Problem;
            slot.prepared = CPreparedWrite();
            if (watcher_) watcher_->PrepareWritten(slot.record, slot.prepared);
            AppendWithCrLf(job.lines, lines);
            if (lines.capacity() > kKeptRoom) {
                CString().swap(lines);
                values = CIifRecordValues();
            }
        }
    } catch (...) {
        // An exception must not leave a thread's function, so it travels in the job and
        // DeliverRecords throws it on the run's thread.
        job.error = std::current_exception();
    }
}

void CRecordPipeline::WriteOut() {
    CWriteBehind behind(outputPath_);
    size_t unpushed = 0;
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            writerWake_.wait(lock, [&] {
                return stop_ || (writeNext_ < delivered_ + static_cast<long long>(jobs_.size()) &&
                                 jobs_[static_cast<size_t>(writeNext_ - delivered_)]->formatted);
            });
            if (stop_) return;
            job = jobs_[static_cast<size_t>(writeNext_ - delivered_)].get();
        }
        WriteJob(*job);
        // The size is taken before `written` is set: from then on the run's thread may deliver the
        // job and destroy it.
        unpushed += job->lines.size();
        if (unpushed >= kPushBytes) {
            unpushed = 0;
            behind.Push();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->written = true;
            ++writeNext_;
        }
        runWake_.notify_one();
    }
}

void CRecordPipeline::WriteJob(Job& job) {
    // After a failure the file is incomplete whatever follows: nothing more goes to it.
    if (writeError_ == 0 && !job.error && !job.lines.empty() && !WriteAll(fd_, job.lines.data(), job.lines.size()))
        writeError_ = errno ? errno : EIO;
    // The copy lets the run's thread learn of a failure without reading writeError_ while the
    // writer may be changing it. After the first failure every later job carries it as well.
    job.writeError = writeError_;
}

// ---- the run's thread --------------------------------------------------------------

CPipelineRecord* CRecordPipeline::Next() {
    for (;;) {
        if (current_ && pos_ < current_->count) {
            typesSeen_ = current_->slots[pos_].sectionTypes;
            return &current_->slots[pos_];
        }
        if (current_) {
            // Between batches: what is written by now goes to the user.
            Submit();
            DeliverJobs(false);
            Batch* done = current_;
            current_ = nullptr;
            if (done->last) {
                ended_ = true;
                invalid_ = done->invalid;
                typesSeen_ = done->endTypes;
                skipsAtEnd_ = done->endSkips;
                // The batch's records were submitted above and current_ is null, so Drain only
                // waits for the jobs on their way before the error is thrown.
                if (done->readError) {
                    Drain();
                    std::rethrow_exception(done->readError);
                }
            }
            std::lock_guard<std::mutex> lock(mutex_);
            done->runDone = true;
            Release(done);
        }
        // Jobs may still be under way when null is returned; Drain or Finish delivers them.
        if (ended_) return nullptr;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (!ready_.empty()) break;
            // Delivering while waiting is needed for progress: if undelivered jobs hold the
            // batches, the reader has none to fill, and both threads would wait for each other.
            if (!jobs_.empty() && jobs_.front()->written) DeliverFront(lock);
            else runWake_.wait(lock);
        }
        current_ = ready_.front();
        ready_.pop_front();
        pos_ = pendingFrom_ = 0;
    }
}

// At a batch's last record this gives null even if the next batch is already in ready_.
const CPipelineRecord* CRecordPipeline::Following() const {
    return current_ && pos_ + 1 < current_->count ? &current_->slots[pos_ + 1] : nullptr;
}

void CRecordPipeline::Write(CString& vendor, CString& account, int number) {
    CPipelineRecord& slot = current_->slots[pos_];
    slot.write = true;
    slot.vendor.swap(vendor);
    slot.account.swap(account);
    slot.number = number;
}

void CRecordPipeline::Handled() {
    // Until this call Next gives the same record again, and Submit and Drain leave it out of their
    // range.
    ++pos_;
}

void CRecordPipeline::Submit() {
    if (!current_ || pendingFrom_ >= pos_) return;
    // What drains wrote goes before the job's lines.
    if (!drained_.empty()) WriteDrained();
    auto job = std::make_unique<Job>();
    job->batch = current_;
    job->begin = pendingFrom_;
    job->end = pos_;
    pendingFrom_ = pos_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!spareLines_.empty()) {
            job->lines.swap(spareLines_.back());
            spareLines_.pop_back();
        }
        // Counted under the same lock that queues the job, so Release cannot see the batch as idle
        // while the job exists.
        ++current_->outstanding;
        jobs_.push_back(std::move(job));
    }
    formatterWake_.notify_one();
}

void CRecordPipeline::DeliverJobs(bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!jobs_.empty() && jobs_.front()->written) DeliverFront(lock);
        else if (wait && !jobs_.empty()) runWake_.wait(lock);
        else return;
    }
}

void CRecordPipeline::DeliverFront(std::unique_lock<std::mutex>& lock) {
    std::unique_ptr<Job> job = std::move(jobs_.front());
    jobs_.pop_front();
    // Goes up together with the removal from jobs_, or the index arithmetic of the formatters and
    // the writer would point at the wrong job.
    ++delivered_;
    // The callback runs without the lock, so the other threads go on meanwhile. The caller must
    // test its conditions again afterwards.
    lock.unlock();
    DeliverRecords(*job);
    lock.lock();
    --job->batch->outstanding;
    Release(job->batch);
    if (job->lines.capacity() <= 4 * kBatchBytes) {
        job->lines.clear();
        spareLines_.push_back(std::move(job->lines));
    }
}

void CRecordPipeline::Release(Batch* batch) {
    // Under the lock.
    if (!batch->runDone || batch->outstanding > 0 || batch->last) return;
    free_.push_back(batch);
    readerWake_.notify_one();
}

void CRecordPipeline::DeliverRecords(const Job& job) {
    // Failures are thrown before the first callback, so no record of a failed job is delivered.
    if (job.error) std::rethrow_exception(job.error);
    if (job.writeError != 0) throw CFileException::FromErrno(FileOperation::Write, outputPath_, job.writeError);
    for (size_t i = job.begin; i < job.end; ++i) deliver_(job.batch->slots[i]);
}

void CRecordPipeline::Drain() {
    DeliverJobs(true);
    // Nothing is left for the other threads, so the few records since the
    // last batch are formatted and written here: a run that asks about every
    // record waits for no other thread.
    if (!current_ || pendingFrom_ >= pos_) return;
    Job& job = *drainJob_;
    job.batch = current_;
    job.begin = pendingFrom_;
    job.end = pos_;
    job.error = nullptr;
    pendingFrom_ = pos_;
    // Runs on the run's own thread with its own buffers, as the formatters keep theirs to
    // themselves.
    FormatJob(job, drainValues_, drainLines_);
    // Held as a file's buffer holds them: one write for many such records.
    drained_ += job.lines;
    TrimRoom(job.lines);
    // Smaller amounts stay in drained_ until more drains reach 1 MiB or until Submit or Finish
    // writes them.
    if (drained_.size() >= kBatchBytes) WriteDrained();
    job.writeError = writeError_;
    DeliverRecords(job);
}

void CRecordPipeline::WriteDrained() {
    // Only while no job is on its way: the writer idles.
    if (!drained_.empty() && writeError_ == 0 && !WriteAll(fd_, drained_.data(), drained_.size()))
        writeError_ = errno ? errno : EIO;
    drained_.clear();
    TrimRoom(drained_);
    if (writeError_ != 0) throw CFileException::FromErrno(FileOperation::Write, outputPath_, writeError_);
}

void CRecordPipeline::Finish() {
    Drain();
    WriteDrained();
    // The threads are joined before the close because the writer uses the descriptor.
    Stop();
    const int fd = fd_;
    // Cleared before the close, so that the destructor does not close the same descriptor again
    // when a failed close throws.
    fd_ = -1;
    if (const int err = CFd(fd).Close(); err != 0) throw CFileException::FromErrno(FileOperation::Write, outputPath_, err);
}

std::vector<CString> CRecordPipeline::SectionTypes() const {
    // The reader has ended: its list is settled.
    return std::vector<CString>(readerTypes_.begin(), readerTypes_.begin() + static_cast<long>(typesSeen_));
}
