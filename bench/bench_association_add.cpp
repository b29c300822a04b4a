// Cost of the pair a conversion learns for every record it writes
// (AutoAssocation: vendor -> account), as the 100 MB bench file asks for it:
// 843,780 records over 10,000 vendors and 2,000 accounts, in the generator's
// order, and the same run where every vendor keeps its account. CopiesOnly
// is the loop's own cost: the names copied into the texts handed over.
//   bench_association_add [Google Benchmark flags]
// Each variant runs on an empty profile and on one that already holds the
// 10,000 pairs; "looked at" builds the list first, as a lookup or the
// window does. few_vendors: 16 vendors and accounts, all in the cache. The
// profile lives in a folder of its own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <system_error>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_names.h"
#include "platform/profile.h"
#include "resolution/association_list.h"
#include "ui/program_identity.h"

namespace {

constexpr size_t kRecords = 843780;
constexpr size_t kVendors = 10000;
constexpr size_t kAccounts = 2000;

struct Run {
    std::vector<CString> vendors, accounts;
    std::vector<uint32_t> vendor, account;   // per record
    std::vector<uint32_t> first;             // the account of each vendor's first record
};

// sameAccount: a vendor always comes with the account of its first record.
// few: 16 vendors and accounts, so that what is measured lies in the cache.
const Run& Records(bool sameAccount, bool few = false) {
    static Run runs[2][2];
    Run& run = runs[sameAccount][few];
    if (!run.vendor.empty()) return run;
    const size_t vendors = few ? 16 : kVendors, accounts = few ? 16 : kAccounts;
    for (size_t i = 0; i < vendors; ++i) run.vendors.emplace_back(bench::VendorName(i));
    for (size_t i = 0; i < accounts; ++i) run.accounts.emplace_back(bench::AccountName(i));
    std::vector<uint32_t>& first = run.first;
    first.assign(vendors, UINT32_MAX);
    for (size_t n = 0; n < kRecords; ++n) {
        // As qif_generate's exact mode picks them.
        const uint64_t h = bench::Mix(n);
        const auto v = static_cast<uint32_t>(h % vendors);
        auto a = static_cast<uint32_t>((h >> 32) % accounts);
        if (sameAccount) {
            if (first[v] == UINT32_MAX) first[v] = a;
            a = first[v];
        }
        run.vendor.push_back(v);
        run.account.push_back(a);
    }
    return run;
}

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("veltrane-bench-add-" + std::to_string(::getpid()));
    return folder;
}

// An empty profile, or one holding every vendor's pair from an earlier run
// (with the account of its first record).
void StartProfile(bool held) {
    std::filesystem::create_directories(Folder());
    const std::filesystem::path file = Folder() / "veltrane.INI";
    std::filesystem::remove(file);
    SetProfilePath(file.string());
    if (!held) return;
    const Run& run = Records(true);
    CAssociationList list("AutoAssocation");
    for (size_t v = 0; v < kVendors; ++v) list.Add(run.vendors[v], run.accounts[run.first[v] == UINT32_MAX ? 0 : run.first[v]], true);
    if (!list.Save()) std::abort();
}

// As the converter hands them over: in two texts of its own that each
// record's names are copied into.
template <class F>
void ForEachRecord(const Run& run, F&& f) {
    CString vendor, account;
    for (size_t n = 0; n < kRecords; ++n) {
        vendor.assign(run.vendors[run.vendor[n]]);
        account.assign(run.accounts[run.account[n]]);
        f(vendor, account);
    }
}

void AddAll(CAssociationList& list, const Run& run) {
    ForEachRecord(run, [&](const CString& vendor, const CString& account) { list.Add(vendor, account, true); });
}

// Time per record.
benchmark::Counter PerAdd() {
    return benchmark::Counter(static_cast<double>(kRecords),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RecordAdds(benchmark::State& state, bool sameAccount, bool held, bool lookedAt, bool few = false) {
    InstallProgramIdentity();
    StartProfile(held);
    const Run& run = Records(sameAccount, few);
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<CAssociationList>("AutoAssocation");
        if (lookedAt) benchmark::DoNotOptimize(list->Lookup("nobody"));
        state.ResumeTiming();
        AddAll(*list, run);
        state.PauseTiming();
        list->DiscardChanges();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["per_add"] = PerAdd();
}

// What the loop costs without the list: to subtract from the others.
void CopiesOnly(benchmark::State& state, bool few) {
    const Run& run = Records(false, few);
    for (auto _ : state)
        ForEachRecord(run, [](const CString& vendor, const CString& account) {
            benchmark::DoNotOptimize(vendor.data());
            benchmark::DoNotOptimize(account.data());
        });
    state.counters["per_add"] = PerAdd();
}

// The whole of what a run spends on the list: the adds and the one save.
void RecordAddsAndSave(benchmark::State& state, bool held) {
    InstallProgramIdentity();
    const Run& run = Records(false);
    for (auto _ : state) {
        state.PauseTiming();
        StartProfile(held);
        auto list = std::make_unique<CAssociationList>("AutoAssocation");
        state.ResumeTiming();
        AddAll(*list, run);
        if (!list->Save()) std::abort();
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["per_add"] = PerAdd();
}

}  // namespace

BENCHMARK_CAPTURE(CopiesOnly, generated, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CopiesOnly, few_vendors, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RecordAdds, few_vendors, false, false, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RecordAdds, generated / empty_profile, false, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RecordAdds, generated / held_pairs, false, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RecordAdds, generated / held_pairs / looked_at, false, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RecordAdds, same_account / held_pairs, true, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RecordAdds, same_account / held_pairs / looked_at, true, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RecordAddsAndSave, generated / empty_profile, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RecordAddsAndSave, generated / held_pairs, true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
