// Makes every file call of a batch run that learns names fail in turn, and
// checks the profile and the output after each fault:
//   (a) the profile holds the old pairs or the new ones, whole;
//   (b) the output is the old file or the new one, whole;
//   (c) a run the fault stopped says so (exit code and a message), and a run
//       that exits 0 has put both the new output and the new profile in place;
//   (d) the next normal run leaves nothing of the faulted one behind and ends
//       with the whole new profile;
//   (e) the ledger of converted transactions holds the run's transactions
//       whole or not at all, and nothing when the output is not the new one.
//
// profile_sweep [--stride N] [--full] [--functions a,b] [--modes ENOSPC,kill]
//               [--exe PATH] [--injector PATH] [--samples DIR] [--work DIR] [--verbose]
// Prints a summary and exits 1 when a check failed.
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fault_preload.h"
#include "fault_run.h"
#include "platform/profile.h"
#include "test_support.h"
#include "ui/program_identity.h"

namespace fs = std::filesystem;

namespace {

// Remembered names the run starts from. The run learns a vendor-to-account
// pair for every transaction it writes and moves a pair it meets again to the
// end, so a save cut short shows as lost or doubled pairs.
const char* const kOldProfile =
    "[Pelorin]\r\n"
    "AutoPayee0=SHELL OIL #3341|SHELL OIL\r\n"
    "AutoPayee1=\r\n"
    "AutoAccount0=GAS|AUTO:FUEL\r\n"
    "AutoAccount1=\r\n"
    "AutoAssocation0=UPS|POSTAGE AND DELIVERY\r\n"
    "AutoAssocation1=STAPLES|OFFICE SUPPLIES\r\n"
    "AutoAssocation2=AMAZON BUSINESS|OFFICE SUPPLIES\r\n"
    "AutoAssocation3=\r\n";

const char* const kOldOutput = "!TRNS\tTRNSTYPE\tDATE\r\nTRNS\tCREDIT CARD\t12/31/2024\r\nENDTRNS\r\n";

const char* const kLists[] = {"AutoAccount", "AutoPayee", "AutoAssocation"};

const char* const kErrnoModes[] = {"ENOSPC", "EIO", "EACCES", "EXDEV"};

// Functions whose short form is meaningful: fewer bytes than asked.
bool HasShortForm(const std::string& function) {
    return function == "write" || function == "writev" || function == "fwrite" || function == "read" ||
           function == "fread";
}

using testsupport::ReadFile;
using testsupport::WriteFile;

// The pairs of the three lists, read as the program reads them.
struct Pairs {
    bool exists = false;
    std::map<std::string, std::vector<std::string>> lists;

    bool operator==(const Pairs& other) const { return exists == other.exists && lists == other.lists; }

    static std::string KeyOf(const std::string& pair) { return pair.substr(0, pair.find('|')); }

