#pragma once
// The names the generated QIF uses and the export file that holds all of
// them, so that every record of a generated file resolves without a prompt.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

namespace bench {

inline const char* const kVendors[] = {"Corner Hardware", "Shell Oil", "TEXACO", "Office Depot", "City Parking",
                                       "Green Grocer", "Book Barn", "Rail Pass"};
inline const char* const kAccounts[] = {"Repairs", "Auto:Fuel", "Office Supplies", "Parking", "Groceries",
                                        "Books", "Travel"};
inline const char* const kCreditCard = "Visa Card";

// Lists of any size. Every generated name ends in the same number of digits,
// so no name lies inside another: a payee that holds one vendor name, or a
// category that is part of one account name, guesses only that one.
inline const char* const kFirstWords[] = {"Harbor", "Summit", "Maple", "Granite", "Lakeside", "Pioneer", "Cedar",
                                          "Union", "Riverside", "Oak", "Beacon", "Prairie", "Hilltop", "Liberty",
                                          "Northgate", "Westfield", "Sunrise", "Ironwood", "Bayview", "Elm"};
inline const char* const kSecondWords[] = {"Supply", "Hardware", "Cafe", "Motors", "Books", "Print Shop",
                                           "Pharmacy", "Electric", "Florist", "Bakery", "Parking", "Office Goods",
                                           "Fuel Stop", "Lumber", "Market"};
inline const char* const kAccountAreas[] = {"Office", "Auto", "Travel", "Meals", "Utilities", "Repairs",
                                            "Supplies", "Postage", "Dues", "Software", "Rent", "Insurance"};

inline std::string Numbered(const char* words, size_t i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, " %07zu", i);
    return std::string(words) + digits;
}

inline std::string VendorName(size_t i) {
    constexpr size_t first = std::size(kFirstWords);
    return Numbered((std::string(kFirstWords[i % first]) + " " +
                     kSecondWords[(i / first) % std::size(kSecondWords)]).c_str(), i);
}

// The part of an account name a Quicken category may hold; the account adds a parent.
inline std::string AccountLeaf(size_t i) { return Numbered(kAccountAreas[i % std::size(kAccountAreas)], i); }
inline std::string AccountName(size_t i) { return "Expenses:" + AccountLeaf(i); }

// A fixed pseudo-random sequence (splitmix64): the same files on every machine.
inline uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

}  // namespace bench
