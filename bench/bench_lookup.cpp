// Cost of one name lookup in the QuickBooks lists, small list against large:
// exact finds and guesses, for names that are there and names that are not.
//   bench_lookup [<small> <large>]      (default 1000 50000 names per list)
// Prints nanoseconds per lookup at each size and their ratio, the load time
// and the heap the loaded lists hold once every lookup has been used. Every
// probe differs from the one before, so large lists are searched with cold caches.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lists/quickbooks_lists.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kSyllables[] = {"ka", "lo", "mer", "vin", "tor", "sha", "del", "ru", "bel", "qua", "sen", "dor",
                                  "pi", "lan", "gro", "ve", "nix", "ta", "mon", "hal", "zu", "rek", "ol", "fin"};
const char* const kAreas[] = {"Auto", "Office", "Travel", "Meals", "Utilities", "Repairs", "Dues", "Rent"};

std::string Word(std::mt19937& rng) {
    std::string word;
    const int syllables = 2 + static_cast<int>(rng() % 2);
    for (int i = 0; i < syllables; ++i) word += kSyllables[rng() % std::size(kSyllables)];
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

std::string VendorName(std::mt19937& rng) {
    if (rng() % 20 == 0) return "\"" + Word(rng) + ", " + Word(rng) + "\"";
    std::string name = Word(rng);
    for (int n = static_cast<int>(rng() % 3); n > 0; --n) name += " " + Word(rng);
    return name;
}

std::string AccountName(std::mt19937& rng) {
    std::string name = std::string(kAreas[rng() % std::size(kAreas)]) + ":" + Word(rng);
    if (rng() % 2) name += " " + Word(rng);
    return name;
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

struct Probes {
    std::vector<CString> accountHit, accountMiss, vendorHit, vendorMiss;
    std::vector<CString> payeeHit, payeeMiss, categoryHit, categoryMiss;
};

// Writes an export of n accounts and n vendors and the probes that go with it.
Probes WriteExport(const std::string& path, size_t n) {
    std::mt19937 rng(20240611u + static_cast<unsigned>(n));
    std::vector<std::string> accounts, vendors;
    for (size_t i = 0; i < n; ++i) accounts.push_back(AccountName(rng));
    for (size_t i = 0; i < n; ++i) vendors.push_back(VendorName(rng));
    std::ofstream out(path, std::ios::binary);
    out << "!ACCNT\tNAME\tREFNUM\tACCNTTYPE\tDESC\n";
    for (size_t i = 0; i < n; ++i) out << "ACCNT\t" << accounts[i] << '\t' << i << "\tEXP\t\n";
    out << "!VEND\tNAME\tREFNUM\tPRINTAS\n";
    for (size_t i = 0; i < n; ++i) out << "VEND\t" << vendors[i] << '\t' << i << "\t\n";

    Probes p;
    constexpr int kProbes = 4096;
    for (int i = 0; i < kProbes; ++i) {
        const std::string& account = accounts[rng() % n];
        std::string vendor = vendors[rng() % n];
        p.accountHit.push_back(" " + Lower(account) + " ");
        p.accountMiss.push_back(AccountName(rng) + " X");
        if (vendor.front() == '"') vendor = vendor.substr(1, vendor.size() - 2);
        p.vendorHit.push_back(Upper(vendor));
        p.vendorMiss.push_back(VendorName(rng) + " X");
        p.payeeHit.push_back("POS " + Upper(vendor) + " #" + std::to_string(rng() % 100000) + " SPRINGFIELD");
        p.payeeMiss.push_back("CHECKCARD " + std::to_string(rng() % 100000) + " 4411-" +
                              std::to_string(rng() % 100000) + " REF " + std::to_string(rng() % 1000));
        const std::string leaf = account.substr(account.find(':') + 1);
        const size_t length = 4 + rng() % 5;
        const size_t at = rng() % (leaf.size() > length ? leaf.size() - length : 1);
        p.categoryHit.push_back(Lower(leaf.substr(at, length)));
        p.categoryMiss.push_back(Word(rng) + Word(rng));
    }
    return p;
}

// Nanoseconds per call: the best of seven rounds of at least 40 ms each,
// cycling through the probes, as other work on the machine only slows a round.
double NsPerLookup(const std::vector<CString>& probes, const std::function<size_t(const CString&)>& lookup) {
    static volatile size_t sink = 0;
    double best = 1e300;
    size_t next = 0;
    for (int round = 0; round < 7; ++round) {
        size_t calls = 0;
        const Clock::time_point start = Clock::now();
        double seconds = 0;
        do {
            for (int i = 0; i < 16; ++i, ++calls) sink = sink + lookup(probes[next++ % probes.size()]);
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        } while (seconds < 0.04);
        best = std::min(best, seconds * 1e9 / static_cast<double>(calls));
    }
    return best;
}

struct Row {
    const char* label;
    std::vector<CString> Probes::*probes;
    std::function<size_t(const CQuickBooksLists&, const CString&)> lookup;
};

const Row kRows[] = {
    {"FindAccount, found", &Probes::accountHit, [](auto& l, auto& s) { return l.FindAccount(s).size(); }},
    {"FindAccount, missing", &Probes::accountMiss, [](auto& l, auto& s) { return l.FindAccount(s).size(); }},
    {"FindVendor, found", &Probes::vendorHit, [](auto& l, auto& s) { return l.FindVendor(s).size(); }},
    {"FindVendor, missing", &Probes::vendorMiss, [](auto& l, auto& s) { return l.FindVendor(s).size(); }},
    {"GuessVendor, found", &Probes::payeeHit, [](auto& l, auto& s) { return l.GuessVendor(s).size(); }},
    {"GuessVendor, missing", &Probes::payeeMiss, [](auto& l, auto& s) { return l.GuessVendor(s).size(); }},
    {"GuessAccount, found", &Probes::categoryHit, [](auto& l, auto& s) { return l.GuessAccount(s).size(); }},
    {"GuessAccount, missing", &Probes::categoryMiss, [](auto& l, auto& s) { return l.GuessAccount(s).size(); }},
};

struct Run {
    double loadMs = 0;
    double heapMiB = 0;
    std::vector<double> ns;
};

Run Measure(const std::filesystem::path& work, size_t n) {
    const std::string path = (work / ("export-" + std::to_string(n) + ".iif")).string();
    const Probes probes = WriteExport(path, n);
    Run run;
    const size_t heapBefore = mallinfo2().uordblks + mallinfo2().hblkhd;
    CQuickBooksLists lists;
    lists.SetFileName(path);
    const Clock::time_point start = Clock::now();
    if (!lists.Load()) {
        std::fprintf(stderr, "%s did not load\n", path.c_str());
        std::exit(1);
    }
    run.loadMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    for (const Row& row : kRows)
        run.ns.push_back(NsPerLookup(probes.*row.probes, [&](const CString& s) { return row.lookup(lists, s); }));
    run.heapMiB = static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd - heapBefore) / 1048576.0;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    size_t small = 1000, large = 50000;
    if (argc == 3) {
        small = std::strtoul(argv[1], nullptr, 10);
        large = std::strtoul(argv[2], nullptr, 10);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [<small> <large>]\n", argv[0]);
        return 2;
    }
    if (small == 0 || large == 0) {
        std::fprintf(stderr, "sizes must be above 0\n");
        return 2;
    }
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("veltrane-bench-lookup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    const Run a = Measure(work, small);
    const Run b = Measure(work, large);
    std::error_code ec;
    std::filesystem::remove_all(work, ec);

    std::printf("%-24s %10zu %10zu   ratio  (ns per lookup, names per list)\n", "lookup", small, large);
    for (size_t i = 0; i < std::size(kRows); ++i)
        std::printf("%-24s %10.0f %10.0f %7.2f\n", kRows[i].label, a.ns[i], b.ns[i], b.ns[i] / a.ns[i]);
    std::printf("%-24s %10.2f %10.2f   (ms)\n", "Load", a.loadMs, b.loadMs);
    std::printf("%-24s %10.2f %10.2f   (MiB held after all lookups)\n", "heap", a.heapMiB, b.heapMiB);
    return 0;
}