    // Keys of `before` that this profile no longer has.
    bool LostKeysOf(const Pairs& before) const {
        for (const auto& [name, pairs] : before.lists) {
            std::set<std::string> keys;
            for (const auto& p : lists.at(name)) keys.insert(KeyOf(p));
            for (const auto& p : pairs)
                if (!keys.count(KeyOf(p))) return true;
        }
        return false;
    }
    // Every pair is one of `a` or `b`: a whole file that holds part of what
    // the run learned, as a save of a run stopped halfway leaves it.
    bool OnlyPairsOf(const Pairs& a, const Pairs& b) const {
        for (const auto& [name, pairs] : lists)
            for (const auto& p : pairs) {
                const auto& inA = a.lists.at(name);
                const auto& inB = b.lists.at(name);
                if (std::find(inA.begin(), inA.end(), p) == inA.end() && std::find(inB.begin(), inB.end(), p) == inB.end())
                    return false;
            }
        return true;
    }
    bool HoldsAllOf(const Pairs& other) const {
        for (const auto& [name, pairs] : other.lists)
            for (const auto& p : pairs)
                if (std::find(lists.at(name).begin(), lists.at(name).end(), p) == lists.at(name).end()) return false;
        return true;
    }
};

Pairs ReadPairs(const std::string& path) {
    Pairs pairs;
    pairs.exists = fs::exists(path);
    SetProfilePath(path);
    for (const char* list : kLists) {
        std::vector<std::string>& out = pairs.lists[list];
        for (int i = 0;; ++i) {
            CString value = GetProfileString(kProfileSection, list + std::to_string(i), CString());
            if (value.IsEmpty()) break;
            out.push_back(value);
        }
    }
    SetProfilePath("");
    return pairs;
}

struct Options {
    std::string exe = VELTRANE_CONVERT_EXE;
    std::string injector = VELTRANE_FAULT_LIB;
    std::string samples = VELTRANE_SAMPLES_DIR;
    std::string work;
    int stride = 1;
    std::set<std::string> functions;
    std::vector<std::string> modes;
    bool verbose = false;
};

// One folder that holds everything the run touches, so the injector's scope
// is exactly the run's files; its logs lie beside it, outside the scope.
class Workspace {
public:
    Workspace(const Options& options, const std::string& root) : options_(options), root_(root) {
        fs::create_directories(root_ + "/logs");
    }
    std::string Scope() const { return root_ + "/scope"; }
    std::string Profile() const { return Scope() + "/config/veltrane.INI"; }
    std::string Output() const { return Scope() + "/out/out.iif"; }
    std::string TempFolder() const { return Scope() + "/tmp"; }
    std::string Log(const std::string& name) const { return root_ + "/logs/" + name; }

    // The state before a faulted run: the old profile and output, no temporary files.
    void Reset() {
        fs::remove_all(Scope());
        for (const char* sub : {"config", "tmp", "out", "in", "home"}) fs::create_directories(Scope() + "/" + sub);
        WriteFile(Profile(), kOldProfile);
        WriteFile(Output(), kOldOutput);
        fs::copy_file(options_.samples + "/sample-lists.iif", Scope() + "/in/lists.iif");
        fs::copy_file(options_.samples + "/sample.qif", Scope() + "/in/input.qif");
    }

    struct Result {
        fault::Exit exit;
        std::string err;
        fault::Counts counts;
    };

    // The batch converter on the sample files; fault empty for a normal run.
    Result Convert(const std::string& faultSpec, bool injector) const {
        fault::Command cmd;
        cmd.argv = {options_.exe,   "--export", Scope() + "/in/lists.iif", "--input", Scope() + "/in/input.qif",
                    "--output",     Output(),   "--account",               "Visa Card", "--unresolved",
                    "guess",        "--overwrite"};
        cmd.env["HOME"] = Scope() + "/home";
        cmd.env["TMPDIR"] = TempFolder();
        cmd.env["VELTRANE_CONFIG_DIR"] = Scope() + "/config";
        cmd.env["XDG_CONFIG_HOME"] = Scope() + "/home/.config";
        if (injector) {
            cmd.env["LD_PRELOAD"] = fault::PreloadValue(options_.injector);
            cmd.env["VELTRANE_FAULT"] = faultSpec;
            cmd.env["VELTRANE_FAULT_SCOPE"] = Scope();
            cmd.env["VELTRANE_FAULT_COUNT"] = Log("counts");
            fs::remove(Log("counts"));
        }
        cmd.stdoutPath = Log("stdout");
        cmd.stderrPath = Log("stderr");
        Result result;
        result.exit = fault::Run(cmd);
        result.err = ReadFile(Log("stderr"));
        if (injector) result.counts = fault::ReadCounts(Log("counts"));
        return result;
    }

    // Whatever a run left that is not the profile, its lock, the ledger of
    // converted transactions beside it or the output.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(TempFolder())) names.push_back(e.path().string());
        for (const std::string& folder : {Scope() + "/config", Scope() + "/out"}) {
            for (const auto& e : fs::directory_iterator(folder)) {
                std::string name = e.path().filename().string();
                std::string lower = name;
                std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
                if (e.path() == Profile() || e.path() == Output() || lower.find("lock") != std::string::npos)
                    continue;
                // SQLite keeps its log beside the ledger while it is open; a killed run leaves it for the next.
                if (name == "veltrane.ledger.sqlite" || name == "veltrane.ledger.sqlite-wal" ||
                    name == "veltrane.ledger.sqlite-shm")
                    continue;
                names.push_back(e.path().string());
            }
        }
        return names;
    }

private:
    const Options& options_;
    std::string root_;
};

