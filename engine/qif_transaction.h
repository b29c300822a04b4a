#pragma once
// One QIF record while it is filled and handed on. Every value is text,
// exactly as the file gave it.
#include <string_view>
#include <vector>

#include "platform/cstring.h"

// One split group of a record: an "S" line and the "E" and "$" lines after it.
struct CQifSplit {
    CString Category;
    CString Memo;
    CString Amount;
};

class CQifTransaction {
public:
    explicit CQifTransaction(const CString& account);
    virtual ~CQifTransaction() = default;

    void Reset();
    void AddAddressLine(std::string_view text);
    CString GetAddressLine(int index) const;
    int GetAddressCount() const { return AddressCount; }

    // Split lines go into the current group and into the last-value fields
    // below. An "S" line starts a group; an "E" or "$" line before any "S"
    // line starts a first group without category.
    void AddSplitCategory(std::string_view text);
    void AddSplitMemo(std::string_view text);
    void AddSplitAmount(std::string_view text);
    // The groups in file order.
    const std::vector<CQifSplit>& GetSplits() const { return Splits; }

    static constexpr int kMaxAddressLines = 5;

    // The last value of each split kind in the record, whatever its group.
    CString SplitAmount;
    CString SplitMemo;
    CString SplitCategory;
    CString Category;
    CString Address[kMaxAddressLines];
    CString Memo;
    CString Payee;
    CString Number;
    CString Cleared;
    CString Amount;
    CString Date;
    CString Account;
    // The institution's id of the transaction (OFX FITID); a QIF file has none.
    CString Fitid;
    int AddressCount = 0;

private:
    CQifSplit& CurrentSplit();

    std::vector<CQifSplit> Splits;
};
