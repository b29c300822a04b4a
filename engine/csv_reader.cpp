#include "engine/csv_reader.h"

#include <csv.h>

#include <algorithm>
#include <map>

namespace {

// What libcsv's callbacks fill, with the line each row starts on.
struct RowCollector {
    std::vector<CCsvRow>* rows = nullptr;
    CCsvRow current;
    int rowLine = 1;
    bool rowOpen = false;   // a row began in an earlier chunk and goes on
    bool rowEnded = false;  // the last callback of the chunk ended a row
};

void OnField(void* data, size_t size, void* self) {
    auto& c = *static_cast<RowCollector*>(self);
    c.current.Cells.emplace_back(std::string_view(data ? static_cast<const char*>(data) : "", data ? size : 0));
    c.rowEnded = false;
}

void OnRow(int, void* self) {
    auto& c = *static_cast<RowCollector*>(self);
    c.current.Line = c.rowLine;
    c.rows->push_back(std::move(c.current));
    c.current = CCsvRow();
    c.rowEnded = true;
}

// Values keep their blanks: no byte is space to the parser.
int NoSpace(unsigned char) { return 0; }

class Parser {
public:
    explicit Parser(char separator) {
        ok_ = csv_init(&parser_, 0) == 0;
        if (!ok_) return;
        csv_set_delim(&parser_, static_cast<unsigned char>(separator));
        csv_set_space_func(&parser_, NoSpace);
    }
    ~Parser() {
        if (ok_) csv_free(&parser_);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    bool ok() const { return ok_; }
    csv_parser* get() { return &parser_; }

private:
    csv_parser parser_{};
    bool ok_ = false;
};

bool IsBlankRow(const CCsvRow& row) {
    return std::all_of(row.Cells.begin(), row.Cells.end(), [](const CString& c) { return TrimCsvBlanks(c).empty(); });
}

bool IsPending(std::string_view text) {
    text = TrimCsvBlanks(text);
    constexpr std::string_view kPending = "pending";
    if (text.size() != kPending.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != kPending[i]) return false;
    }
    return true;
}

// The cell of a column counted from 1; empty when the column is not there.
std::string_view Cell(const CCsvRow& row, int column) {
    if (column <= 0 || static_cast<size_t>(column) > row.Cells.size()) return {};
    return row.Cells[column - 1];
}

bool ParsesAsAmount(std::string_view text) {
    CCsvAmount amount;
    return ParseCsvAmount(text, CDecimalMark::Point, amount) || ParseCsvAmount(text, CDecimalMark::Comma, amount);
}

// A row above the data of a file whose header is not known by its names:
// text lines, or the header itself, whose date and amount cells are no date
// and no amount.
bool LooksLikeNoData(const CCsvRow& row, const CCsvLayout& layout) {
    CCsvDate date;
    const std::string_view dateCell = Cell(row, layout.Date);
    if (SplitCsvDate(dateCell, date) || IsPending(dateCell)) return false;
    for (int column : {layout.Amount, layout.Debit, layout.Credit})
        if (column > 0 && ParsesAsAmount(Cell(row, column))) return false;
    return true;
}

bool IsMapped(const CCsvLayout& layout, int column) {
    for (int c : {layout.Date, layout.Payee, layout.Amount, layout.Debit, layout.Credit, layout.Memo, layout.Number,
                  layout.Category})
        if (c == column) return true;
    return false;
}

// A CR/DR marker in the column after a single amount column, when that
// column is no other field.
CAmountMarker NextColumnMarker(const CCsvRow& row, const CCsvLayout& layout) {
    if (layout.HasDebitCredit() || layout.Amount <= 0 || IsMapped(layout, layout.Amount + 1)) return CAmountMarker::None;
    return MarkerFromText(Cell(row, layout.Amount + 1));
}

CDecimalMark DecideDecimalMark(const std::vector<const CCsvRow*>& data, const CCsvLayout& layout, char separator) {
    int evidence = 0;
    for (const CCsvRow* row : data)
        for (int column : {layout.Amount, layout.Debit, layout.Credit})
            if (column > 0) evidence += DecimalMarkEvidence(Cell(*row, column));
    if (evidence > 0) return CDecimalMark::Comma;
    if (evidence < 0) return CDecimalMark::Point;
    // Files that keep the comma for the decimals separate with semicolons.
    return separator == ';' ? CDecimalMark::Comma : CDecimalMark::Point;
}

// The order that every numeric date fits, or the one most of them fit; the
// orders still open in `open` when the values do not single one out.
CDateOrder DecideDateOrder(const std::vector<const CCsvRow*>& data, int column, unsigned& open) {
    open = 0;
    std::map<unsigned, int> fitting;   // order bit -> dates it fits
    int numeric = 0;
    for (const CCsvRow* row : data) {
        CCsvDate date;
        if (!SplitCsvDate(Cell(*row, column), date) || date.Named) continue;
        ++numeric;
        const unsigned fits = DateOrdersFitting(date);
        for (unsigned bit : {1u, 2u, 4u})
            if (fits & bit) ++fitting[bit];
    }
    if (numeric == 0) return CDateOrder::Undecided;   // names only: no order plays a part
    int best = 0;
    for (const auto& [bit, count] : fitting) best = std::max(best, count);
    for (const auto& [bit, count] : fitting)
        if (count == best) open |= bit;
    if (open == 1 || open == 2 || open == 4) {
        const unsigned decided = open;
        open = 0;
        return static_cast<CDateOrder>(decided);
    }
    return CDateOrder::Undecided;
}

// The amount with the QIF card sign, or false when the row has none.
bool RowAmount(const CCsvRow& row, const CCsvLayout& layout, CDecimalMark mark, CChargeSign charges, CString& text,
               CString& bad) {
    if (layout.HasDebitCredit()) {
        CCsvAmount debit, credit;
        const std::string_view debitCell = TrimCsvBlanks(Cell(row, layout.Debit));
        const std::string_view creditCell = TrimCsvBlanks(Cell(row, layout.Credit));
        const bool hasDebit = !debitCell.empty(), hasCredit = !creditCell.empty();
        if ((hasDebit && !ParseCsvAmount(debitCell, mark, debit)) || (hasCredit && !ParseCsvAmount(creditCell, mark, credit))) {
            bad = CString(debitCell) + " " + CString(creditCell);
            return false;
        }
        // Either column may hold a zero beside the other's amount.
        const bool useDebit = hasDebit && !(debit.IsZero() && hasCredit);
        const bool useCredit = hasCredit && !(credit.IsZero() && hasDebit && !debit.IsZero());
        if (useDebit == useCredit) {
            bad = CString(debitCell) + " " + CString(creditCell);
            return false;
        }
        // A charge lowers the card's balance, whatever sign the column shows.
        text = useDebit ? SignedAmount(debit, true) : SignedAmount(credit, false);
        return true;
    }
    CCsvAmount amount;
    const std::string_view cell = Cell(row, layout.Amount);
    CAmountMarker marker = CAmountMarker::None;
    const CAmountMarker next = NextColumnMarker(row, layout);
    const bool parsed = ParseCsvAmount(cell, mark, amount);
    if (parsed) marker = next == CAmountMarker::None ? amount.Marker : next;
    // Two markers that disagree leave the sign unknown.
    if (!parsed || (next != CAmountMarker::None && amount.Marker != CAmountMarker::None && amount.Marker != next)) {
        bad = CString(cell);
        return false;
    }
    bool negative = amount.Negative;
    if (marker == CAmountMarker::Credit) negative = false;
    else if (marker == CAmountMarker::Debit) negative = true;
    else if (charges == CChargeSign::Positive) negative = !negative;
    text = SignedAmount(amount, negative);
    return true;
}

}  // namespace

