#include "engine/ledger.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>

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

// FNV-1a over each text's length (eight bytes, little-endian) and bytes: the
// same key on every machine and in every version.
long long PrintKey(const CPrintView& print) {
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    // A zero byte only multiplies, so the seven zero bytes of a short
    // length are one multiply by the seventh power: the same key, cheaper.
    constexpr uint64_t kSeventhPower = [] {
        uint64_t power = 1;
        for (int i = 0; i < 7; ++i) power *= 1099511628211ull;
        return power;
    }();
    for (std::string_view field : {print.account, print.date, print.amount, print.payee, print.number}) {
        const uint64_t size = field.size();
        if (size < 256) {
            mix(static_cast<unsigned char>(size));
            hash *= kSeventhPower;
        } else {
            for (int i = 0; i < 8; ++i) mix(static_cast<unsigned char>(size >> (8 * i)));
        }
        for (char c : field) mix(static_cast<unsigned char>(c));
    }
    return static_cast<long long>(hash);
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
    bool BindBytes(int index, const CString& value) {
        return Ok(sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT));
    }
    bool BindText(int index, const CString& value) {
        return Ok(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    bool BindInt(int index, long long value) { return Ok(sqlite3_bind_int64(stmt_, index, value)); }
    // The print's key first, then its five texts, which outlive the step:
    // SQLite reads them where they are.
    bool BindPrint(const CPrintView& print) { return BindPrint(PrintKey(print), print); }
    bool BindPrint(const CFingerprint& print) { return BindPrint(print.View()); }
    bool BindPrint(long long key, const CPrintView& print) { return BindPrintAt(1, key, print); }
    // The key and the five texts as parameters first to first + 5.
    bool BindPrintAt(int first, long long key, const CPrintView& print) {
        auto bytes = [this](int index, std::string_view value) {
            // An empty view may have no storage; SQLite reads a null blob as NULL.
            static const char kNone = 0;
            return Ok(sqlite3_bind_blob64(stmt_, index, value.empty() ? &kNone : value.data(), value.size(),
                                          SQLITE_STATIC));
        };
        return BindInt(first, key) && bytes(first + 1, print.account) && bytes(first + 2, print.date) &&
               bytes(first + 3, print.amount) && bytes(first + 4, print.payee) && bytes(first + 5, print.number);
    }
    int Step() { return rc_ = sqlite3_step(stmt_); }
    long long Column(int index) const { return sqlite3_column_int64(stmt_, index); }
    CString ColumnBytes(int index) const {
        const void* bytes = sqlite3_column_blob(stmt_, index);
        return bytes ? CString(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(stmt_, index)))
                     : CString();
    }
    void Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    void ResetKeepingBindings() { sqlite3_reset(stmt_); }

private:
    bool Ok(int rc) {
        rc_ = rc;
        return rc == SQLITE_OK;
    }
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

// The rows of one conversion, many to a statement: one step costs little
// more than one row, so a large recording takes a fraction of the time. The
// conversion's id is one parameter that every row of a statement shares.
class PrintInserter {
public:
    static constexpr int kRowsPerStatement = 32;

    PrintInserter(sqlite3* db, long long conversion)
        : conversion_(conversion), many_(db, RowsSql(kRowsPerStatement).c_str()), one_(db, RowsSql(1).c_str()) {
        rc_ = many_.Rc() != SQLITE_OK ? many_.Rc() : one_.Rc();
        rows_.reserve(static_cast<size_t>(kRowsPerStatement));
        if (rc_ == SQLITE_OK && !BindConversion(many_)) rc_ = many_.Rc();
        if (rc_ == SQLITE_OK && !BindConversion(one_)) rc_ = one_.Rc();
    }
    int Rc() const { return rc_; }
    // The texts are copied: what they view may change before they are stepped.
    bool Add(long long key, const CPrintView& print) {
        Row row{key, {}};
        const std::string_view fields[] = {print.account, print.date, print.amount, print.payee, print.number};
        for (int i = 0; i < 5; ++i) {
            row.fields[i] = {bytes_.size(), fields[i].size()};
            bytes_.append(fields[i]);
        }
        rows_.push_back(row);
        return rows_.size() < static_cast<size_t>(kRowsPerStatement) || Flush();
    }
    bool Finish() { return Flush(); }

private:
    struct Row {
        long long key;
        std::pair<size_t, size_t> fields[5];   // offset and size in bytes_
    };
    // ?1 is the conversion; row i takes ?(6i + 2) to ?(6i + 7).
    static std::string RowsSql(int rows) {
        std::string sql = "INSERT INTO converted (print, account, date, amount, payee, number, conversion) VALUES ";
        for (int i = 0; i < rows; ++i) {
            if (i > 0) sql += ", ";
            sql += "(";
            for (int j = 0; j < 6; ++j) {
                sql += '?';
                sql += std::to_string(6 * i + 2 + j);
                sql += ", ";
            }
            sql += "?1)";
        }
        return sql;
    }
    // Bound once: a reset keeps it.
    bool BindConversion(Statement& insert) { return insert.BindInt(1, conversion_); }
    CPrintView ViewOf(const Row& row) const {
        auto field = [&](int i) { return std::string_view(bytes_).substr(row.fields[i].first, row.fields[i].second); };
        return CPrintView{field(0), field(1), field(2), field(3), field(4)};
    }
    bool Step(Statement& insert) {
        if (insert.Step() != SQLITE_DONE) {
            rc_ = insert.Rc() == SQLITE_ROW ? SQLITE_ERROR : insert.Rc();
            return false;
        }
        // The bindings stay: each row's are set again before the next step.
        insert.ResetKeepingBindings();
        return true;
    }
    bool Bind(Statement& insert, int row, const Row& values) {
        if (insert.BindPrintAt(6 * row + 2, values.key, ViewOf(values))) return true;
        rc_ = insert.Rc();
        return false;
    }
    bool Flush() {
        if (rows_.size() == static_cast<size_t>(kRowsPerStatement)) {
            for (size_t i = 0; i < rows_.size(); ++i)
                if (!Bind(many_, static_cast<int>(i), rows_[i])) return false;
            if (!Step(many_)) return false;
        } else {
            for (const Row& row : rows_)
                if (!Bind(one_, 0, row) || !Step(one_)) return false;
        }
        rows_.clear();
        bytes_.clear();
        return true;
    }

    long long conversion_;
    Statement many_;
    Statement one_;
    std::vector<Row> rows_;
    std::string bytes_;
    int rc_ = SQLITE_OK;
};

// Fixed statements only: no text of a file, path or account is ever part of SQL.
// A transaction's row keeps its five texts and a 64-bit key made from them,
// which alone is indexed: the index stays small, and the texts decide.
// The output and time of a conversion are kept once, for all its rows.
int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

constexpr const char* kCreateSchema =
    "CREATE TABLE conversions (id INTEGER PRIMARY KEY, output TEXT NOT NULL, converted_at TEXT NOT NULL);"
    "CREATE TABLE converted ("
    " id INTEGER PRIMARY KEY, print INTEGER NOT NULL,"
    " account BLOB NOT NULL, date BLOB NOT NULL, amount BLOB NOT NULL, payee BLOB NOT NULL, number BLOB NOT NULL,"
    " conversion INTEGER NOT NULL REFERENCES conversions (id));"
    "CREATE INDEX converted_by_print ON converted (print);"
    "CREATE TABLE converted_ids ("
    " account BLOB NOT NULL, fitid BLOB NOT NULL, conversion INTEGER NOT NULL REFERENCES conversions (id));"
    "CREATE INDEX converted_ids_by_id ON converted_ids (account, fitid);"
    "PRAGMA user_version = 3;";
// The second version had no table of the institutions' transaction ids.
constexpr const char* kUpgradeFrom2 =
    "CREATE TABLE converted_ids ("
    " account BLOB NOT NULL, fitid BLOB NOT NULL, conversion INTEGER NOT NULL REFERENCES conversions (id));"
    "CREATE INDEX converted_ids_by_id ON converted_ids (account, fitid);"
    "PRAGMA user_version = 3;";
// The first version kept the output and time on every row and indexed all texts.
constexpr const char* kUpgradeFrom1 =
    "ALTER TABLE converted RENAME TO converted_v1;"
    "DROP INDEX IF EXISTS converted_by_print;";
constexpr const char* kCopyConversionsFrom1 =
    "INSERT INTO conversions (output, converted_at) SELECT DISTINCT output, converted_at FROM converted_v1 ORDER BY id";
constexpr const char* kReadRowsFrom1 =
    "SELECT c.account, c.date, c.amount, c.payee, c.number, v.id FROM converted_v1 c "
    "JOIN conversions v ON v.output = c.output AND v.converted_at = c.converted_at ORDER BY c.id";
constexpr const char* kAnyRow = "SELECT EXISTS (SELECT 1 FROM converted)";
constexpr const char* kCountPrint =
    "SELECT COUNT(*) FROM converted WHERE print = ?1 AND account = ?2 AND date = ?3 AND amount = ?4 AND payee = ?5 "
    "AND number = ?6";
constexpr const char* kInsertConversion = "INSERT INTO conversions (output, converted_at) VALUES (?1, ?2)";
constexpr const char* kInsertPrint =
    "INSERT INTO converted (print, account, date, amount, payee, number, conversion) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr const char* kForgetAccount = "DELETE FROM converted WHERE account = ?1";
constexpr const char* kForgetAccountIds = "DELETE FROM converted_ids WHERE account = ?1";
constexpr const char* kForgetEmptyConversions =
    "DELETE FROM conversions WHERE id NOT IN (SELECT conversion FROM converted) "
    "AND id NOT IN (SELECT conversion FROM converted_ids)";
constexpr const char* kHoldsId = "SELECT EXISTS (SELECT 1 FROM converted_ids WHERE account = ?1 AND fitid = ?2)";
constexpr const char* kInsertId = "INSERT INTO converted_ids (account, fitid, conversion) VALUES (?1, ?2, ?3)";
constexpr const char* kCountAccount = "SELECT COUNT(*) FROM converted WHERE account = ?1";
bool Exists(const CString& path) { return PathExists(path); }

}  // namespace

