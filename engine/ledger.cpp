#include "engine/ledger.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/os.h"
#include "platform/profile.h"

namespace {

int g_busyTimeoutMs = 10000;

CString EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? CString(value) : CString();
}

CString UtcTime(std::time_t t, const char* format) {
    std::tm parts{};
    ::gmtime_r(&t, &parts);
    char text[32];
    const size_t n = std::strftime(text, sizeof text, format, &parts);
    return CString(text, n);
}

// A prepared statement; every value reaches SQLite as a bound parameter.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int Rc() const { return rc_; }
    // Fingerprint texts are bytes in whatever encoding the file had: blobs
    // compare byte for byte.
    bool BindBytes(int index, std::string_view value) {
        // An empty view may have no storage; SQLite reads a null blob as NULL.
        static const char kNone = 0;
        return Ok(sqlite3_bind_blob64(stmt_, index, value.empty() ? &kNone : value.data(), value.size(),
                                      SQLITE_TRANSIENT));
    }
    // A blob that outlives the step: SQLite reads it where it is.
    bool BindStaticBytes(int index, const void* data, size_t size) {
        static const char kNone = 0;
        return Ok(sqlite3_bind_blob64(stmt_, index, size == 0 ? &kNone : data, size, SQLITE_STATIC));
    }
    bool BindText(int index, const CString& value) {
        return Ok(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    bool BindInt(int index, long long value) { return Ok(sqlite3_bind_int64(stmt_, index, value)); }
    int Step() { return rc_ = sqlite3_step(stmt_); }
    long long Column(int index) const { return sqlite3_column_int64(stmt_, index); }
    // Valid until the next step or reset.
    std::string_view ColumnView(int index) const {
        const void* bytes = sqlite3_column_blob(stmt_, index);
        return bytes ? std::string_view(static_cast<const char*>(bytes),
                                        static_cast<size_t>(sqlite3_column_bytes(stmt_, index)))
                     : std::string_view();
    }
    CString ColumnBytes(int index) const { return CString(ColumnView(index)); }
    void Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

private:
    bool Ok(int rc) {
        rc_ = rc;
        return rc == SQLITE_OK;
    }
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

// Fixed statements only: no text of a file, path or account is ever part of SQL.
int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// The prints are kept as digests (see CPrintDigest), in sets: one row per
// card, bucket and conversion, whose blob is that conversion's digests of the
// bucket, sorted, a digest held twice there twice. The bucket is the top
// kBucketBits of the digest. 2^10 buckets: a ledger of 10 million prints has
// about 10,000 of them (160 KB) in a bucket, which a one-record run reads in a
// fraction of a millisecond, while a conversion of 843,780 prints makes 1,024
// rows of 13 KB (the b-tree's work is per row, not per print) and a scan of
// as many reads each bucket once. (2^12, measured against it, made four
// times the rows and was no faster at either, nor at a one-record run.)
// The rows of a conversion are appended in one stretch of the table; only the
// small index by card and bucket takes entries all over.
constexpr int kBucketBits = 10;
long long BucketOf(const CPrintDigest& digest) { return static_cast<long long>(digest.high >> (64 - kBucketBits)); }

constexpr const char* kCreateSets =
    "CREATE TABLE converted_sets ("
    " id INTEGER PRIMARY KEY, account BLOB NOT NULL, bucket INTEGER NOT NULL,"
    " conversion INTEGER NOT NULL REFERENCES conversions (id), digests BLOB NOT NULL);"
    "CREATE INDEX converted_sets_by_bucket ON converted_sets (account, bucket);";
constexpr const char* kCreateIds =
    "CREATE TABLE converted_ids ("
    " account BLOB NOT NULL, fitid BLOB NOT NULL, conversion INTEGER NOT NULL REFERENCES conversions (id));"
    "CREATE INDEX converted_ids_by_id ON converted_ids (account, fitid);";
constexpr const char* kCreateConversions =
    "CREATE TABLE conversions (id INTEGER PRIMARY KEY, output TEXT NOT NULL, converted_at TEXT NOT NULL);";
// The key of the ledger's digests: made from the system's random source with
// the schema (or when an older ledger is brought up to date), so that no one
// writing a statement can foresee which texts collide.
constexpr const char* kCreateKey =
    "CREATE TABLE ledger_key (id INTEGER PRIMARY KEY CHECK (id = 1), key BLOB NOT NULL CHECK (length(key) = 16));";
constexpr const char* kInsertKey = "INSERT INTO ledger_key (id, key) VALUES (1, ?1)";
constexpr const char* kReadKey = "SELECT key FROM ledger_key WHERE id = 1";
constexpr const char* kSetVersion = "PRAGMA user_version = 4";
// Versions 2 and 3 kept each print as a row of its five texts (and a 64-bit
// key); version 2 had no table of the institutions' transaction ids; the
// first version kept the output and time on every row.
constexpr const char* kReadRowsFrom23 = "SELECT account, date, amount, payee, number, conversion FROM converted";
constexpr const char* kUpgradeFrom1 =
    "ALTER TABLE converted RENAME TO converted_v1;"
    "DROP INDEX IF EXISTS converted_by_print;";
constexpr const char* kCopyConversionsFrom1 =
    "INSERT INTO conversions (output, converted_at) SELECT DISTINCT output, converted_at FROM converted_v1 ORDER BY id";
constexpr const char* kReadRowsFrom1 =
    "SELECT c.account, c.date, c.amount, c.payee, c.number, v.id FROM converted_v1 c "
    "JOIN conversions v ON v.output = c.output AND v.converted_at = c.converted_at ORDER BY c.id";
// Read-only, an older ledger is read as it is: every version kept these texts.
constexpr const char* kReadLegacyRows = "SELECT account, date, amount, payee, number FROM converted";
constexpr const char* kLegacyAnyRow = "SELECT EXISTS (SELECT 1 FROM converted)";
constexpr const char* kLegacyCountAccount = "SELECT COUNT(*) FROM converted WHERE account = ?1";

constexpr const char* kAnyRow = "SELECT EXISTS (SELECT 1 FROM converted_sets)";
constexpr const char* kReadBucket = "SELECT digests FROM converted_sets WHERE account = ?1 AND bucket = ?2";
constexpr const char* kInsertSet =
    "INSERT INTO converted_sets (account, bucket, conversion, digests) VALUES (?1, ?2, ?3, ?4)";
constexpr const char* kInsertConversion = "INSERT INTO conversions (output, converted_at) VALUES (?1, ?2)";
constexpr const char* kCountAccount =
    "SELECT COALESCE(SUM(length(digests)), 0) FROM converted_sets WHERE account = ?1";
constexpr const char* kForgetAccount = "DELETE FROM converted_sets WHERE account = ?1";
constexpr const char* kForgetAccountIds = "DELETE FROM converted_ids WHERE account = ?1";
constexpr const char* kForgetEmptyConversions =
    "DELETE FROM conversions WHERE id NOT IN (SELECT conversion FROM converted_sets) "
    "AND id NOT IN (SELECT conversion FROM converted_ids)";
constexpr const char* kHoldsId = "SELECT EXISTS (SELECT 1 FROM converted_ids WHERE account = ?1 AND fitid = ?2)";
constexpr const char* kInsertId = "INSERT INTO converted_ids (account, fitid, conversion) VALUES (?1, ?2, ?3)";
bool Exists(const CString& path) { return PathExists(path); }

// Writes sets from digests in (group, digest) order: a row whenever the
// group or the bucket changes. A group stands for a card and a conversion.
class SetWriter {
public:
    SetWriter(sqlite3* db, std::function<std::pair<CString, long long>(uint32_t group)> groupOf)
        : insert_(db, kInsertSet), groupOf_(std::move(groupOf)) {}
    int Rc() const { return rc_ != SQLITE_OK ? rc_ : insert_.Rc(); }
    bool Add(uint32_t group, const CPrintDigest& digest) {
        const long long bucket = BucketOf(digest);
        if (!blob_.empty() && (group != group_ || bucket != bucket_) && !Write()) return false;
        group_ = group;
        bucket_ = bucket;
        unsigned char bytes[kDigestBytes];
        StoreDigest(digest, bytes);
        blob_.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
        return true;
    }
    bool Finish() { return blob_.empty() || Write(); }

private:
    bool Write() {
        const auto [account, conversion] = groupOf_(group_);
        if (!insert_.BindBytes(1, account) || !insert_.BindInt(2, bucket_) || !insert_.BindInt(3, conversion) ||
            !insert_.BindStaticBytes(4, blob_.data(), blob_.size()))
            return false;
        if (insert_.Step() != SQLITE_DONE) {
            rc_ = insert_.Rc() == SQLITE_ROW ? SQLITE_ERROR : insert_.Rc();
            return false;
        }
        insert_.Reset();
        blob_.clear();
        return true;
    }
    Statement insert_;
    std::function<std::pair<CString, long long>(uint32_t)> groupOf_;
    uint32_t group_ = 0;
    long long bucket_ = 0;
    std::string blob_;
    int rc_ = SQLITE_OK;
};

// How often one bucket of a card holds each of the given digests (sorted,
// distinct): every set of the bucket read once, each sorted, so each digest
// is found by a binary search.
bool CountInBucket(Statement& read, const CString& account, long long bucket, const std::vector<CPrintDigest>& digests,
                   std::vector<long long>& held, bool& damaged) {
    held.assign(digests.size(), 0);
    damaged = false;
    if (!read.BindBytes(1, account) || !read.BindInt(2, bucket)) return false;
    while (read.Step() == SQLITE_ROW) {
        const std::string_view blob = read.ColumnView(0);
        if (blob.size() % kDigestBytes != 0) {
            damaged = true;
            read.Reset();
            return false;
        }
        const auto* first = reinterpret_cast<const unsigned char*>(blob.data());
        const size_t n = blob.size() / kDigestBytes;
        if (digests.size() * 16 >= n) {
            // Many asked of the set: one walk through both; else a search for each.
            size_t d = 0;
            for (size_t at = 0; at < n && d < digests.size(); ++at) {
                const CPrintDigest stored = LoadDigest(first + at * kDigestBytes);
                while (d < digests.size() && digests[d] < stored) ++d;
                if (d < digests.size() && digests[d] == stored) ++held[d];
            }
            continue;
        }
        size_t from = 0;   // the digests ascend: each search starts where the last ended
        for (size_t i = 0; i < digests.size() && from < n; ++i) {
            auto storedAt = [&](size_t at) { return LoadDigest(first + at * kDigestBytes); };
            size_t lo = from, hi = n;
            while (lo < hi) {
                const size_t mid = lo + (hi - lo) / 2;
                if (storedAt(mid) < digests[i]) lo = mid + 1;
                else hi = mid;
            }
            size_t end = lo;
            while (end < n && storedAt(end) == digests[i]) ++end;
            held[i] += static_cast<long long>(end - lo);
            from = end;
        }
    }
    const bool done = read.Rc() == SQLITE_DONE;
    read.Reset();
    return done;
}

// Looks the entries up, which come by card and digest: those of one bucket
// are gathered and the bucket read once for them. `each` is told how often
// the ledger holds the entry's digest and which occurrence of it in the
// entries this one is. SQLITE_OK, or the failure (SQLITE_CORRUPT for a set
// that is no list of digests); `listFailed` when the entries could not be
// listed (the problem says why).
using ListEntries = std::function<bool(const CDigestSpill::Each&, CString&)>;
using HeldEntry = std::function<void(const CDigestSpill::Entry&, long long held, long long occurrence)>;
// How often a card's bucket holds each digest (sorted, distinct): SQLITE_OK or the failure.
using CountBucket = std::function<int(const CString& account, long long bucket, const std::vector<CPrintDigest>& digests,
                                      std::vector<long long>& held)>;
int LookUpBuckets(const CountBucket& count, const std::vector<CString>& accounts, const ListEntries& entries,
                  const HeldEntry& each, bool& listFailed, CString& problem) {
    std::vector<CDigestSpill::Entry> batch;
    std::vector<CPrintDigest> distinct;
    std::vector<long long> held;
    int rc = SQLITE_OK;
    bool failed = false;
    auto resolve = [&] {
        if (batch.empty()) return true;
        distinct.clear();
        for (const auto& entry : batch)
            if (distinct.empty() || distinct.back() != entry.digest) distinct.push_back(entry.digest);
        rc = count(accounts[batch.front().group], BucketOf(batch.front().digest), distinct, held);
        if (rc != SQLITE_OK) return false;
        size_t d = 0;
        long long occurrence = 0;
        for (size_t i = 0; i < batch.size(); ++i) {
            if (i > 0 && batch[i].digest != batch[i - 1].digest) {
                ++d;
                occurrence = 0;
            }
            each(batch[i], held[d], occurrence++);
        }
        batch.clear();
        return true;
    };
    const bool listed = entries(
        [&](const CDigestSpill::Entry& entry) {
            if (!batch.empty() &&
                (entry.group != batch.front().group || BucketOf(entry.digest) != BucketOf(batch.front().digest)) &&
                !resolve()) {
                failed = true;
                return false;
            }
            batch.push_back(entry);
            return true;
        },
        problem);
    listFailed = false;
    if (failed || (listed && !resolve())) return rc;
    listFailed = !listed;
    return SQLITE_OK;
}

// Counts in the sets of the ledger, by the statement kReadBucket.
CountBucket SetsCounter(Statement& read) {
    return [&read](const CString& account, long long bucket, const std::vector<CPrintDigest>& digests,
                   std::vector<long long>& held) {
        bool damaged = false;
        if (CountInBucket(read, account, bucket, digests, held, damaged)) return SQLITE_OK;
        if (damaged) return SQLITE_CORRUPT;
        return read.Rc() == SQLITE_OK ? SQLITE_ERROR : read.Rc();
    };
}

// Counts among an older ledger's rows, read into memory as digests (which
// hold the card): sorted.
CountBucket RowsCounter(const std::vector<CPrintDigest>& rows) {
    return [&rows](const CString&, long long, const std::vector<CPrintDigest>& digests, std::vector<long long>& held) {
        held.assign(digests.size(), 0);
        for (size_t i = 0; i < digests.size(); ++i) {
            const auto [from, to] = std::equal_range(rows.begin(), rows.end(), digests[i]);
            held[i] = to - from;
        }
        return SQLITE_OK;
    };
}

// An older ledger's rows of prints as sorted digests: SQLITE_OK or the failure.
int ReadOlderRows(sqlite3* db, const CSipKey& key, std::vector<CPrintDigest>& rows) {
    rows.clear();
    Statement read(db, kReadLegacyRows);
    if (read.Rc() != SQLITE_OK) return read.Rc();
    while (read.Step() == SQLITE_ROW)
        rows.push_back(DigestOf(
            CPrintView{read.ColumnView(0), read.ColumnView(1), read.ColumnView(2), read.ColumnView(3), read.ColumnView(4)},
            key));
    if (read.Rc() != SQLITE_DONE) return read.Rc();
    std::sort(rows.begin(), rows.end());
    return SQLITE_OK;
}

// 16 bytes from the system's random source: 0 or the error number.
int RandomKey(CSipKey& key) {
    unsigned char bytes[kSipKeyBytes];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != ENOSYS) return errno;
        break;
    }
    if (got < sizeof bytes) {
        // A kernel without getrandom.
        const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno;
        while (got < sizeof bytes) {
            const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int err = n < 0 ? errno : EIO;
                ::close(fd);
                return err;
            }
            got += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    key = SipKeyFromBytes(bytes);
    return 0;
}

CFingerprint CopyPrint(const CPrintView& print) {
    return CFingerprint{CString(print.account), CString(print.date), CString(print.amount), CString(print.payee),
                        CString(print.number)};
}

}  // namespace