// The violations found, by kind, with the first few faults that showed each.
class Tally {
public:
    void Add(const std::string& kind, const std::string& fault, const std::string& detail, bool verbose) {
        Kind& k = kinds_[kind];
        ++k.count;
        ++k.byFunction[fault.substr(0, fault.find(':'))];
        ++k.byMode[fault.substr(fault.rfind(':') + 1)];
        if (k.examples.size() < 3) k.examples.push_back(fault + ": " + detail);
        if (verbose) std::printf("  %s  %s: %s\n", kind.c_str(), fault.c_str(), detail.c_str());
    }
    long Total() const {
        long n = 0;
        for (const auto& [name, k] : kinds_) n += k.count;
        return n;
    }
    void Print() const {
        if (kinds_.empty()) {
            std::printf("violations: none\n");
            return;
        }
        std::printf("violations by kind:\n");
        for (const auto& [name, k] : kinds_) {
            std::printf("  %-38s %6ld\n", name.c_str(), k.count);
            for (const auto* counts : {&k.byFunction, &k.byMode}) {
                std::printf("      by %s:", counts == &k.byMode ? "fault" : "function");
                for (const auto& [what, n] : *counts) std::printf(" %s %ld", what.c_str(), n);
                std::printf("\n");
            }
            for (const auto& e : k.examples) std::printf("      e.g. %s\n", e.c_str());
        }
    }

private:
    struct Kind {
        long count = 0;
        std::map<std::string, long> byFunction;
        std::map<std::string, long> byMode;
        std::vector<std::string> examples;
    };
    std::map<std::string, Kind> kinds_;
};

std::string Describe(const Pairs& p) {
    if (!p.exists) return "no profile";
    std::string s;
    for (const auto& [name, pairs] : p.lists) s += name + "[" + std::to_string(pairs.size()) + "] ";
    return s;
}

// The run's last word on stderr.
std::string LastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    std::string line = t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
    return line.empty() ? "(nothing on stderr)" : line;
}

struct Baseline {
    Pairs oldPairs, newPairs;
    std::string newOutput;
    long long ledgerRows = 0;
    fault::Counts counts;
};

// Rows of the ledger beside the profile; 0 when there is none, -1 when it cannot be read.
long long LedgerRows(const Workspace& ws) {
    const std::string path = ws.Scope() + "/config/veltrane.ledger.sqlite";
    if (!fs::exists(path)) return 0;
    sqlite3* db = nullptr;
    long long rows = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COALESCE(SUM(length(digests)) / 16, 0) FROM converted_sets", -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int64(count, 0);
        else if (sqlite3_errcode(db) == SQLITE_ERROR)
            rows = 0;   // made, but the schema never came
        sqlite3_finalize(count);
    }
    sqlite3_close(db);
    return rows;
}

bool Measure(Workspace& ws, Baseline& base) {
    ws.Reset();
    base.oldPairs = ReadPairs(ws.Profile());
    Workspace::Result clean = ws.Convert("", true);
    if (clean.exit.code != 0) {
        std::fprintf(stderr, "profile_sweep: the run without a fault failed (exit %d, signal %d): %s\n",
                     clean.exit.code, clean.exit.signal, clean.err.c_str());
        return false;
    }
    base.counts = clean.counts;
    base.newPairs = ReadPairs(ws.Profile());
    base.newOutput = ReadFile(ws.Output());
    base.ledgerRows = LedgerRows(ws);
    if (base.newPairs == base.oldPairs || base.newOutput == kOldOutput || base.ledgerRows <= 0) {
        std::fprintf(stderr, "profile_sweep: the run left the profile, the output or the ledger as it was\n");
        return false;
    }
    // The counts must not depend on the run, or the indexes would mean other calls.
    ws.Reset();
    Workspace::Result again = ws.Convert("", true);
    if (again.counts.calls != clean.counts.calls)
        std::fprintf(stderr, "profile_sweep: warning: two runs without a fault made different calls\n");
    return true;
}

