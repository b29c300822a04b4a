#pragma once
// The ledger of converted transactions: every transaction that reached an
// output which replaced the old one, so that converting it again is noticed
// (QuickBooks imports a transaction twice without a word). One SQLite file
// per profile, shared by the window and any number of batch runs at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/print_spill.h"
#include "platform/cstring.h"
#include "platform/file_io.h"

struct sqlite3;

// What makes two transactions the same one: the card of the run (in
// comparison form) and the date, amount, payee and number as the input
// gives them, trimmed. Known before any name is resolved.
struct CFingerprint {
    CString account;
    CString date;
    CString amount;
    CString payee;
    CString number;
    bool operator==(const CFingerprint&) const = default;
    CPrintView View() const { return CPrintView{account, date, amount, payee, number}; }
};

// A record of a file and its fingerprint.
struct CRecordPrint {
    int recordNumber = 0;   // among all records of the file, from 1
    CFingerprint print;
};

// The ledger of the profile in use: beside the profile and named after it
// (acme.INI: acme.ledger.sqlite) when the profile was chosen by --profile or
// $VELTRANE_CONFIG_DIR, else $XDG_DATA_HOME/veltrane/ledger.sqlite, else
// ~/.local/share/veltrane/ledger.sqlite.
CString LedgerPathForProfile();

class CLedger {
public:
    enum class Access {
        ReadOnly,    // never creates or changes a file; a missing ledger reads as empty
        ReadWrite,   // creates the ledger on first use: folder 0700, file 0600
    };
    static constexpr int kSchemaVersion = 4;

    CLedger() = default;
    ~CLedger();
    CLedger(const CLedger&) = delete;
    CLedger& operator=(const CLedger&) = delete;

    // False, with a sentence that says why, when the ledger cannot be used.
    // A file that is no database, or a damaged one, is moved aside (never
    // deleted) when opened for writing; the sentence names where it went.
    bool Open(const CString& path, Access access, CString& problem);
    bool IsOpen() const { return db_ != nullptr || missing_; }
    const CString& Path() const { return path_; }

    // How many times the ledger holds each fingerprint, in the order given.
    bool Counts(const std::vector<CFingerprint>& prints, std::vector<long long>& counts, CString& problem);
    // One row per fingerprint, with the output's name and the time, in one
    // transaction: all or nothing.
    bool Record(const std::vector<CFingerprint>& prints, const CString& outputName, CString& problem);
    // Whether the ledger holds each institution's transaction id for the
    // card (in comparison form), in the order given.
    bool HoldsIds(const CString& account, const std::vector<CString>& ids, std::vector<bool>& held, CString& problem);
    // Removes every row of the card (compared in comparison form).
    bool Forget(const CString& account, long long& removed, CString& problem);

    // A run's prints, so that memory does not grow with the input. Opened
    // once the ledger is open for writing. The first reading is looked up as
    // it comes, all of it in one snapshot of the ledger (none at all when
    // the ledger is empty), and only the held prints are kept; what was
    // written waits in a CPrintSpill until it is recorded.
    bool OpenSpill(CString& problem);
    // False when the ledger held nothing as the spill was opened: the first
    // reading then finds nothing, whatever it holds.
    bool SpillLooksUp() const;
    bool SpillScanned(int recordNumber, const CPrintView& print, CString& problem);
    bool SpillScanned(int recordNumber, const CFingerprint& print, CString& problem) {
        return SpillScanned(recordNumber, print.View(), problem);
    }
    // Ends the first reading: the records the ledger already holds, by the
    // multiplicity rule, in file order.
    bool SpilledHeld(const std::function<void(int recordNumber, CFingerprint print)>& each, CString& problem);
    // The same, handed over whole.
    bool TakeSpilledHeld(std::vector<CRecordPrint>& held, CString& problem);
    bool SpillWritten(const CPrintView& print, CString& problem);
    // The institution's id of a transaction (OFX FITID) for the card (in
    // comparison form): whether the ledger held it as the first reading
    // began, and, for a written one, kept to be recorded with the prints.
    bool SpillHoldsId(const CString& account, const CString& id, bool& held, CString& problem);
    bool SpillWrittenId(const CString& account, const CString& id, CString& problem);
    bool SpillWritten(const CFingerprint& print, CString& problem) { return SpillWritten(print.View(), problem); }
    // For digests worked out ahead, on other threads (a large run): the key
    // the spill digests written prints with, when it needs nothing else of
    // them. False for a ledger of an older version, whose written texts are
    // kept as well.
    bool SpillTakesDigestsAlone(CSipKey& key) const;
    // A written print given by its card (comparison form) and its digest
    // under that key; the same as SpillWritten of the print.
    bool SpillWrittenDigest(std::string_view account, const CPrintDigest& digest, CString& problem);
    // Every spilled written print, as Record does.
    bool RecordSpilled(const CString& outputName, CString& problem);
    // The same in two steps, so that the work can go on while the output is
    // put in place: everything but the commit, in a transaction that holds
    // the ledger; then the commit. A recording never committed is rolled
    // back when the ledger closes.
    bool PrepareSpilled(const CString& outputName, CString& problem);
    bool CommitPrepared(CString& problem);
    bool CountAccount(const CString& account, long long& count, CString& problem);