struct CLedger::Spill {
    // False when the ledger held nothing as the spill was opened.
    bool looksUp = false;
    std::unique_ptr<Statement> readBucket;
    std::vector<CPrintDigest> olderRows;   // instead, for a ledger of an older version
    // The first reading: each record's digest (by card, digest and record
    // number), and its texts by record number for the held ones' list.
    std::unique_ptr<CDigestSpill> scanned;
    std::unique_ptr<CPrintSpill> scannedTexts;
    CDigestSpill written;
    // The key the spill's digests were made with; for a ledger of an older
    // version also the written texts, in case another program brings it up
    // to date with a key of its own before this run records.
    CSipKey key;
    std::unique_ptr<CPrintSpill> writtenTexts;
    // The cards of the run's prints, by group; the last one found first.
    std::vector<CString> accounts;
    uint32_t GroupOf(std::string_view account) {
        if (last < accounts.size() && accounts[last] == account) return static_cast<uint32_t>(last);
        for (last = 0; last < accounts.size(); ++last)
            if (accounts[last] == account) return static_cast<uint32_t>(last);
        accounts.emplace_back(account);
        return static_cast<uint32_t>(last);
    }
    size_t last = 0;
    // The institutions' ids of the transactions (OFX): looked up in the
    // first reading's snapshot, and the written ones recorded with the prints.
    std::unique_ptr<Statement> holdsId;
    std::vector<std::pair<CString, CString>> writtenIds;   // account form, id
};

