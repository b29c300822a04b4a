#pragma once
// The transactions of samples/sample.qif as the converter writes them, worked
// out by hand from the sample files: record n (from 1) with the names its
// payee and category resolve to.
#include <string>
#include <vector>

#include "batch_support.h"

namespace batchtest {

inline Txn SampleTxn(int n) {
    const std::string card = "Visa Card";
    switch (n) {
    case 1: return {"01/03/2025", card, "Staples", "Office Supplies", "-42.17", "", "Printer paper and toner", "*", "", "",
                    "Office Supplies", "42.17"};
    case 2: return {"01/05/2025", card, "Shell Oil", "Gas", "-61.80", "", "", "", "", "", "Auto:Fuel", "61.80"};
    case 3: return {"01/08/2025", card, "Texaco", "fuel", "-38.45", "", "Fill-up on the way to a client", "", "", "",
                    "Auto:Fuel", "38.45"};
    case 4: return {"01/10/2025", card, "\"Smith, John\"", "Professional Fees", "-350.00", "1042", "January bookkeeping",
                    "*", "7 Elm Row", "Springfield, IL 62704", "Professional Fees", "350.00"};
    case 5: return {"01/13/2025", card, "UPS", "Postage and Delivery", "-18.40", "", "Sample parcel to Denver", "", "", "",
                    "Postage and Delivery", "18.40"};
    case 6: return {"01/14/2025", card, "", "", "-23.96", "", "Breakroom coffee 2x12", "", "", "", "", "23.96"};
    case 7: return {"01/16/2025", card, "\"Kim's Deli, Downtown\"", "Meals", "-56.30", "", "Lunch with the Parkers", "", "",
                    "", "Meals and Entertainment", "56.30"};
    case 8: return {"01/20/2025", card, "Verizon Wireless", "Telephone", "-89.12", "", "January phone bill", "*", "", "",
                    "Telephone", "89.12"};
    case 9: return {"01/21/2025", card, "UPS", "Shipping", "-9.75", "", "Return label", "", "", "",
                    "Postage and Delivery", "9.75"};
    case 10: return {"01/24/2025", card, "Delta Air Lines", "Travel", "-412.60", "", "Flight to Denver, client visit", "",
                     "", "", "Travel", "412.60"};
    case 11: return {"01/27/2025", card, "", "", "-31.00", "", "Team birthday cake", "", "", "", "", "31.00"};
    case 12: return {"01/31/2025", card, "First Harbor Bank", "bank service charges", "-15.00", "", "Monthly card fee", "",
                     "", "", "Bank Service Charges", "15.00"};
    }
    return {};
}

inline std::string SampleIif(const std::vector<int>& records) {
    std::vector<Txn> txns;
    for (int n : records) txns.push_back(SampleTxn(n));
    return Iif(txns);
}

// Records whose names are found without any question, with and without the
// sample profile's remembered names.
inline const std::vector<int> kSampleExact = {1, 4, 5, 8, 10, 12};
inline const std::vector<int> kSampleExactWithProfile = {1, 2, 4, 5, 8, 10, 12};
// What guess writes with the sample profile: WALLY-WORLD and Corner Bakery
// have no guess in either list.
inline const std::vector<int> kSampleGuessed = {1, 2, 3, 4, 5, 7, 8, 9, 10, 12};

inline std::string SuccessText(int read, int written) {
    return "Conversion Successful!\n\n" + std::to_string(read) + " Transactions in Input File.\n" +
           std::to_string(written) + " Transactions in Output File.\n";
}

inline std::string IgnoredText(int ignored) {
    return "Could not import one or more transactions because you ignored " + std::to_string(ignored) +
           " of them.  The rest of the transactions were processed successfully.\n";
}

inline const char* const kCancelledText =
    "Could not import one or more transactions because you cancelled the process.  No output file was written.\n";

}  // namespace batchtest