struct CLedger::Spill {
    Spill() { written.SetKeyOf(&PrintKey); }
    // Null when the ledger held nothing as the spill was opened.
    std::unique_ptr<Statement> count;
    std::vector<CRecordPrint> held;   // in file order
    // Held prints met so far, by key: the first of their occurrences in
    // `held` and how many more are held. Prints the ledger lacks are not kept.
    struct Left {
        size_t first;
        long long count;
    };
    std::unordered_multimap<long long, Left> left;
    CPrintSpill written;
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
    delete spill_;
    spill_ = nullptr;
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
    missing_ = false;
    hasTable_ = false;
    hasIds_ = false;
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
    // A large conversion is recorded in one transaction: room for its pages.
    Exec(db_, "PRAGMA cache_size = -32768");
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
    // A ledger of the second version reads as one without transaction ids.
    if (!writable_ && version == 2) {
        hasTable_ = true;
        hasIds_ = false;
        return true;
    }
    if (!writable_ && version > 0 && version < kSchemaVersion) {
        problem = "the ledger of converted transactions " + path_ +
                  " is of an older version, which the next conversion brings up to date";
        Close();
        return false;
    }
    const bool inTransaction = sqlite3_get_autocommit(db_) == 0;
    hasTable_ = version == kSchemaVersion;
    hasIds_ = hasTable_;
    if (!inTransaction) return true;
    if (version < kSchemaVersion) {
        // First use, or a ledger of the first version: the schema, its rows
        // and its version change together.
        if (version == 1) {
            if (const int rc = Exec(db_, kUpgradeFrom1); rc != SQLITE_OK) return Failed(rc, problem);
        }
        if (const int rc = Exec(db_, version == 2 ? kUpgradeFrom2 : kCreateSchema); rc != SQLITE_OK)
            return Failed(rc, problem);
        if (version == 1 && !CopyRowsFromVersion1(problem)) return false;
        hasTable_ = true;
        hasIds_ = true;
    }
    if (const int rc = Exec(db_, "COMMIT"); rc != SQLITE_OK) return Failed(rc, problem);
    return true;
}