CString LedgerPathForProfile() {
    const CString profile = GetProfilePath();
    if (!EnvOrEmpty("VELTRANE_CONFIG_DIR").IsEmpty() || profile != DefaultProfilePath()) {
        const int slash = profile.ReverseFind('/');
        CString stem = slash >= 0 ? profile.Mid(slash + 1) : profile;
        const size_t dot = stem.rfind('.');
        if (dot != CString::npos && dot > 0) stem.resize(dot);
        const CString folder = FolderOf(profile);
        return (folder == "/" ? CString() : folder) + "/" + stem + ".ledger.sqlite";
    }
    CString data = EnvOrEmpty("XDG_DATA_HOME");
    if (data.IsEmpty() || data[0] != '/') data = HomeFolder() + "/.local/share";
    return data + "/veltrane/ledger.sqlite";
}

CString DamagedLedgerName(const CString& path, long long unixTime) {
    return path + ".damaged-" + UtcTime(static_cast<std::time_t>(unixTime), "%Y%m%d-%H%M%S");
}

void CLedger::SetBusyTimeoutForTesting(int milliseconds) { g_busyTimeoutMs = milliseconds; }

CLedger::~CLedger() { Close(); }

void CLedger::Close() {
    // A prepared recording that was never committed leaves nothing behind.
    if (prepared_ && db_ != nullptr) Exec(db_, "ROLLBACK");
    prepared_ = false;
    preparedBehind_.reset();
    delete spill_;
    spill_ = nullptr;
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
    missing_ = false;
    hasTable_ = false;
    legacy_ = false;
    hasIds_ = false;
    hasKey_ = false;
}

