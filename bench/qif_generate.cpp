// Writes a large credit-card QIF file of about the given size, record by
// record, so the generator itself needs no memory to speak of.
//   qif_generate <output.qif> <megabytes>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "bench_names.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output.qif> <megabytes>\n", argv[0]);
        return 2;
    }
    const long long target = std::atoll(argv[2]) * 1024LL * 1024LL;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::string record;
    long long written = 0;
    long long n = 0;
    const size_t vendors = std::size(bench::kVendors);
    const size_t accounts = std::size(bench::kAccounts);
    written += std::fprintf(out, "!Type:CCard\n");
    while (written < target) {
        ++n;
        const size_t v = static_cast<size_t>(n) % vendors;
        const size_t a = static_cast<size_t>(n / 3) % accounts;
        // Appended piece by piece: one buffer reused for every record.
        record.clear();
        auto line = [&record](char kind, const std::string& value) {
            record += kind;
            record += value;
            record += '\n';
        };
        line('D', std::to_string(n % 12 + 1) + "/" + std::to_string(n % 28 + 1) + "/98");
        std::string amount(1, '-');
        amount.append(std::to_string(n % 9000 + 1)).append(".").append(std::to_string(10 + n % 90));
        line('T', amount);
        line('N', std::to_string(n));
        line('P', bench::kVendors[v]);
        line('L', bench::kAccounts[a]);
        line('M', "Generated record " + std::to_string(n));
        if (n % 2 == 0) line('C', "*");
        if (n % 5 == 0) {
            line('A', "1 Main Street");
            line('A', "Springfield");
        }
        if (n % 7 == 0) {
            line('S', bench::kAccounts[a]);
            line('E', "Split part");
            line('$', std::to_string(n % 500 + 1) + ".00");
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
