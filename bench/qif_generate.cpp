// Writes a large credit-card QIF file of about the given size, record by
// record, so the generator itself needs no memory to speak of.
//   qif_generate <output.qif> <size> [<vendors> <accounts> exact|guess]
// <size> is in megabytes, or a count of records when it ends in "r" (5000r).
// Without the names the records use the eight vendors and seven accounts of
// bench_names.h. With them, each record picks a vendor and an account of
// bench_files' export of that many names: "exact" writes the names
// themselves, "guess" a payee that only holds the vendor name and a category
// that is only part of the account name, so that only a guess finds them.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "bench_names.h"

namespace {

enum class Mode { Fixed, Exact, Guess };

struct Names {
    std::string payee, category, split1, split2;
};

Names Pick(Mode mode, long long n, size_t vendors, size_t accounts) {
    Names names;
    if (mode == Mode::Fixed) {
        names.payee = bench::kVendors[static_cast<size_t>(n) % std::size(bench::kVendors)];
        names.category = bench::kAccounts[static_cast<size_t>(n / 3) % std::size(bench::kAccounts)];
        names.split1 = names.category;
        return names;
    }
    const uint64_t h = bench::Mix(static_cast<uint64_t>(n));
    const size_t v = static_cast<size_t>(h % vendors);
    const size_t a = static_cast<size_t>((h >> 32) % accounts);
    names.split1 = bench::AccountName(a);
    names.split2 = bench::AccountName((a + 1) % accounts);
    if (mode == Mode::Exact) {
        names.payee = bench::VendorName(v);
        // The lists match without regard to letter case.
        if (n % 4 == 0)
            for (char& c : names.payee) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names.category = bench::AccountName(a);
    } else {
        // As card statements spell payees: a prefix, the name, a store number, a town.
        names.payee = "SQ *" + bench::VendorName(v) + " #" + std::to_string(n % 9000) + " SPRINGFIELD";
        names.category = bench::AccountLeaf(a);
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 6) {
        std::fprintf(stderr, "usage: %s <output.qif> <megabytes>|<records>r [<vendors> <accounts> exact|guess]\n",
                     argv[0]);
        return 2;
    }
    const size_t sizeLength = std::strlen(argv[2]);
    const bool byRecords = sizeLength > 0 && argv[2][sizeLength - 1] == 'r';
    const long long target = byRecords ? std::atoll(argv[2]) : std::atoll(argv[2]) * 1024LL * 1024LL;
    Mode mode = Mode::Fixed;
    size_t vendors = 0, accounts = 0;
    if (argc == 6) {
        vendors = static_cast<size_t>(std::atoll(argv[3]));
        accounts = static_cast<size_t>(std::atoll(argv[4]));
        const std::string how = argv[5];
        if (vendors == 0 || accounts == 0 || (how != "exact" && how != "guess")) {
            std::fprintf(stderr, "%s: need vendors and accounts above 0 and exact or guess\n", argv[0]);
            return 2;
        }
        mode = how == "exact" ? Mode::Exact : Mode::Guess;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::string record;
    long long written = 0;
    long long n = 0;
    written += std::fprintf(out, "!Type:CCard\n");
    while (byRecords ? n < target : written < target) {
        ++n;
        const Names names = Pick(mode, n, vendors, accounts);
        // Appended piece by piece: one buffer reused for every record.
        record.clear();
        auto line = [&record](char kind, const std::string& value) {
            record += kind;
            record += value;
            record += '\n';
        };
        line('D', std::to_string(n % 12 + 1) + "/" + std::to_string(n % 28 + 1) + "/98");
        const long long dollars = n % 9000 + 1, cents = 10 + n % 90;
        std::string amount(1, '-');
        amount.append(std::to_string(dollars)).append(".").append(std::to_string(cents));
        line('T', amount);
        line('N', std::to_string(n));
        line('P', names.payee);
        line('L', names.category);
        line('M', "Generated record " + std::to_string(n));
        if (n % 2 == 0) line('C', "*");
        if (n % 5 == 0) {
            line('A', "1 Main Street");
            line('A', "Springfield");
        }
        if (n % 7 == 0) {
            if (mode == Mode::Fixed) {
                line('S', names.split1);
                line('E', "Split part");
                line('$', std::to_string(n % 500 + 1) + ".00");
            } else {
                // Two parts that add up to the amount, so no record needs a check.
                const long long first = dollars / 2;
                line('S', names.split1);
                line('E', "Split part");
                line('$', "-" + std::to_string(first) + ".00");
                line('S', names.split2);
                line('E', "Split rest");
                line('$', "-" + std::to_string(dollars - first) + "." + std::to_string(cents));
            }
        }
        record += "^\n";
        if (std::fwrite(record.data(), 1, record.size(), out) != record.size()) {
            std::perror(argv[1]);
            std::fclose(out);
            return 1;
        }
        written += static_cast<long long>(record.size());
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%lld records, %lld bytes\n", n, written);
    return 0;
}