bool CLedger::Open(const CString& path, Access access, CString& problem) {
    // A ledger still in its first setup by another program refuses at once
    // instead of waiting (SQLite avoids a deadlock there): try again.
    constexpr int kRetryMs = 20;
    for (int waited = 0;; waited += kRetryMs) {
        if (OpenOnce(path, access, problem)) return true;
        if (!busy_ || waited >= g_busyTimeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
    }
}

bool CLedger::OpenOnce(const CString& path, Access access, CString& problem) {
    Close();
    busy_ = false;
    path_ = path;
    writable_ = access == Access::ReadWrite;
    const CString shown = "the ledger of converted transactions " + path;
    if (writable_) {
        // Every missing folder on the way is made private to the user.
        if (const int err = MakeFolders(FolderOf(path)); err != 0) {
            problem = shown + " cannot be made: " + std::strerror(err);
            return false;
        }
        // Made here rather than by SQLite, so that it is private from the start.
        if (const int err = CreatePrivateFile(path); err != 0) {
            problem = shown + " cannot be opened: " + std::strerror(err);
            return false;
        }
    } else if (const int err = FileReadProblem(path); err == ENOENT) {
        missing_ = true;   // nothing converted yet
        return true;
    } else if (err != 0) {
        problem = shown + " cannot be read: " + std::strerror(err);
        return false;
    }
    // Read-only use opens without creating and only reads, so that the
    // write-ahead log SQLite keeps beside the file goes when it closes.
    const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return Failed(rc, problem);
    sqlite3_extended_result_codes(db_, 1);
    // The window and batch runs share the file: wait for each other's writes.
    sqlite3_busy_timeout(db_, g_busyTimeoutMs);
    // A ledger of a newer program is left exactly as it is.
    if (!CheckSchema(problem)) return false;
    if (!writable_) return true;
    // A new ledger is made with 16 KB pages: a large recording then writes,
    // logs and copies a quarter as many pages (an existing ledger keeps its
    // own; this is only read before the file's first write).
    Exec(db_, "PRAGMA page_size = 16384");
    if (const int mode = Exec(db_, "PRAGMA journal_mode = WAL"); mode != SQLITE_OK) return Failed(mode, problem);
    if (const int sync = Exec(db_, "PRAGMA synchronous = FULL"); sync != SQLITE_OK) return Failed(sync, problem);
    // A large conversion is recorded in one transaction, its sets appended
    // in one stretch: a few megabytes of pages suffice (and the memory a run
    // takes does not grow with the size of its recording).
    Exec(db_, "PRAGMA cache_size = -8192");
    // Two programs starting at once: the schema is made once, in one transaction.
    if (const int rc = Exec(db_, "BEGIN IMMEDIATE"); rc != SQLITE_OK) return Failed(rc, problem);
    return CheckSchema(problem);
}

bool CLedger::CheckSchema(CString& problem) {
    long long version = 0;
    {
        Statement read(db_, "PRAGMA user_version");
        if (read.Rc() != SQLITE_OK || read.Step() != SQLITE_ROW) return Failed(read.Rc(), problem);
        version = read.Column(0);
    }
    if (version > kSchemaVersion) {
        problem = "the ledger of converted transactions " + path_ + " was made by a newer version of the program";
        Close();
        return false;
    }
    // An older ledger reads as it is; the first write brings it up to date.
    hasTable_ = version > 0;
    legacy_ = version > 0 && version < kSchemaVersion;
    hasIds_ = version >= 3;
    if (version == kSchemaVersion && !ReadKey(problem)) return false;
    // An older one's rows are read as digests with a key of this reading
    // (kept, should this program bring it up to date).
    if (legacy_ && !hasKey_ && !MakeKey(problem)) return false;
    const bool inTransaction = sqlite3_get_autocommit(db_) == 0;
    if (!writable_ || !inTransaction) return true;
    // A new ledger gets its schema at once; an older one is brought up to
    // date by the first transaction that writes to it.
    if (version == 0 && !BringUpToDate(version, problem)) return false;
    if (const int rc = Exec(db_, "COMMIT"); rc != SQLITE_OK) return Failed(rc, problem);
    return true;
}

bool CLedger::BringUpToDate(long long version, CString& problem) {
    // The schema, every row and the version change together, in the
    // caller's transaction.
    const char* const steps0[] = {kCreateConversions, kCreateSets, kCreateIds};
    const char* const steps1[] = {kUpgradeFrom1, kCreateConversions, kCreateSets, kCreateIds, kCopyConversionsFrom1};
    const char* const steps2[] = {kCreateIds, kCreateSets};
    const char* const steps3[] = {kCreateSets};
    std::vector<const char*> steps;
    if (version == 0) steps.assign(std::begin(steps0), std::end(steps0));
    if (version == 1) steps.assign(std::begin(steps1), std::end(steps1));
    if (version == 2) steps.assign(std::begin(steps2), std::end(steps2));
    if (version == 3) steps.assign(std::begin(steps3), std::end(steps3));
    for (const char* sql : steps)
        if (const int rc = Exec(db_, sql); rc != SQLITE_OK) return Failed(rc, problem);
    if (const int rc = Exec(db_, kCreateKey); rc != SQLITE_OK) return Failed(rc, problem);
    if (!hasKey_ && !MakeKey(problem)) return false;   // rolled back
    {
        unsigned char bytes[kSipKeyBytes];
        SipKeyToBytes(key_, bytes);
        Statement insert(db_, kInsertKey);
        if (insert.Rc() != SQLITE_OK) return Failed(insert.Rc(), problem);
        if (!insert.BindBytes(1, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes)) ||
            insert.Step() != SQLITE_DONE)
            return Failed(insert.Rc(), problem);
    }
    if (version == 1 && !CopyRowsToSets(kReadRowsFrom1, "DROP TABLE converted_v1", problem)) return false;
    if ((version == 2 || version == 3) && !CopyRowsToSets(kReadRowsFrom23, "DROP TABLE converted", problem))
        return false;
    if (const int rc = Exec(db_, kSetVersion); rc != SQLITE_OK) return Failed(rc, problem);
    hasTable_ = true;
    hasIds_ = true;
    legacy_ = false;
    return true;
}

