// The bytes as an OFX file: the format detection and the OFX reader. A read
// either hands on statements with at least one transaction or an error and
// none, and every value it hands on is trimmed as the reader trims values.
#include <string_view>

#include "engine/input_format.h"
#include "engine/ofx_reader.h"
#include "fuzz_support.h"

namespace {

bool Trimmed(std::string_view value) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    return value.empty() || (!blank(value.front()) && !blank(value.back()));
}

void CheckValue(const CString& value, const char* what) {
    fuzz::Check(Trimmed(value), std::string(what) + " not trimmed: [" + value + "]");
}

void CheckRead(const COfxReader& reader, bool ok) {
    fuzz::Check(ok == !reader.HasError(), "the result and the error disagree");
    if (!ok) {
        fuzz::Check(reader.Statements().empty(), "statements after an error");
        return;
    }
    size_t transactions = 0;
    for (const OfxStatement& statement : reader.Statements()) {
        CheckValue(statement.AccountId, "ACCTID");
        for (const OfxTransaction& t : statement.Transactions) {
            CheckValue(t.Fitid, "FITID");
            CheckValue(t.Record.Amount, "TRNAMT");
            CheckValue(t.Record.Payee, "payee");
            CheckValue(t.Record.Memo, "MEMO");
            CheckValue(t.Record.Number, "number");
            fuzz::Check(t.Record.Category.IsEmpty() && t.Record.GetSplits().empty(), "a category from OFX");
            ++transactions;
        }
    }
    fuzz::Check(transactions > 0, "a successful read without a transaction");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testsupport::TempDir dir;
    static const std::string path = dir.file("statement.ofx");
    const std::string bytes = fuzz::Bytes(data, size);
    DetectInputFormat(bytes);
    testsupport::WriteFile(path, bytes);
    COfxReader reader;
    CheckRead(reader, reader.Read(path));
    return 0;
}