bool ReadCsvRows(std::string_view bytes, char separator, std::vector<CCsvRow>& rows, int& unclosedLine) {
    rows.clear();
    unclosedLine = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    Parser parser(separator);
    if (!parser.ok()) return false;
    RowCollector c;
    c.rows = &rows;
    // Fed a line at a time, so that each row knows the line it starts on.
    int line = 1;
    for (size_t at = 0; at < bytes.size();) {
        const size_t stop = bytes.find_first_of("\r\n", at);
        const size_t end = stop == std::string_view::npos ? bytes.size() : stop + 1;
        const std::string_view chunk = bytes.substr(at, end - at);
        if (!c.rowOpen) c.rowLine = line;
        c.rowEnded = false;
        if (csv_parse(parser.get(), chunk.data(), chunk.size(), OnField, OnRow, &c) != chunk.size()) return false;
        if (c.rowEnded) c.rowOpen = false;
        else if (chunk.find_first_not_of("\r\n") != std::string_view::npos) c.rowOpen = true;
        const char last = chunk.back();
        if (last == '\n' || (last == '\r' && (end == bytes.size() || bytes[end] != '\n'))) ++line;
        at = end;
    }
    // libcsv tells of a quote left open only in its strict mode, which also
    // refuses the stray quotes that exports hold; its state shows it: in a
    // quoted field with no closing quote seen.
    constexpr int kFieldBegun = 2;
    if (parser.get()->quoted && parser.get()->pstate == kFieldBegun) {
        unclosedLine = c.rowLine;
        return csv_fini(parser.get(), nullptr, nullptr, nullptr) == 0;
    }
    return csv_fini(parser.get(), OnField, OnRow, &c) == 0;
}