bool CLedger::BeginWriting(CString& problem) {
    if (const int rc = Exec(db_, "BEGIN IMMEDIATE"); rc != SQLITE_OK) return Failed(rc, problem);
    // Read again under the lock: another program may have brought it up to date.
    long long version = 0;
    {
        Statement read(db_, "PRAGMA user_version");
        if (read.Rc() != SQLITE_OK || read.Step() != SQLITE_ROW) return Failed(read.Rc(), problem);
        version = read.Column(0);
    }
    if (version > kSchemaVersion) {
        Exec(db_, "ROLLBACK");
        problem = "the ledger of converted transactions " + path_ + " was made by a newer version of the program";
        Close();
        return false;
    }
    if (version == kSchemaVersion) {
        // Another program may have brought it up to date, with its key.
        if (legacy_ && !ReadKey(problem)) return false;
        hasTable_ = true;
        hasIds_ = true;
        legacy_ = false;
        return true;
    }
    return BringUpToDate(version, problem);
}

bool CLedger::ReadKey(CString& problem) {
    Statement read(db_, kReadKey);
    // A ledger of this version always has its key.
    if (read.Rc() != SQLITE_OK) return Failed((read.Rc() & 0xFF) == SQLITE_ERROR ? SQLITE_CORRUPT : read.Rc(), problem);
    const int rc = read.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed(rc, problem);
    const std::string_view bytes = rc == SQLITE_ROW ? read.ColumnView(0) : std::string_view();
    if (bytes.size() != kSipKeyBytes) return Failed(SQLITE_CORRUPT, problem);
    key_ = SipKeyFromBytes(reinterpret_cast<const unsigned char*>(bytes.data()));
    hasKey_ = true;
    return true;
}

bool CLedger::MakeKey(CString& problem) {
    if (const int err = RandomKey(key_); err != 0) {
        problem = "the ledger of converted transactions " + path_ + " could not be used (no random key: " +
                  std::strerror(err) + ")";
        if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) Exec(db_, "ROLLBACK");
        Close();
        return false;
    }
    hasKey_ = true;
    return true;
}

bool CLedger::CopyRowsToSets(const char* readRows, const char* dropRows, CString& problem) {
    // Every row becomes its digest in the set of its card and conversion.
    std::vector<std::pair<CString, long long>> groups;
    std::map<std::pair<std::string, long long>, uint32_t> groupIndex;
    CDigestSpill digests;
    {
        Statement read(db_, readRows);
        if (read.Rc() != SQLITE_OK) return Failed(read.Rc(), problem);
        while (read.Step() == SQLITE_ROW) {
            const CPrintView print{read.ColumnView(0), read.ColumnView(1), read.ColumnView(2), read.ColumnView(3),
                                   read.ColumnView(4)};
            const long long conversion = read.Column(5);
            const auto [at, added] =
                groupIndex.emplace(std::make_pair(std::string(print.account), conversion), groups.size());
            if (added) groups.emplace_back(CString(print.account), conversion);
            if (!digests.Add(CDigestSpill::Entry{at->second, 0, DigestOf(print, key_)}, problem)) {
                Exec(db_, "ROLLBACK");
                return false;
            }
        }
        if (read.Rc() != SQLITE_DONE) return Failed(read.Rc(), problem);
    }
    if (!WriteSets(digests, [&](uint32_t group) { return groups[group]; }, problem)) return false;
    if (const int rc = Exec(db_, dropRows); rc != SQLITE_OK) return Failed(rc, problem);
    return true;
}

bool CLedger::WriteSets(CDigestSpill& digests, const std::function<std::pair<CString, long long>(uint32_t)>& groupOf,
                        CString& problem) {
    SetWriter writer(db_, groupOf);
    if (writer.Rc() != SQLITE_OK) return Failed(writer.Rc(), problem);
    bool failed = false;
    const bool read = digests.ForEachInOrder(
        [&](const CDigestSpill::Entry& entry) {
            failed = !writer.Add(entry.group, entry.digest);
            return !failed;
        },
        problem);
    if (failed || (read && !writer.Finish())) return Failed(writer.Rc(), problem);
    if (!read) {
        Exec(db_, "ROLLBACK");
        return false;
    }
    return true;
}

bool CLedger::Counts(const std::vector<CFingerprint>& prints, std::vector<long long>& counts, CString& problem) {
    counts.assign(prints.size(), 0);
    if (missing_ || (db_ != nullptr && !hasTable_)) return true;
    if (db_ == nullptr) {
        problem = "the ledger of converted transactions is not open";
        return false;
    }
    // One read transaction: every count sees the same ledger.
    if (const int rc = Exec(db_, "BEGIN"); rc != SQLITE_OK) return Failed(rc, problem);
    if (legacy_) {
        // An older ledger, read as it is: its rows as digests, in memory.
        std::vector<CPrintDigest> rows;
        if (const int rc = ReadOlderRows(db_, key_, rows); rc != SQLITE_OK) return Failed(rc, problem);
        Exec(db_, "COMMIT");
        const CountBucket count = RowsCounter(rows);
        for (size_t i = 0; i < prints.size(); ++i) {
            std::vector<long long> held;
            count(prints[i].account, 0, {DigestOf(prints[i].View(), key_)}, held);
            counts[i] = held[0];
        }
        return true;
    }
    {
        // A first conversion needs no look-up at all.
        Statement any(db_, kAnyRow);
        if (any.Rc() != SQLITE_OK || any.Step() != SQLITE_ROW) return Failed(any.Rc(), problem);
        if (any.Column(0) == 0) {
            Exec(db_, "COMMIT");
            return true;
        }
    }
    std::vector<CString> accounts;
    std::vector<CDigestSpill::Entry> entries;
    entries.reserve(prints.size());
    for (size_t i = 0; i < prints.size(); ++i) {
        size_t group = std::find(accounts.begin(), accounts.end(), prints[i].account) - accounts.begin();
        if (group == accounts.size()) accounts.push_back(prints[i].account);
        entries.push_back(CDigestSpill::Entry{static_cast<uint32_t>(group), static_cast<uint32_t>(i),
                                              DigestOf(prints[i].View(), key_)});
    }
    std::sort(entries.begin(), entries.end());
    {
        Statement read(db_, kReadBucket);
        if (read.Rc() != SQLITE_OK) return Failed(read.Rc(), problem);
        bool listFailed = false;
        const int rc = LookUpBuckets(
            SetsCounter(read), accounts,
            [&](const CDigestSpill::Each& each, CString&) {
                for (const auto& entry : entries)
                    if (!each(entry)) return false;
                return true;
            },
            [&](const CDigestSpill::Entry& entry, long long held, long long) { counts[entry.number] = held; },
            listFailed, problem);
        if (rc != SQLITE_OK) return Failed(rc, problem);
    }
    Exec(db_, "COMMIT");
    return true;
}

