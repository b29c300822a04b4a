#pragma once
// What a run shows of its credit-card records to someone who watches them
// (the duplicate guard): the records of a first reading, before any name is
// resolved, and then which of them are left out and which are written.
#include <cstdint>

class CQifTransaction;

// What Written needs of a record that depends on its texts alone, worked out
// ahead of time on another thread.
struct CPreparedWrite {
    uint64_t words[2] = {0, 0};
    bool ready = false;
};

class IRecordWatcher {
public:
    virtual ~IRecordWatcher() = default;
    // The first reading, in file order. The number is the record's position
    // among all records of the file, as the main pass numbers it.
    virtual void Scanned(const CQifTransaction& record, int recordNumber) = 0;
    // False when the first reading would tell it nothing: the run then only
    // counts the records, and ScanEnded follows as always.
    virtual bool WantsScan() const { return true; }
    // After the first reading. False stops the run before anything is
    // resolved, asked or written; it fails without a message.
    virtual bool ScanEnded() = 0;
    // The main pass: true leaves the record out unresolved and unwritten.
    virtual bool LeavesOut(const CQifTransaction& record, int recordNumber) = 0;
    // The main pass: the record's lines are in the run's output.
    virtual void Written(const CQifTransaction& record, int recordNumber) = 0;
    // A run on several threads prepares Written beside the record's lines,
    // on any thread and at the same time as the calls above: it may read
    // only what stays as it is during the main pass. Nothing to prepare
    // leaves `prepared` as it is.
    virtual void PrepareWritten(const CQifTransaction&, CPreparedWrite&) const {}
    // Written with what PrepareWritten gave, in the same order as Written.
    virtual void WrittenPrepared(const CQifTransaction& record, int recordNumber, const CPreparedWrite&) {
        Written(record, recordNumber);
    }
};