    // The key of the ledger's digests (see CPrintDigest); for an older
    // ledger not yet brought up to date, the key of this reading.
    const CSipKey& DigestKey() const { return key_; }

    // Test hook: how long a statement waits for another program's lock.
    static void SetBusyTimeoutForTesting(int milliseconds);

private:
    // Turns an SQLite failure into the problem sentence; a damaged file is
    // closed and moved aside. Always false.
    bool Failed(int rc, CString& problem);
    bool OpenOnce(const CString& path, Access access, CString& problem);
    // An older ledger's rows of prints (readRows: the five texts and the
    // conversion) into sets of digests; then dropRows.
    bool CopyRowsToSets(const char* readRows, const char* dropRows, CString& problem);
    // The digests in sets, a group standing for a card and a conversion.
    bool WriteSets(CDigestSpill& digests, const std::function<std::pair<CString, long long>(uint32_t group)>& groupOf,
                   CString& problem);
    // Ends the first reading's snapshot after its temporary file failed.
    // Always false.
    bool AbandonScan();
    // Reads the schema's version; inside a write transaction it also makes
    // the schema of a new ledger and commits. An older one reads as it is
    // until a write brings it up to date.
    bool CheckSchema(CString& problem);
    void Close();
    // The ledger's stored key; a ledger of this version without one is damaged.
    bool ReadKey(CString& problem);
    // A new key from the system's random source, in memory.
    bool MakeKey(CString& problem);
    static bool NotWritable(CString& problem);   // always false
    // BEGIN IMMEDIATE and the conversion's row, whose id it gives.
    // Ends the first reading's snapshot, if it is still open.
    bool EndScan(CString& problem);
    bool BeginRecording(const CString& outputName, long long& conversion, CString& problem);
    // BEGIN IMMEDIATE, and an older ledger brought up to date in it.
    bool BeginWriting(CString& problem);
    // The schema of the version after `version`'s, rows and all, in the open transaction.
    bool BringUpToDate(long long version, CString& problem);

    sqlite3* db_ = nullptr;
    CString path_;
    bool writable_ = false;
    bool missing_ = false;   // read-only, and there is no ledger yet
    bool hasTable_ = false;
    bool legacy_ = false;   // read-only, of an older version: read as it is
    bool hasIds_ = false;   // the table of transaction ids is there
    bool busy_ = false;   // the last failure was another program's lock
    CSipKey key_;
    bool hasKey_ = false;
    struct Spill;
    Spill* spill_ = nullptr;
    bool prepared_ = false;   // PrepareSpilled left its transaction open
    std::unique_ptr<CPeriodicWriteBehind> preparedBehind_;
};

// The card's entries in the ledger at the path, and their removal. A ledger
// that does not exist holds none and is not made for the question.
bool CountConverted(const CString& path, const CString& account, long long& count, CString& problem);
bool ForgetConverted(const CString& path, const CString& account, long long& removed, CString& problem);

// Where a damaged ledger goes: beside it, named after it and the time.
CString DamagedLedgerName(const CString& path, long long unixTime);