bool CLedger::Failed(int rc, CString& problem) {
    const int primary = rc & 0xFF;
    busy_ = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    // SQLite's own message when the failure is its own; else (a set that is
    // no list of digests) the code's.
    const bool sqlites = db_ != nullptr && (sqlite3_extended_errcode(db_) & 0xFF) == primary;
    const CString reason = sqlites ? CString(sqlite3_errmsg(db_)) : CString(sqlite3_errstr(rc));
    // Whatever the failed statement began ends here: nothing half-recorded stays.
    if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) Exec(db_, "ROLLBACK");
    const CString shown = "the ledger of converted transactions " + path_;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        Close();
        if (!writable_) {
            problem = shown + " is damaged (" + reason + ")";
            return false;
        }
        // Kept for whoever wants to look into it; the next run starts a new one.
        const CString aside = DamagedLedgerName(path_, static_cast<long long>(std::time(nullptr)));
        if (const int err = RenameFile(path_, aside); err != 0) {
            problem = shown + " is damaged (" + reason + ") and could not be moved aside: " + std::strerror(err);
            return false;
        }
        for (const char* companion : {"-wal", "-shm"}) RenameFile(path_ + companion, aside + companion);
        problem = shown + " is damaged (" + reason + "); it was moved to " + aside + " and a new one is started";
        return false;
    }
    if (busy_)
        problem = shown + " is in use by another program (" + reason + ")";
    else if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_READONLY)
        problem = shown + " cannot be opened for writing (" + reason + ")";
    else
        problem = shown + " could not be used (" + reason + ")";
    Close();
    return false;
}

bool CLedger::HoldsIds(const CString& account, const std::vector<CString>& ids, std::vector<bool>& held,
                       CString& problem) {
    held.assign(ids.size(), false);
    if (missing_ || (db_ != nullptr && !hasIds_)) return true;
    if (db_ == nullptr) {
        problem = "the ledger of converted transactions is not open";
        return false;
    }
    if (const int rc = Exec(db_, "BEGIN"); rc != SQLITE_OK) return Failed(rc, problem);
    {
        Statement holds(db_, kHoldsId);
        if (holds.Rc() != SQLITE_OK) return Failed(holds.Rc(), problem);
        for (size_t i = 0; i < ids.size(); ++i) {
            if (!holds.BindBytes(1, account) || !holds.BindBytes(2, ids[i]) || holds.Step() != SQLITE_ROW)
                return Failed(holds.Rc(), problem);
            held[i] = holds.Column(0) != 0;
            holds.Reset();
        }
    }
    Exec(db_, "COMMIT");
    return true;
}

bool CLedger::BeginRecording(const CString& outputName, long long& conversion, CString& problem) {
    if (!BeginWriting(problem)) return false;
    {
        Statement conversion(db_, kInsertConversion);
        if (conversion.Rc() != SQLITE_OK) return Failed(conversion.Rc(), problem);
        if (!conversion.BindText(1, outputName) ||
            !conversion.BindText(2, UtcTime(std::time(nullptr), "%Y-%m-%dT%H:%M:%SZ")) ||
            conversion.Step() != SQLITE_DONE)
            return Failed(conversion.Rc(), problem);
    }
    conversion = sqlite3_last_insert_rowid(db_);
    return true;
}

bool CLedger::Record(const std::vector<CFingerprint>& prints, const CString& outputName, CString& problem) {
    if (db_ == nullptr || !writable_) return NotWritable(problem);
    long long conversion = 0;
    if (!BeginRecording(outputName, conversion, problem)) return false;
    std::vector<CString> accounts;
    CDigestSpill digests;
    for (const CFingerprint& print : prints) {
        size_t group = std::find(accounts.begin(), accounts.end(), print.account) - accounts.begin();
        if (group == accounts.size()) accounts.push_back(print.account);
        if (!digests.Add(CDigestSpill::Entry{static_cast<uint32_t>(group), 0, DigestOf(print.View(), key_)}, problem)) {
            Exec(db_, "ROLLBACK");
            return false;
        }
    }
    if (!WriteSets(digests, [&](uint32_t group) { return std::make_pair(accounts[group], conversion); }, problem))
        return false;
    if (const int rc = Exec(db_, "COMMIT"); rc != SQLITE_OK) return Failed(rc, problem);
    return true;
}

bool CLedger::NotWritable(CString& problem) {
    problem = "the ledger of converted transactions is not open for writing";
    return false;
}

