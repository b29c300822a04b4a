#pragma once
// The names the generated QIF uses and the export file that holds all of
// them, so that every record of a generated file resolves without a prompt.

namespace bench {

inline const char* const kVendors[] = {"Corner Hardware", "Shell Oil", "TEXACO", "Office Depot", "City Parking",
                                       "Green Grocer", "Book Barn", "Rail Pass"};
inline const char* const kAccounts[] = {"Repairs", "Auto:Fuel", "Office Supplies", "Parking", "Groceries",
                                        "Books", "Travel"};
inline const char* const kCreditCard = "Visa Card";

}  // namespace bench
