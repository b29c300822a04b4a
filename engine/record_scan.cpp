// The run's pre-pass when someone watches its records: the same reader as
// the main pass, so the watcher sees every record exactly as it will be
// converted, and nothing is resolved, asked or written meanwhile.
#include "engine/qif_converter.h"
#include "engine/record_watcher.h"

namespace {

class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ScopedFlag() { flag_ = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace

bool CQifConverter::ScanRecords(CStdioFile& input) {
    int total = 0;
    bool whole = true;
    {
        ScopedFlag scanning(Scanning);
        std::string_view line;
        while (input.ReadLine(line)) {
            // Counted as CountRecords counts, also past a line that stops the reading.
            if (!line.empty() && line[0] == '^') ++total;
            if (!StopReading) ProcessLine(line);
        }
        whole = !StopReading;
    }
    BeginRun();
    TotalCount = total;
    return whole;
}

void CQifConverter::ScanInputRecords() {
    {
        ScopedFlag scanning(Scanning);
        for (const CQifTransaction& read : *Records) EndInputRecord(read);
    }
    BeginRun();
}

bool CQifConverter::WatcherTakes(const CQifTransaction& record) {
    const int number = ReadCount + 1;
    if (Scanning) {
        Watcher->Scanned(record, number);
        return true;
    }
    return Watcher->LeavesOut(record, number);
}