bool CLedger::OpenSpill(CString& problem) {
    if (db_ == nullptr || !writable_) return NotWritable(problem);
    delete spill_;
    spill_ = new Spill();
    spill_->key = key_;
    if (legacy_) spill_->writtenTexts = std::make_unique<CPrintSpill>();
    // One read transaction, until the first reading ends: every count sees
    // the same ledger. A first conversion needs no look-up at all.
    if (const int rc = Exec(db_, "BEGIN"); rc != SQLITE_OK) return Failed(rc, problem);
    long long rows = 0;
    {
        Statement any(db_, legacy_ ? kLegacyAnyRow : kAnyRow);
        if (any.Rc() != SQLITE_OK || any.Step() != SQLITE_ROW) return Failed(any.Rc(), problem);
        rows = any.Column(0);
    }
    if (rows == 0) {
        if (const int rc = Exec(db_, "COMMIT"); rc != SQLITE_OK) return Failed(rc, problem);
        return true;
    }
    spill_->looksUp = true;
    if (legacy_) {
        // Until the recording brings it up to date, read as it is.
        if (const int rc = ReadOlderRows(db_, spill_->key, spill_->olderRows); rc != SQLITE_OK)
            return Failed(rc, problem);
    } else {
        spill_->readBucket = std::make_unique<Statement>(db_, kReadBucket);
        if (spill_->readBucket->Rc() != SQLITE_OK) return Failed(spill_->readBucket->Rc(), problem);
    }
    if (hasIds_) {
        spill_->holdsId = std::make_unique<Statement>(db_, kHoldsId);
        if (spill_->holdsId->Rc() != SQLITE_OK) return Failed(spill_->holdsId->Rc(), problem);
    }
    spill_->scanned = std::make_unique<CDigestSpill>();
    spill_->scannedTexts = std::make_unique<CPrintSpill>();
    return true;
}

bool CLedger::EndScan(CString& problem) {
    if (!spill_->looksUp) return true;
    spill_->looksUp = false;
    std::vector<CPrintDigest>().swap(spill_->olderRows);
    spill_->readBucket.reset();
    spill_->holdsId.reset();
    spill_->scanned.reset();
    spill_->scannedTexts.reset();
    if (const int rc = Exec(db_, "COMMIT"); rc != SQLITE_OK) return Failed(rc, problem);
    return true;
}

bool CLedger::SpillLooksUp() const { return spill_ != nullptr && spill_->looksUp; }

bool CLedger::SpillScanned(int recordNumber, const CPrintView& print, CString& problem) {
    if (spill_ == nullptr) return NotWritable(problem);
    Spill& spill = *spill_;
    if (!spill.looksUp) return true;
    // Looked up all at once when the reading ends, by bucket.
    return spill.scanned->Add(
               CDigestSpill::Entry{spill.GroupOf(print.account), static_cast<uint32_t>(recordNumber),
                                   DigestOf(print, spill.key)},
               problem) &&
           spill.scannedTexts->Add(recordNumber, print, problem);
}

bool CLedger::SpillHoldsId(const CString& account, const CString& id, bool& held, CString& problem) {
    held = false;
    if (spill_ == nullptr) return NotWritable(problem);
    if (!spill_->holdsId) return true;
    Statement& holds = *spill_->holdsId;
    if (!holds.BindBytes(1, account) || !holds.BindBytes(2, id) || holds.Step() != SQLITE_ROW)
        return Failed(holds.Rc(), problem);
    held = holds.Column(0) != 0;
    holds.Reset();
    return true;
}

bool CLedger::SpillWrittenId(const CString& account, const CString& id, CString& problem) {
    if (spill_ == nullptr) return NotWritable(problem);
    spill_->writtenIds.emplace_back(account, id);
    return true;
}

bool CLedger::SpillWritten(const CPrintView& print, CString& problem) {
    if (spill_ == nullptr) return NotWritable(problem);
    if (spill_->writtenTexts && !spill_->writtenTexts->Add(0, print, problem)) return false;
    return spill_->written.Add(CDigestSpill::Entry{spill_->GroupOf(print.account), 0, DigestOf(print, spill_->key)},
                               problem);
}

bool CLedger::SpillTakesDigestsAlone(CSipKey& key) const {
    if (spill_ == nullptr || spill_->writtenTexts) return false;
    key = spill_->key;
    return true;
}

bool CLedger::SpillWrittenDigest(std::string_view account, const CPrintDigest& digest, CString& problem) {
    if (spill_ == nullptr) return NotWritable(problem);
    if (spill_->writtenTexts) return Failed(SQLITE_MISUSE, problem);
    return spill_->written.Add(CDigestSpill::Entry{spill_->GroupOf(account), 0, digest}, problem);
}

bool CLedger::SpilledHeld(const std::function<void(int recordNumber, CFingerprint print)>& each, CString& problem) {
    std::vector<CRecordPrint> held;
    if (!TakeSpilledHeld(held, problem)) return false;
    for (CRecordPrint& record : held) each(record.recordNumber, std::move(record.print));
    return true;
}

bool CLedger::TakeSpilledHeld(std::vector<CRecordPrint>& held, CString& problem) {
    if (spill_ == nullptr) return NotWritable(problem);
    Spill& spill = *spill_;
    held.clear();
    if (spill.looksUp) {
        // Of a print the file holds k times and the ledger m times, the first
        // min(k, m) in file order (its entries come by record number), marked
        // by record number so that they come back in file order without a sort.
        std::vector<bool> isHeld;
        size_t heldCount = 0;
        CDigestSpill& scanned = *spill.scanned;
        bool listFailed = false;
        const int rc = LookUpBuckets(
            spill.readBucket ? SetsCounter(*spill.readBucket) : RowsCounter(spill.olderRows), spill.accounts,
            [&](const CDigestSpill::Each& each, CString& why) { return scanned.ForEachInOrder(each, why); },
            [&](const CDigestSpill::Entry& entry, long long count, long long occurrence) {
                if (occurrence >= count) return;
                if (entry.number >= isHeld.size()) isHeld.resize(std::max<size_t>(entry.number + 1, 2 * isHeld.size()));
                isHeld[entry.number] = true;
                ++heldCount;
            },
            listFailed, problem);
        if (rc != SQLITE_OK) return Failed(rc, problem);
        if (listFailed) return AbandonScan();
        // Their texts, from the reading's own copy in file order.
        held.reserve(heldCount);
        if (heldCount > 0) {
            const bool read = spill.scannedTexts->ForEachByKey(
                [&](long long number, const CPrintView& print) {
                    if (number >= 0 && static_cast<size_t>(number) < isHeld.size() && isHeld[number])
                        held.push_back(CRecordPrint{static_cast<int>(number), CopyPrint(print)});
                    return held.size() < heldCount;
                },
                problem);
            if (!read && held.size() < heldCount) {
                held.clear();
                return AbandonScan();
            }
        }
    }
    return EndScan(problem);
}