bool CLedger::CopyRowsFromVersion1(CString& problem) {
    if (const int rc = Exec(db_, kCopyConversionsFrom1); rc != SQLITE_OK) return Failed(rc, problem);
    {
        Statement read(db_, kReadRowsFrom1);
        Statement insert(db_, kInsertPrint);
        if (read.Rc() != SQLITE_OK) return Failed(read.Rc(), problem);
        if (insert.Rc() != SQLITE_OK) return Failed(insert.Rc(), problem);
        while (read.Step() == SQLITE_ROW) {
            const CFingerprint print{read.ColumnBytes(0), read.ColumnBytes(1), read.ColumnBytes(2), read.ColumnBytes(3),
                                     read.ColumnBytes(4)};
            if (!insert.BindPrint(print) || !insert.BindInt(7, read.Column(5)) || insert.Step() != SQLITE_DONE)
                return Failed(insert.Rc(), problem);
            insert.Reset();
        }
        if (read.Rc() != SQLITE_DONE) return Failed(read.Rc(), problem);
    }
    if (const int rc = Exec(db_, "DROP TABLE converted_v1"); rc != SQLITE_OK) return Failed(rc, problem);
    return true;
}

bool CLedger::Failed(int rc, CString& problem) {
    const int primary = rc & 0xFF;
    busy_ = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    const CString reason = db_ != nullptr ? CString(sqlite3_errmsg(db_)) : CString(sqlite3_errstr(rc));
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

bool CLedger::Counts(const std::vector<CFingerprint>& prints, std::vector<long long>& counts, CString& problem) {
    counts.assign(prints.size(), 0);
    if (missing_ || (db_ != nullptr && !hasTable_)) return true;
    if (db_ == nullptr) {
        problem = "the ledger of converted transactions is not open";
        return false;
    }
    // One read transaction: every count sees the same ledger.
    if (const int rc = Exec(db_, "BEGIN"); rc != SQLITE_OK) return Failed(rc, problem);
    {
        // A first conversion needs no look-up at all.
        Statement any(db_, kAnyRow);
        if (any.Rc() != SQLITE_OK || any.Step() != SQLITE_ROW) return Failed(any.Rc(), problem);
        if (any.Column(0) == 0) {
            Exec(db_, "COMMIT");
            return true;
        }
        Statement count(db_, kCountPrint);
        if (count.Rc() != SQLITE_OK) return Failed(count.Rc(), problem);
        for (size_t i = 0; i < prints.size(); ++i) {
            if (!count.BindPrint(prints[i]) || count.Step() != SQLITE_ROW) return Failed(count.Rc(), problem);
            counts[i] = count.Column(0);
            count.Reset();
        }
    }
    Exec(db_, "COMMIT");
    return true;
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
    if (const int rc = Exec(db_, "BEGIN IMMEDIATE"); rc != SQLITE_OK) return Failed(rc, problem);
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
    if (db_ == nullptr || !writable_) {
        problem = "the ledger of converted transactions is not open for writing";
        return false;
    }
    long long conversion = 0;
    if (!BeginRecording(outputName, conversion, problem)) return false;
    // In the order of their keys the index grows at its end, which is many
    // times cheaper than inserting all over it.
    std::vector<std::pair<long long, const CFingerprint*>> byKey;
    byKey.reserve(prints.size());
    for (const CFingerprint& print : prints) byKey.emplace_back(PrintKey(print.View()), &print);
    std::sort(byKey.begin(), byKey.end());
    {
        PrintInserter insert(db_, conversion);
        if (insert.Rc() != SQLITE_OK) return Failed(insert.Rc(), problem);
        for (const auto& [key, print] : byKey)
            if (!insert.Add(key, print->View())) return Failed(insert.Rc(), problem);
        if (!insert.Finish()) return Failed(insert.Rc(), problem);
    }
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
    // One read transaction, until the first reading ends: every count sees
    // the same ledger. A first conversion needs no look-up at all.
    if (const int rc = Exec(db_, "BEGIN"); rc != SQLITE_OK) return Failed(rc, problem);
    long long rows = 0;
    {
        Statement any(db_, kAnyRow);
        if (any.Rc() != SQLITE_OK || any.Step() != SQLITE_ROW) return Failed(any.Rc(), problem);
        rows = any.Column(0);
    }
    if (rows == 0) {
        if (const int rc = Exec(db_, "COMMIT"); rc != SQLITE_OK) return Failed(rc, problem);
        return true;
    }
    spill_->count = std::make_unique<Statement>(db_, kCountPrint);
    if (spill_->count->Rc() != SQLITE_OK) return Failed(spill_->count->Rc(), problem);
    spill_->holdsId = std::make_unique<Statement>(db_, kHoldsId);
    if (spill_->holdsId->Rc() != SQLITE_OK) return Failed(spill_->holdsId->Rc(), problem);
    return true;
}

bool CLedger::EndScan(CString& problem) {
    if (!spill_->count) return true;
    spill_->count.reset();
    spill_->holdsId.reset();
    if (const int rc = Exec(db_, "COMMIT"); rc != SQLITE_OK) return Failed(rc, problem);
    return true;
}

bool CLedger::SpillLooksUp() const { return spill_ != nullptr && spill_->count != nullptr; }

namespace {

bool SamePrint(const CPrintView& a, const CPrintView& b) {
    return a.account == b.account && a.date == b.date && a.amount == b.amount && a.payee == b.payee &&
           a.number == b.number;
}

CFingerprint CopyPrint(const CPrintView& print) {
    return CFingerprint{CString(print.account), CString(print.date), CString(print.amount), CString(print.payee),
                        CString(print.number)};
}

}  // namespace

bool CLedger::SpillScanned(int recordNumber, const CPrintView& print, CString& problem) {
    if (spill_ == nullptr) return NotWritable(problem);
    Spill& spill = *spill_;
    if (!spill.count) return true;
    const long long key = PrintKey(print);
    Spill::Left* seen = nullptr;
    for (auto [at, end] = spill.left.equal_range(key); at != end && seen == nullptr; ++at)
        if (SamePrint(spill.held[at->second.first].print.View(), print)) seen = &at->second;
    if (seen == nullptr) {
        Statement& count = *spill.count;
        if (!count.BindPrint(key, print) || count.Step() != SQLITE_ROW) return Failed(count.Rc(), problem);
        const long long held = count.Column(0);
        count.Reset();
        if (held == 0) return true;
        seen = &spill.left.emplace(key, Spill::Left{spill.held.size(), held})->second;
    }
    // Of a print held m times, the first m occurrences in the file.
    if (seen->count > 0) {
        --seen->count;
        spill.held.push_back(CRecordPrint{recordNumber, CopyPrint(print)});
    }
    return true;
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
    // Its key is worked out as its chunk is sorted.
    return spill_->written.Add(print, problem);
}

bool CLedger::SpilledHeld(const std::function<void(int recordNumber, CFingerprint print)>& each, CString& problem) {
    std::vector<CRecordPrint> held;
    if (!TakeSpilledHeld(held, problem)) return false;
    for (CRecordPrint& record : held) each(record.recordNumber, std::move(record.print));
    return true;
}

bool CLedger::TakeSpilledHeld(std::vector<CRecordPrint>& held, CString& problem) {
    if (spill_ == nullptr) return NotWritable(problem);
    if (!EndScan(problem)) return false;
    std::unordered_multimap<long long, Spill::Left>().swap(spill_->left);
    held.clear();
    held.swap(spill_->held);
    return true;
}

bool CLedger::RecordSpilled(const CString& outputName, CString& problem) {
    if (spill_ == nullptr) return NotWritable(problem);
    // A first reading that never ended still holds its snapshot.
    if (!EndScan(problem)) return false;
    long long conversion = 0;
    if (!BeginRecording(outputName, conversion, problem)) return false;
    // The pages of a large recording start for the disk while the rows go in
    // and while the commit copies them into the ledger, so that its two
    // fsyncs have less to wait for.
    constexpr size_t kLargeRecording = 50000;
    const bool large = spill_->written.Size() >= kLargeRecording;
    std::optional<CPeriodicWriteBehind> writeBehind;
    if (large) writeBehind.emplace(std::vector<CString>{path_ + "-wal", path_}, std::chrono::milliseconds(20));
    {
        PrintInserter insert(db_, conversion);
        if (insert.Rc() != SQLITE_OK) return Failed(insert.Rc(), problem);
        // In the order of their keys, as Record inserts them; a large
        // recording has them merged on another thread meanwhile.
        bool failed = false;
        const auto add = [&](long long key, const CPrintView& print) {
            failed = !insert.Add(key, print);
            return !failed;
        };
        const bool read = large ? spill_->written.ForEachByKeyReadingAhead(add, problem)
                                : spill_->written.ForEachByKey(add, problem);
        if (failed || (read && !insert.Finish())) return Failed(insert.Rc(), problem);
        if (!read) {
            Exec(db_, "ROLLBACK");
            return false;
        }
    }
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
    if (const int rc = Exec(db_, "COMMIT"); rc != SQLITE_OK) return Failed(rc, problem);
    return true;
}

bool CLedger::Forget(const CString& account, long long& removed, CString& problem) {
    removed = 0;
    if (db_ == nullptr || !writable_) {
        problem = "the ledger of converted transactions is not open for writing";
        return false;
    }
    if (const int rc = Exec(db_, "BEGIN IMMEDIATE"); rc != SQLITE_OK) return Failed(rc, problem);
    {
        Statement forget(db_, kForgetAccount);
        if (forget.Rc() != SQLITE_OK) return Failed(forget.Rc(), problem);
        if (!forget.BindBytes(1, ComparisonForm(account)) || forget.Step() != SQLITE_DONE)
            return Failed(forget.Rc(), problem);
        removed = sqlite3_changes64(db_);
        Statement forgetIds(db_, kForgetAccountIds);
        if (forgetIds.Rc() != SQLITE_OK) return Failed(forgetIds.Rc(), problem);
        if (!forgetIds.BindBytes(1, ComparisonForm(account)) || forgetIds.Step() != SQLITE_DONE)
            return Failed(forgetIds.Rc(), problem);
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
    Statement select(db_, kCountAccount);
    if (select.Rc() != SQLITE_OK) return Failed(select.Rc(), problem);
    if (!select.BindBytes(1, ComparisonForm(account)) || select.Step() != SQLITE_ROW) return Failed(select.Rc(), problem);
    count = select.Column(0);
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