struct Stats {
    long runs = 0;
    long faults = 0;
    long killPoints = 0;
    long reportedFailures = 0;
    long leftByFaultedRun = 0;
};

void CheckOne(Workspace& ws, const Baseline& base, const Options& options, const std::string& fault, bool kill,
              Stats& stats, Tally& tally) {
    ws.Reset();
    Workspace::Result r = ws.Convert(fault, true);
    ++stats.runs;
    const bool fired = r.counts.Fired();
    if (fired) ++(kill ? stats.killPoints : stats.faults);
    const Pairs profile = ReadPairs(ws.Profile());
    const std::string output = ReadFile(ws.Output());
    const bool outputExists = fs::exists(ws.Output());
    const std::string outcome = "exit " + std::to_string(r.exit.code) +
                                (r.exit.signal ? " signal " + std::to_string(r.exit.signal) : "") + ", " +
                                LastLine(r.err);
    auto add = [&](const std::string& kind, const std::string& detail) {
        tally.Add(kind, fault, detail + " [" + outcome + "]", options.verbose);
    };

    // A profile whose first read failed is named at the start; the run goes
    // on without the names (so its output differs) and leaves the file alone.
    const bool withoutProfile = r.err.find("could not be read") != std::string::npos;
    // A run a fault stopped keeps what it learned before (the user's answers
    // among it): a whole profile with part of the new pairs.
    const bool stopped = r.exit.code != 0 || (kill && fired);

    // (a) the profile
    const bool profileOld = profile == base.oldPairs, profileNew = profile == base.newPairs;
    const bool partlyLearned = stopped && profile.OnlyPairsOf(base.oldPairs, base.newPairs);
    if (!profile.exists) add("a: profile missing", "");
    else if (profile.LostKeysOf(base.oldPairs)) add("a: profile lost pairs", Describe(profile));
    else if (withoutProfile && !profileOld) add("a: unread profile written", Describe(profile));
    else if (!profileOld && !profileNew && !partlyLearned) add("a: profile mixed", Describe(profile));

    // (b) the output
    const bool outputOld = outputExists && output == kOldOutput, outputNew = outputExists && output == base.newOutput;
    const bool outputWhole = outputExists && output.size() >= 9 && output.compare(output.size() - 9, 9, "ENDTRNS\r\n") == 0;
    if (!outputExists) add("b: output missing", "");
    else if (!outputOld && !outputNew && !(withoutProfile && outputWhole))
        add("b: output neither old nor new", std::to_string(output.size()) + " bytes");

    // (c) what the run said
    const bool crashed = r.exit.signal != 0 && !(kill && fired && r.exit.signal == SIGKILL);
    if (crashed) {
        add("c: ended by a signal", "");
    } else if (!kill || !fired) {
        if (r.exit.code == 0 && !(outputNew && profileNew) && !(withoutProfile && profileOld && outputWhole)) {
            add(fired ? "c: exit 0 without the new files" : "c: unfaulted run differs",
                std::string(outputNew ? "new" : outputOld ? "old" : "other") + " output, " +
                    (profileNew ? "new" : profileOld ? "old" : "other") + " profile");
        } else if (r.exit.code != 0) {
            ++stats.reportedFailures;
            if (r.err.empty()) add("c: failure without a message", "");
            if (!fired) add("c: unfaulted run differs", "");
        }
    }
    if (!kill && !ws.Leftovers().empty()) ++stats.leftByFaultedRun;

    // (e) the ledger: one row per transaction of the output that replaced the old one
    const long long rows = LedgerRows(ws);
    long long written = 0;
    for (size_t at = output.find("\nTRNS\t"); at != std::string::npos; at = output.find("\nTRNS\t", at + 1)) ++written;
    if (rows != 0 && outputOld) add("e: ledger recorded without the new output", std::to_string(rows) + " rows");
    else if (rows != 0 && rows != written)
        add("e: ledger partly recorded", std::to_string(rows) + " rows for " + std::to_string(written));

    // (d) the next normal run
    Workspace::Result next = ws.Convert("", false);
    ++stats.runs;
    if (next.exit.code != 0) add("d: next run failed", LastLine(next.err));
    else if (ReadFile(ws.Output()) != base.newOutput) add("d: next run wrote another output", "");
    std::vector<std::string> left = ws.Leftovers();
    if (!left.empty()) add("d: left behind", fs::path(left[0]).filename().string() + (left.size() > 1 ? " ..." : ""));
    if (!ReadPairs(ws.Profile()).HoldsAllOf(base.newPairs)) add("d: profile incomplete after next run", "");
}