char DetectCsvSeparator(std::string_view bytes) {
    // The start of the file says enough; a long file is not read three times.
    constexpr size_t kLook = 64 * 1024;
    if (bytes.size() > kLook) {
        const size_t cut = bytes.find_last_of('\n', kLook);
        bytes = bytes.substr(0, cut == std::string_view::npos ? kLook : cut + 1);
    }
    char best = ',';
    int bestScore = 0;
    size_t bestWidth = 0;
    for (char separator : {',', ';', '\t'}) {
        std::vector<CCsvRow> rows;
        int unclosed = 0;
        if (!ReadCsvRows(bytes, separator, rows, unclosed)) continue;
        std::map<size_t, int> counts;
        for (const CCsvRow& row : rows)
            if (row.Cells.size() > 1) ++counts[row.Cells.size()];
        // The most rows of one width; between equals, the wider: a decimal
        // comma splits a semicolon file's rows alike too, but into fewer cells.
        int score = 0;
        size_t width = 0;
        for (const auto& [cells, rowsWithThem] : counts)
            if (rowsWithThem >= score) score = rowsWithThem, width = cells;
        if (score > bestScore || (score == bestScore && score > 0 && width > bestWidth))
            best = separator, bestScore = score, bestWidth = width;
    }
    return best;
}