bool CLedger::AbandonScan() {
    // The temporary file failed, not the ledger: the snapshot ends, the ledger stays open.
    spill_->looksUp = false;
    spill_->readBucket.reset();
    spill_->holdsId.reset();
    Exec(db_, "ROLLBACK");
    return false;
}

bool CLedger::RecordSpilled(const CString& outputName, CString& problem) {
    return PrepareSpilled(outputName, problem) && CommitPrepared(problem);
}

bool CLedger::CommitPrepared(CString& problem) {
    if (!prepared_) {
        problem = "the ledger of converted transactions has no recording to end";
        return false;
    }
    prepared_ = false;
    const int rc = Exec(db_, "COMMIT");
    preparedBehind_.reset();
    return rc == SQLITE_OK || Failed(rc, problem);
}

bool CLedger::PrepareSpilled(const CString& outputName, CString& problem) {
    if (spill_ == nullptr) return NotWritable(problem);
    // A first reading that never ended still holds its snapshot.
    if (!EndScan(problem)) return false;
    long long conversion = 0;
    if (!BeginRecording(outputName, conversion, problem)) return false;
    // The pages of a large recording start for the disk while the rows go in
    // and while the commit copies them into the ledger, so that its two
    // fsyncs have less to wait for.
    constexpr size_t kLargeRecording = 50000;
    std::unique_ptr<CPeriodicWriteBehind> writeBehind;
    if (spill_->written.Size() >= kLargeRecording)
        writeBehind = std::make_unique<CPeriodicWriteBehind>(std::vector<CString>{path_ + "-wal", path_},
                                                             std::chrono::milliseconds(20));
    // Brought up to date by another program meanwhile: digests with its key.
    std::unique_ptr<CDigestSpill> rehashed;
    if (!(key_ == spill_->key)) {
        if (!spill_->writtenTexts) {
            Exec(db_, "ROLLBACK");
            problem = "the ledger of converted transactions " + path_ + " could not be used (its key changed)";
            return false;
        }
        rehashed = std::make_unique<CDigestSpill>();
        bool added = true;
        const bool read = spill_->writtenTexts->ForEachByKey(
            [&](long long, const CPrintView& print) {
                added = rehashed->Add(CDigestSpill::Entry{spill_->GroupOf(print.account), 0, DigestOf(print, key_)},
                                      problem);
                return added;
            },
            problem);
        if (!read || !added) {
            Exec(db_, "ROLLBACK");
            return false;
        }
    }
    const std::vector<CString>& accounts = spill_->accounts;
    if (!WriteSets(rehashed ? *rehashed : spill_->written, [&](uint32_t group) { return std::make_pair(accounts[group], conversion); },
                   problem))
        return false;
    if (!spill_->writtenIds.empty()) {
        Statement insert(db_, kInsertId);
        if (insert.Rc() != SQLITE_OK) return Failed(insert.Rc(), problem);
        for (const auto& [account, id] : spill_->writtenIds) {
            if (!insert.BindBytes(1, account) || !insert.BindBytes(2, id) || !insert.BindInt(3, conversion) ||
                insert.Step() != SQLITE_DONE)
                return Failed(insert.Rc(), problem);
            insert.Reset();
        }
    }
    // Committed by CommitPrepared; until then the transaction holds the ledger.
    preparedBehind_ = std::move(writeBehind);
    prepared_ = true;
    return true;
}

bool CLedger::Forget(const CString& account, long long& removed, CString& problem) {
    removed = 0;
    if (db_ == nullptr || !writable_) return NotWritable(problem);
    const CString form = ComparisonForm(account);
    if (!BeginWriting(problem)) return false;
    {
        Statement count(db_, kCountAccount);
        if (count.Rc() != SQLITE_OK) return Failed(count.Rc(), problem);
        if (!count.BindBytes(1, form) || count.Step() != SQLITE_ROW) return Failed(count.Rc(), problem);
        removed = count.Column(0) / static_cast<long long>(kDigestBytes);
        for (const char* sql : {kForgetAccount, kForgetAccountIds}) {
            Statement forget(db_, sql);
            if (forget.Rc() != SQLITE_OK) return Failed(forget.Rc(), problem);
            if (!forget.BindBytes(1, form) || forget.Step() != SQLITE_DONE) return Failed(forget.Rc(), problem);
        }
    }
    if (const int rc = Exec(db_, kForgetEmptyConversions); rc != SQLITE_OK) return Failed(rc, problem);
    if (const int rc = Exec(db_, "COMMIT"); rc != SQLITE_OK) return Failed(rc, problem);
    return true;
}

bool CLedger::CountAccount(const CString& account, long long& count, CString& problem) {
    count = 0;
    if (missing_ || (db_ != nullptr && !hasTable_)) return true;
    if (db_ == nullptr) {
        problem = "the ledger of converted transactions is not open";
        return false;
    }
    Statement select(db_, legacy_ ? kLegacyCountAccount : kCountAccount);
    if (select.Rc() != SQLITE_OK) return Failed(select.Rc(), problem);
    if (!select.BindBytes(1, ComparisonForm(account)) || select.Step() != SQLITE_ROW) return Failed(select.Rc(), problem);
    count = legacy_ ? select.Column(0) : select.Column(0) / static_cast<long long>(kDigestBytes);
    return true;
}

bool CountConverted(const CString& path, const CString& account, long long& count, CString& problem) {
    CLedger ledger;
    return ledger.Open(path, CLedger::Access::ReadOnly, problem) && ledger.CountAccount(account, count, problem);
}

bool ForgetConverted(const CString& path, const CString& account, long long& removed, CString& problem) {
    removed = 0;
    if (!Exists(path)) return true;
    CLedger ledger;
    return ledger.Open(path, CLedger::Access::ReadWrite, problem) && ledger.Forget(account, removed, problem);
}
