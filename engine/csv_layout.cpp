/*
 * Maps the names in a header row to columns, and writes a layout as one line of text and reads it
 * back. Two tables of member pointers drive this: one lists the header names for each field, the
 * other gives each field its key in the text, so the writer, the reader and the search for the
 * highest column walk the same list. Header cells are percent-encoded on writing, so the reader
 * can split at semicolons, equals signs and commas before it decodes anything.
 */
#include "engine/csv_layout.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

namespace {

// The names card issuers give their columns, the preferred one first: the
// day of the purchase before the day it was posted. "Merchant Name" and "Date
// Processed" are what PC Financial and John Lewis print.
struct FieldNames {
    int CCsvLayout::*column;
    std::initializer_list<const char*> names;
};

const FieldNames kFieldNames[] = {
    {&CCsvLayout::Date, {"date", "transaction date", "trans. date", "post date", "posted date", "date processed"}},
    {&CCsvLayout::Payee, {"description", "payee", "merchant", "name", "merchant name"}},
    {&CCsvLayout::Amount, {"amount"}},
    {&CCsvLayout::Debit, {"debit"}},
    {&CCsvLayout::Credit, {"credit"}},
    {&CCsvLayout::Memo, {"memo"}},
    {&CCsvLayout::Number, {"reference"}},
    {&CCsvLayout::Category, {"category"}},
};

struct ColumnKey {
    const char* key;
    int CCsvLayout::*column;
};

// The order here is the order in the written text. Renaming a key loses that column from layouts
// already stored, since Parse passes over unknown keys; "sep", "order", "charges" and "header" are
// matched before this table and cannot serve as column keys.
const ColumnKey kColumnKeys[] = {
    {"date", &CCsvLayout::Date},     {"payee", &CCsvLayout::Payee},   {"amount", &CCsvLayout::Amount},
    {"debit", &CCsvLayout::Debit},   {"credit", &CCsvLayout::Credit}, {"memo", &CCsvLayout::Memo},
    {"number", &CCsvLayout::Number}, {"category", &CCsvLayout::Category},
};

const char kHex[] = "0123456789ABCDEF";

// Explicit ASCII ranges keep the stored text independent of the locale. The writer and Decode
// share this test, so whatever is written plain is also accepted plain.
bool IsPlain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

void AppendEncoded(CString& out, std::string_view text) {
    // Taken as unsigned, so that a byte above 127 gives a table index from 0 to 15 when shifted. A
    // blank, 0x20, becomes "%20".
    for (unsigned char c : text) {
        if (IsPlain(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Strict inverse of AppendEncoded: a byte that should have been encoded is refused, so "A%20B"
// gives "A B" but a raw "A B" fails. After a failure, out may hold the part decoded so far.
bool Decode(std::string_view text, CString& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            if (!IsPlain(static_cast<unsigned char>(text[i]))) return false;
            out += text[i];
            continue;
        }
        // A digit beyond the end counts as -1, so a cut-off "%4" is refused without reading past
        // the view.
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// The whole text must be a number from 0 to 100000: "3x", an empty value and an overflow all fail
// and leave the column unchanged. 0 is accepted and means no column.
bool ParseColumn(std::string_view text, int& column) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 100000) return false;
    column = value;
    return true;
}

const char* ChargesText(CChargeSign sign) {
    switch (sign) {
    case CChargeSign::Positive: return "positive";
    case CChargeSign::Negative: return "negative";
    default: return "";
    }
}

}  // namespace

int CCsvLayout::LastColumn() const {
    int last = 0;
    for (const ColumnKey& k : kColumnKeys) last = std::max(last, this->*k.column);
    return last;
}

CString CCsvLayout::Serialize() const {
    CString out = "csv1;sep=";
    // Written as hex because a raw semicolon would end the item: ';' becomes "3B". An undecided
    // separator leaves the value empty, which Parse reads back as 0.
    if (Separator) {
        out += kHex[static_cast<unsigned char>(Separator) >> 4];
        out += kHex[static_cast<unsigned char>(Separator) & 15];
    }
    for (const ColumnKey& k : kColumnKeys) {
        if (this->*k.column <= 0) continue;
        out += ";";
        out += k.key;
        out += "=" + std::to_string(this->*k.column);
    }
    if (DateOrder != CDateOrder::Undecided) out += CString(";order=") + DateOrderText(DateOrder);
    if (Charges != CChargeSign::Unknown) out += CString(";charges=") + ChargesText(Charges);
    if (!Header.empty()) {
        out += ";header=";
        for (size_t i = 0; i < Header.size(); ++i) {
            if (i) out += ',';
            AppendEncoded(out, Header[i]);
        }
    }
    return out;
}

// Works on a local copy and assigns it at the end, so a refused text leaves the caller's layout
// untouched. Items may come in any order, and "csv1" alone gives a default layout.
bool CCsvLayout::Parse(std::string_view text, CCsvLayout& layout) {
    constexpr std::string_view kStart = "csv1";
    if (text.substr(0, kStart.size()) != kStart) return false;
    text.remove_prefix(kStart.size());
    CCsvLayout parsed;
    while (!text.empty()) {
        if (text[0] != ';') return false;
        text.remove_prefix(1);
        // When no semicolon follows, find returns npos and the minimum takes the rest of the text.
        const size_t end = std::min(text.find(';'), text.size());
        const std::string_view item = text.substr(0, end);
        text.remove_prefix(end);
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos) return false;
        const std::string_view key = item.substr(0, equals), value = item.substr(equals + 1);
        if (key == "sep") {
            CString decoded;
            if (value.empty()) parsed.Separator = 0;
            else if (value.size() == 2 && Decode("%" + std::string(value), decoded) && decoded.size() == 1 &&
                     (decoded[0] == ',' || decoded[0] == ';' || decoded[0] == '\t'))
                parsed.Separator = decoded[0];
            else return false;
        } else if (key == "order") {
            parsed.DateOrder = DateOrderFromText(value);
            if (parsed.DateOrder == CDateOrder::Undecided) return false;
        } else if (key == "charges") {
            if (value == "positive") parsed.Charges = CChargeSign::Positive;
            else if (value == "negative") parsed.Charges = CChargeSign::Negative;
            else return false;
        } else if (key == "header") {
            // Runs at least once, so an empty value gives one empty cell and "Date,,Amount" gives
            // three. Commas inside a cell arrive as "%2C" and do not split it.
            for (size_t start = 0;;) {
                const size_t comma = std::min(value.find(',', start), value.size());
                CString cell;
                if (!Decode(value.substr(start, comma - start), cell)) return false;
                parsed.Header.push_back(cell);
                if (comma == value.size()) break;
                start = comma + 1;
            }
        } else {
            const ColumnKey* found = nullptr;
            for (const ColumnKey& k : kColumnKeys)
                if (key == k.key) found = &k;
            // A key of a later version is passed over; a bad column is not.
            if (found && !ParseColumn(value, parsed.*found->column)) return false;
        }
    }
    layout = parsed;
    return true;
}

CCsvLayout LayoutFromHeader(const std::vector<CString>& cells) {
    CCsvLayout layout;
    layout.Header = cells;
    for (const FieldNames& field : kFieldNames) {
        // The names form the outer loop, so their rank beats the position in the row: for "Post
        // Date,Transaction Date,Amount" the date is column 2. Among cells with the same name the
        // leftmost wins.
        for (const char* name : field.names) {
            for (size_t i = 0; i < cells.size() && layout.*field.column == 0; ++i)
                if (EqualsNoCaseAZ(TrimCsvBlanks(cells[i]), name)) layout.*field.column = static_cast<int>(i) + 1;
            if (layout.*field.column) break;
        }
    }
    // A lone debit or credit column says nothing of the other sign.
    if (!layout.HasDebitCredit()) layout.Debit = layout.Credit = 0;
    return layout;
}

bool SameHeader(const std::vector<CString>& a, const std::vector<CString>& b) {
    // An extra cell makes the headers differ even when it is blank, because columns are matched by
    // position.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!EqualsNoCaseAZ(TrimCsvBlanks(a[i]), TrimCsvBlanks(b[i]))) return false;
    return true;
}