CCsvResult ReadCsv(std::string_view bytes, const CCsvOptions& options) {
    CCsvResult result;
    const char separator = options.Layout && options.Layout->Separator ? options.Layout->Separator : DetectCsvSeparator(bytes);
    std::vector<CCsvRow> rows;
    int unclosedLine = 0;
    if (!ReadCsvRows(bytes, separator, rows, unclosedLine)) return result;

    // The header and the columns.
    CCsvLayout layout;
    size_t first = 0;   // the first row after the header
    bool headerFound = false;
    if (options.Layout) {
        layout = *options.Layout;
        if (!layout.Header.empty()) {
            for (size_t i = 0; i < rows.size() && !headerFound; ++i)
                if (SameHeader(rows[i].Cells, layout.Header)) headerFound = true, first = i + 1;
        }
    } else {
        for (size_t i = 0; i < rows.size() && !headerFound; ++i) {
            CCsvLayout named = LayoutFromHeader(rows[i].Cells);
            if (named.IsComplete()) layout = named, headerFound = true, first = i + 1;
        }
    }
    layout.Separator = separator;
    result.Layout = layout;
    if (!layout.IsComplete()) {
        result.Layout.Header.clear();
        return result;
    }
    if (!headerFound) {
        // Columns given for a file whose header they do not name: the rows
        // above the first that holds a date or an amount are passed over,
        // and the last of them as wide as the mapping is the header.
        layout.Header.clear();
        while (first < rows.size() && (IsBlankRow(rows[first]) || LooksLikeNoData(rows[first], layout))) {
            if (static_cast<int>(rows[first].Cells.size()) >= layout.LastColumn()) layout.Header = rows[first].Cells;
            ++first;
        }
    }
    result.Layout = layout;

    std::vector<const CCsvRow*> data;
    for (size_t i = first; i < rows.size(); ++i)
        if (!IsBlankRow(rows[i])) data.push_back(&rows[i]);
    for (size_t i = 0; i < data.size() && i < 3; ++i) result.Samples.push_back(data[i]->Cells);
    const size_t width = layout.Header.empty() ? (data.empty() ? 0 : data.front()->Cells.size()) : layout.Header.size();

    // The date order and the sign rule, from the values, else from the caller.
    std::vector<const CCsvRow*> dated;
    for (const CCsvRow* row : data)
        if (!IsPending(Cell(*row, layout.Date))) dated.push_back(row);
    unsigned openOrders = 0;
    CDateOrder order = DecideDateOrder(dated, layout.Date, openOrders);
    if (order == CDateOrder::Undecided) {
        order = options.DateOrder != CDateOrder::Undecided ? options.DateOrder : layout.DateOrder;
        if (order == CDateOrder::Undecided) result.DateOrders = openOrders;
    }
    result.Layout.DateOrder = order;
    const CDecimalMark mark = DecideDecimalMark(dated, layout, separator);
    const CChargeSign charges = options.Charges != CChargeSign::Unknown ? options.Charges : layout.Charges;
    result.Layout.Charges = charges;
    if (!layout.HasDebitCredit() && charges == CChargeSign::Unknown) {
        for (const CCsvRow* row : dated) {
            CCsvAmount amount;
            if (ParseCsvAmount(Cell(*row, layout.Amount), mark, amount) && amount.Marker == CAmountMarker::None &&
                NextColumnMarker(*row, layout) == CAmountMarker::None)
                result.ChargesOpen = true;
        }
    }
    if (result.DateOrders || result.ChargesOpen) {
        result.Outcome = CCsvOutcome::Undecided;
        return result;
    }

    result.Outcome = CCsvOutcome::Read;
    for (const CCsvRow* row : data) {
        if (IsPending(Cell(*row, layout.Date))) {
            ++result.PendingCount;
            continue;
        }
        CCsvBadRow bad;
        bad.Line = row->Line;
        // Past the header's last column only empty cells, or the CR/DR marker.
        bool columnsFit = row->Cells.size() >= width && static_cast<int>(row->Cells.size()) >= layout.LastColumn();
        for (size_t i = width; i < row->Cells.size() && columnsFit; ++i) {
            const bool marker = static_cast<int>(i) == layout.Amount && NextColumnMarker(*row, layout) != CAmountMarker::None;
            if (!TrimCsvBlanks(row->Cells[i]).empty() && !marker) columnsFit = false;
        }
        if (!columnsFit) {
            bad.Fault = CCsvFault::ColumnCount;
            result.BadRows.push_back(bad);
            continue;
        }
        CQifTransaction record(options.Account);
        CCsvDate date;
        if (!SplitCsvDate(Cell(*row, layout.Date), date) || !FormatCsvDate(date, order, record.Date)) {
            bad.Fault = CCsvFault::BadDate;
            bad.Text = CString(Cell(*row, layout.Date));
            result.BadRows.push_back(bad);
            continue;
        }
        if (!RowAmount(*row, layout, mark, charges, record.Amount, bad.Text)) {
            bad.Fault = CCsvFault::BadAmount;
            result.BadRows.push_back(bad);
            continue;
        }
        record.Payee.assign(Cell(*row, layout.Payee));
        record.Memo.assign(Cell(*row, layout.Memo));
        record.Number.assign(Cell(*row, layout.Number));
        record.Category.assign(Cell(*row, layout.Category));
        result.Records.push_back(std::move(record));
    }
    if (unclosedLine) {
        CCsvBadRow bad;
        bad.Line = unclosedLine;
        bad.Fault = CCsvFault::UnclosedQuote;
        result.BadRows.push_back(bad);
    }
    return result;
}