bool ParseOptions(int argc, char** argv, Options& o) {
    auto split = [](const std::string& list) {
        std::vector<std::string> items;
        std::stringstream s(list);
        for (std::string item; std::getline(s, item, ',');)
            if (!item.empty()) items.push_back(item);
        return items;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--stride") o.stride = std::max(1, std::atoi(value().c_str()));
        else if (a == "--full") o.stride = 1;
        else if (a == "--functions") for (auto& f : split(value())) o.functions.insert(f);
        else if (a == "--modes") o.modes = split(value());
        else if (a == "--exe") o.exe = value();
        else if (a == "--injector") o.injector = value();
        else if (a == "--samples") o.samples = value();
        else if (a == "--work") o.work = value();
        else if (a == "--verbose") o.verbose = true;
        else {
            std::fprintf(stderr,
                         "usage: profile_sweep [--stride N | --full] [--functions a,b] [--modes ENOSPC,short,kill]\n"
                         "                     [--exe PATH] [--injector PATH] [--samples DIR] [--work DIR] "
                         "[--verbose]\n");
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) return 2;
    std::optional<testsupport::TempDir> ownWork;
    if (options.work.empty()) options.work = ownWork.emplace().path();
    Workspace ws(options, options.work);

    Baseline base;
    if (!Measure(ws, base)) return 2;

    Stats stats;
    Tally tally;
    long planned = 0;
    for (const auto& [function, count] : base.counts.calls) {
        if (!options.functions.empty() && !options.functions.count(function)) continue;
        std::vector<std::string> modes;
        for (const char* e : kErrnoModes) modes.push_back(e);
        if (HasShortForm(function)) modes.push_back("short");
        modes.push_back("kill");
        if (!options.modes.empty()) {
            std::vector<std::string> chosen;
            for (const auto& m : modes)
                if (std::find(options.modes.begin(), options.modes.end(), m) != options.modes.end())
                    chosen.push_back(m);
            modes = chosen;
        }
        for (const auto& mode : modes) {
            // Every stride-th call, and always the last one.
            std::vector<long> calls;
            for (long n = 1; n <= count; n += options.stride) calls.push_back(n);
            if (calls.back() != count) calls.push_back(count);
            for (long n : calls) {
                ++planned;
                CheckOne(ws, base, options, function + ":" + std::to_string(n) + ":" + mode, mode == "kill", stats,
                         tally);
            }
        }
    }

    std::printf("file calls of one run:");
    for (const auto& [function, count] : base.counts.calls) std::printf(" %s %ld", function.c_str(), count);
    std::printf("\nprofile: %s-> %s\n", Describe(base.oldPairs).c_str(), Describe(base.newPairs).c_str());
    std::printf("stride %d: %ld faulted runs, %ld runs in all; %ld faults hit, %ld kill points; "
                "%ld runs reported a failure; %ld failed runs left files until the next run\n",
                options.stride, planned, stats.runs, stats.faults, stats.killPoints, stats.reportedFailures,
                stats.leftByFaultedRun);
    tally.Print();
    return tally.Total() == 0 ? 0 : 1;
}
