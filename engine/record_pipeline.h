#pragma once
// The main pass of a large run on several threads. One thread reads and
// parses the input ahead; the run's own thread takes the records in file
// order and does everything whose order matters (resolution, prompts,
// learning, the watcher, progress); formatters turn batches of records
// into IIF lines, and one writer appends them to the output in order. What
// the user sees of a written record (its problem report, the watcher's
// Written, the progress after it) is handed back to the run's thread in
// file order once its lines are in the output.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/iif_values.h"
#include "engine/qif_transaction.h"
#include "engine/record_watcher.h"
#include "platform/cstring.h"

class CStdioFile;

// One record end of the input ("^"), as the reader hands it over.
struct CPipelineRecord {
    explicit CPipelineRecord(const CString& account) : record(account) {}
    CQifTransaction record;
    bool skipped = false;      // in a section that is not converted
    size_t sectionTypes = 0;   // distinct "Type" headers seen up to its end
    size_t bytes = 0;          // of its lines
    // Set by the run.
    bool write = false;
    int number = 0;            // among all records, 1-based
    int readCount = 0;         // the read count after it, for the progress
    CString vendor;
    CString account;
    // Set by a formatter: the record's problems, empty when there is none,
    // and what the watcher prepared for its Written.
    CString problem;
    CPreparedWrite prepared;
};

class CRecordPipeline {
public:
    using Deliver = std::function<void(const CPipelineRecord&)>;

    // Reads the open `input` from here on, the start of a record, in a
    // section skipped or not and with these section types seen before; and
    // appends the lines to the file `outputPath`, which holds what was
    // written before. `deliver` is called on the run's thread, in file
    // order, for every handled record.
    CRecordPipeline(CStdioFile& input, const CString& outputPath, const CString& account, bool skipSection,
                    const std::vector<CString>& sectionTypes, Deliver deliver, unsigned formatters,
                    const IRecordWatcher* watcher = nullptr);
    // Stops every thread; what was not delivered is dropped.
    ~CRecordPipeline();
    CRecordPipeline(const CRecordPipeline&) = delete;
    CRecordPipeline& operator=(const CRecordPipeline&) = delete;

    // The next record, or null after the last one (StoppedAtInvalidLine then
    // says why). A read error is thrown in its place, after everything
    // handled before it was delivered. Between batches it delivers what is
    // written by then.
    CPipelineRecord* Next();
    // The record after the one Next gave, when it is already read; for hints.
    const CPipelineRecord* Following() const;
    // The record that Next gave is to be written with these names, which it
    // takes (the strings get what the record's slot held).
    void Write(CString& vendor, CString& account, int number);
    // The record that Next gave is done with.
    void Handled();
    // Everything handled is written and delivered. Throws the CFileException
    // of a failed write (and whatever a formatter threw).
    void Drain();
    // Drain, then the output is closed; throws as Drain and on a failed close.
    void Finish();

    bool StoppedAtInvalidLine() const { return invalid_; }
    // After Next returned null: whether the last header read skips its section.
    bool SkipsSectionAtEnd() const { return skipsAtEnd_; }
    // The distinct section types met up to the last record Next gave, or up
    // to where the reading ended after it returned null.
    std::vector<CString> SectionTypes() const;

private:
    struct Batch;
    struct Job;

    void ReadAhead();
    void Format();
    void WriteOut();
    // Formats the job's records into its lines (any thread).
    void FormatJob(Job& job, CIifRecordValues& values, CString& lines);
    // Appends the job's lines; records the first failure, after which nothing more is written.
    void WriteJob(Job& job);
    // Hands the records [pendingFrom_, pos_) of the current batch to the formatters.
    void Submit();
    // Delivers the finished jobs at the front; with `wait`, until none is left.
    void DeliverJobs(bool wait);
    void DeliverFront(std::unique_lock<std::mutex>& lock);
    // The job's records to the user, or its failure thrown.
    void DeliverRecords(const Job& job);
    // Writes the lines that drains formatted; throws after a failed write.
    void WriteDrained();
    void Release(Batch* batch);
    void Stop();

    CStdioFile& input_;
    CString outputPath_;
    Deliver deliver_;
    const IRecordWatcher* watcher_ = nullptr;   // prepares each written record's Written
    int fd_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable readerWake_, formatterWake_, writerWake_, runWake_;
    bool stop_ = false;
    std::vector<std::unique_ptr<Batch>> batches_;
    std::vector<Batch*> free_;     // for the reader
    std::deque<Batch*> ready_;     // read, for the run
    std::deque<std::unique_ptr<Job>> jobs_;   // submitted and not delivered, in order
    long long delivered_ = 0;      // sequence number of jobs_.front()
    long long formatNext_ = 0;     // next job for a formatter
    long long writeNext_ = 0;      // next job for the writer
    std::vector<CString> spareLines_;
    int writeError_ = 0;           // the writer's first failure, errno
    bool readerSkips_ = false;
    std::vector<CString> readerTypes_;   // the reader's alone until it ends

    // The run's thread only.
    Batch* current_ = nullptr;
    size_t pos_ = 0;
    size_t pendingFrom_ = 0;
    bool ended_ = false;
    bool invalid_ = false;
    bool skipsAtEnd_ = false;
    size_t typesSeen_ = 0;
    std::unique_ptr<Job> drainJob_;   // the records a drain writes itself
    CIifRecordValues drainValues_;
    CString drainLines_;
    CString drained_;                 // their lines, not yet written

    std::vector<std::thread> threads_;
};
