// Writes the other inputs of the benchmarks: QuickBooks list exports with
// generated names (those of bench_names.h, which qif_generate picks from) in
// the wide rows QuickBooks writes, and profiles of remembered names.
//   bench_files export <output.iif> <vendors> <accounts>
//   bench_files export-mb <output.iif> <megabytes>       five vendors to one account
//   bench_files profile <output.INI> <pairs> <vendors> <accounts>
// Every export holds the credit-card account bench::kCreditCard.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_names.h"

namespace {

constexpr const char* kAccountHeader =
    "!ACCNT\tNAME\tREFNUM\tTIMESTAMP\tACCNTTYPE\tOBAMOUNT\tDESC\tACCNUM\tSCD\tBANKNUM\tEXTRA\tHIDDEN\tDELCOUNT\tUSEID\r\n";
constexpr const char* kVendorHeader =
    "!VEND\tNAME\tREFNUM\tTIMESTAMP\tPRINTAS\tADDR1\tADDR2\tADDR3\tADDR4\tADDR5\tVTYPE\tCONT1\tPHONE1\tFAXNUM\t"
    "EMAIL\tNOTE\tTAXID\tLIMIT\tTERMS\tHIDDEN\tDELCOUNT\r\n";

std::string AccountRow(const std::string& name, const char* type, size_t i) {
    return "ACCNT\t" + name + "\t" + std::to_string(i + 10) + "\t" + std::to_string(1100000000 + i) + "\t" + type +
           "\t0.00\t" + "Generated account\t" + std::to_string(60000 + i % 30000) + "\t0\t\t\tN\t0\tN\r\n";
}

std::string VendorRow(size_t i) {
    const std::string name = bench::VendorName(i);
    return "VEND\t" + name + "\t" + std::to_string(i + 5000) + "\t" + std::to_string(1200000000 + i) + "\t" + name +
           "\t" + name + "\t" + std::to_string(i % 900 + 100) + " Market Street\tSpringfield, IL 62701\t\t\t" +
           "Suppliers\tAccounts Desk\t217-555-" + std::to_string(1000 + i % 9000) + "\t\t\t\t\t0.00\tNet 30\tN\t0\r\n";
}

bool WriteAll(const char* path, const std::string& text) {
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::perror(path);
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !ok) {
        std::perror(path);
        return false;
    }
    return true;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

int WriteExport(const char* path, size_t vendors, size_t accounts, long long targetBytes) {
    std::string accountRows = AccountRow(bench::kCreditCard, "CCARD", 0);
    std::string vendorRows;
    if (targetBytes > 0) {
        // Grows both lists until the file reaches the size.
        vendors = accounts = 0;
        const size_t fixed = std::string(kAccountHeader).size() + std::string(kVendorHeader).size();
        while (static_cast<long long>(fixed + accountRows.size() + vendorRows.size()) < targetBytes) {
            vendorRows += VendorRow(vendors++);
            if (vendors % 5 == 0) {
                accountRows += AccountRow(bench::AccountName(accounts), "EXP", accounts + 1);
                ++accounts;
            }
        }
    } else {
        for (size_t i = 0; i < accounts; ++i) accountRows += AccountRow(bench::AccountName(i), "EXP", i + 1);
        for (size_t i = 0; i < vendors; ++i) vendorRows += VendorRow(i);
    }
    const std::string text = kAccountHeader + accountRows + kVendorHeader + vendorRows;
    if (!WriteAll(path, text)) return 1;
    std::printf("%zu vendors, %zu accounts, %zu bytes\n", vendors, accounts, text.size());
    return 0;
}

// The pairs as the program writes them: upper case, key|value, each list
// ended by an empty entry. Two in five are payees, two in five categories,
// one in five vendors with their last account.
int WriteProfile(const char* path, size_t pairs, size_t vendors, size_t accounts) {
    std::string payees, categories, associations;
    size_t p = 0, c = 0, a = 0;
    for (size_t i = 0; i < pairs; ++i) {
        const size_t v = bench::Mix(i) % vendors, acc = (bench::Mix(i) >> 32) % accounts;
        switch (i % 5) {
        case 0:
        case 1:
            payees += "AutoPayee" + std::to_string(p++) + "=" + Upper("SQ *" + bench::VendorName(v) + " #" +
                                                                      std::to_string(i)) +
                      "|" + Upper(bench::VendorName(v)) + "\r\n";
            break;
        case 2:
        case 3:
            categories += "AutoAccount" + std::to_string(c++) + "=" + Upper("Category " + std::to_string(i)) + "|" +
                          Upper(bench::AccountName(acc)) + "\r\n";
            break;
        default:
            associations += "AutoAssocation" + std::to_string(a++) + "=" + Upper(bench::VendorName(v)) + "|" +
                            Upper(bench::AccountName(acc)) + "\r\n";
        }
    }
    std::string text = "[Pelorin]\r\n";
    if (pairs > 0)
        text += payees + "AutoPayee" + std::to_string(p) + "=\r\n" + categories + "AutoAccount" + std::to_string(c) +
                "=\r\n" + associations + "AutoAssocation" + std::to_string(a) + "=\r\n";
    if (!WriteAll(path, text)) return 1;
    std::printf("%zu pairs, %zu bytes\n", pairs, text.size());
    return 0;
}

size_t Count(const char* text) { return static_cast<size_t>(std::strtoull(text, nullptr, 10)); }

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "export" && argc == 5) return WriteExport(argv[2], Count(argv[3]), Count(argv[4]), 0);
    if (what == "export-mb" && argc == 4) return WriteExport(argv[2], 0, 0, std::atoll(argv[3]) * 1024LL * 1024LL);
    if (what == "profile" && argc == 6 && Count(argv[4]) > 0 && Count(argv[5]) > 0)
        return WriteProfile(argv[2], Count(argv[3]), Count(argv[4]), Count(argv[5]));
    std::fprintf(stderr,
                 "usage: %s export <output.iif> <vendors> <accounts>\n"
                 "       %s export-mb <output.iif> <megabytes>\n"
                 "       %s profile <output.INI> <pairs> <vendors> <accounts>\n",
                 argv[0], argv[0], argv[0]);
    return 2;
}
