// Cost of the ledger of converted transactions, through the calls a run makes:
//   bench_ledger <folder> [<records> [<large records>]]   (default 843780 8437800)
// In fresh ledgers under <folder>: recording <records> prints (the written
// ones of a first conversion), scanning the same records against that ledger
// (a second conversion's first reading), recording <large records>, and a
// one-record run (scan and record) against the large ledger and an empty one.
// Prints seconds for each, the ledger's size, the held counts found, and
// the digests alone (the keyed hash of every print, best of five).
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/ledger.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Prints shaped like the bench's QIF: one card, dates over years, amounts
// in cents, payees from 10,000 names, a cheque number on one in ten.
std::vector<CFingerprint> MakePrints(size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    auto below = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
    std::vector<CString> payees;
    for (int i = 0; i < 10000; ++i) payees.push_back("PAYEE " + std::to_string(rng() % 1000000) + " INC");
    std::vector<CFingerprint> prints;
    prints.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char date[16];
        std::snprintf(date, sizeof date, "%02u/%02u/%04u", 1 + below(12), 1 + below(28), 2000 + below(25));
        char amount[24];
        std::snprintf(amount, sizeof amount, "-%u.%02u", below(2000), below(100));
        prints.push_back(CFingerprint{"VISA CARD", date, amount, payees[rng() % payees.size()],
                                      rng() % 10 == 0 ? CString(std::to_string(rng() % 100000)) : CString()});
    }
    return prints;
}

void Die(const char* what, const CString& problem) {
    std::fprintf(stderr, "bench_ledger: %s: %s\n", what, problem.c_str());
    std::exit(1);
}

// A first conversion's recording: seconds for the spill and for the record.
void Record(const std::string& path, const std::vector<CFingerprint>& prints, double& spill, double& record) {
    CLedger ledger;
    CString problem;
    if (!ledger.Open(path, CLedger::Access::ReadWrite, problem) || !ledger.OpenSpill(problem)) Die("open", problem);
    auto start = Clock::now();
    for (const CFingerprint& p : prints)
        if (!ledger.SpillWritten(p.View(), problem)) Die("spill", problem);
    spill = Since(start);
    start = Clock::now();
    if (!ledger.RecordSpilled("/bench/out.iif", problem)) Die("record", problem);
    record = Since(start);
}

// A run's first reading: every record looked up, the held ones handed over.
double Scan(const std::string& path, const std::vector<CFingerprint>& prints, size_t& held) {
    const auto start = Clock::now();
    CLedger ledger;
    CString problem;
    if (!ledger.Open(path, CLedger::Access::ReadWrite, problem) || !ledger.OpenSpill(problem)) Die("open", problem);
    for (size_t i = 0; i < prints.size(); ++i)
        if (!ledger.SpillScanned(static_cast<int>(i) + 1, prints[i].View(), problem)) Die("scan", problem);
    std::vector<CRecordPrint> found;
    if (!ledger.TakeSpilledHeld(found, problem)) Die("held", problem);
    held = found.size();
    return Since(start);
}

// A whole one-record run on the ledger: open, look up, record.
double OneRecord(const std::string& path, const CFingerprint& print, size_t& held) {
    const auto start = Clock::now();
    CLedger ledger;
    CString problem;
    if (!ledger.Open(path, CLedger::Access::ReadWrite, problem) || !ledger.OpenSpill(problem)) Die("open", problem);
    if (!ledger.SpillScanned(1, print.View(), problem)) Die("scan", problem);
    std::vector<CRecordPrint> found;
    if (!ledger.TakeSpilledHeld(found, problem)) Die("held", problem);
    held = found.size();
    if (!ledger.SpillWritten(print.View(), problem) || !ledger.RecordSpilled("/bench/one.iif", problem))
        Die("record", problem);
    return Since(start);
}

// Seconds for the digests of the prints, best of five.
double Digests(const std::vector<CFingerprint>& prints) {
    const CSipKey key{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
    double best = 1e9;
    uint64_t mixed = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        for (const CFingerprint& p : prints) mixed ^= DigestOf(p.View(), key).low;
        best = std::min(best, Since(start));
    }
    // Used, so that the loop is not left out.
    if (mixed == 1) std::fprintf(stderr, " ");
    return best;
}

long long Size(const std::string& path) {
    std::error_code ec;
    long long size = 0;
    for (const char* suffix : {"", "-wal"}) {
        const auto n = std::filesystem::file_size(path + suffix, ec);
        if (!ec) size += static_cast<long long>(n);
    }
    return size;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_ledger <folder> [<records> [<large records>]]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const size_t records = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 843780;
    const size_t large = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 8437800;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    const std::vector<CFingerprint> prints = MakePrints(records, 1);
    double spill = 0, record = 0;
    Record(folder + "/small.sqlite", prints, spill, record);
    std::printf("record %zu: spill %.3f s, record %.3f s, ledger %.1f MB\n", records, spill, record,
                Size(folder + "/small.sqlite") / 1e6);
    size_t held = 0;
    const double scan = Scan(folder + "/small.sqlite", prints, held);
    std::printf("scan %zu against %zu: %.3f s, %zu held\n", records, records, scan, held);
    std::printf("digests of %zu prints: %.3f s\n", records, Digests(prints));

    if (large > 0) {
        std::vector<CFingerprint> big = MakePrints(large, 2);
        Record(folder + "/large.sqlite", big, spill, record);
        std::printf("record %zu: spill %.3f s, record %.3f s, ledger %.1f MB\n", large, spill, record,
                    Size(folder + "/large.sqlite") / 1e6);
        const CFingerprint known = big[big.size() / 2];
        big.clear();
        big.shrink_to_fit();
        // The empty ledger is made first: only the run is measured. Each run
        // records its print, so each looks up one not seen before.
        Record(folder + "/empty.sqlite", {}, spill, record);
        double empty = 1e9, full = 1e9, fullKnown = 1e9;
        size_t heldEmpty = 0, heldFull = 0, heldKnown = 0;
        for (int i = 0; i < 5; ++i) {
            const CFingerprint unknown{"VISA CARD", "13/40/1999", "-0.0" + std::to_string(i), "NOBODY", ""};
            empty = std::min(empty, OneRecord(folder + "/empty.sqlite", unknown, heldEmpty));
            full = std::min(full, OneRecord(folder + "/large.sqlite", unknown, heldFull));
            fullKnown = std::min(fullKnown, OneRecord(folder + "/large.sqlite", known, heldKnown));
        }
        std::printf("one record: empty ledger %.4f s (%zu held), %zu-print ledger %.4f s (%zu held), known one %.4f s (%zu held)\n",
                    empty, heldEmpty, large, full, heldFull, fullKnown, heldKnown);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
