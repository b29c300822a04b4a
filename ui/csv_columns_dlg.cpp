/*
 * Puts what a CSV question leaves open to the user and hands back a finished layout. The
 * constructor shapes the template and the list of date orders by the question, OnInitDialog fills
 * the controls from the question's layout, and a change of a choice runs UpdatePreview. Chosen
 * turns the controls back into a layout; the preview and OnOK both start from it, so what is
 * previewed is what OK accepts. For the preview, the question's rows are written out again as CSV
 * text and read by ReadCsv, the parser itself, and its records are matched back to the rows by a
 * number put in front of each.
 */
#include "ui/csv_columns_dlg.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>

#include "dialogs/list_ctrl.h"
#include "dialogs/msgbox.h"
#include "engine/csv_reader.h"
#include "ui/resources.h"

namespace {

using D = CCsvColumnsDlg;

// Ties a list box to the layout member it sets, so that building, filling, reading back and
// shifting the columns all run over one table. Columns count from 1 in the layout, and 0 stands
// for no column.
struct Field {
    int id;
    const char* label;
    int CCsvLayout::*column;
    bool optional;   // its list starts with "(none)"
};

// The order here is the order of the rows in the dialog. Only the date has no "(none)", so its
// item 0 is column 1, while in the other lists item 0 is "(none)" and the item index equals the
// column number.
constexpr Field kFields[] = {
    {D::IDC_CSV_DATE, "&Date:", &CCsvLayout::Date, false},
    {D::IDC_CSV_PAYEE, "&Payee:", &CCsvLayout::Payee, true},
    {D::IDC_CSV_AMOUNT, "&Amount:", &CCsvLayout::Amount, true},
    {D::IDC_CSV_DEBIT, "De&bit:", &CCsvLayout::Debit, true},
    {D::IDC_CSV_CREDIT, "&Credit:", &CCsvLayout::Credit, true},
    {D::IDC_CSV_MEMO, "&Memo:", &CCsvLayout::Memo, true},
    {D::IDC_CSV_NUMBER, "&Number:", &CCsvLayout::Number, true},
    {D::IDC_CSV_CATEGORY, "Ca&tegory:", &CCsvLayout::Category, true},
};

constexpr const char* kNone = "(none)";

struct OrderName {
    CDateOrder order;
    const char* text;
};
// The enum values double as bits of the question's dateOrders, and the order of this table is the
// order of the items in the list.
constexpr OrderName kOrders[] = {
    {CDateOrder::MDY, "month/day/year"}, {CDateOrder::DMY, "day/month/year"}, {CDateOrder::YMD, "year/month/day"}};

constexpr const char* kConvertedCaption = "The first rows as they will be converted, with a charge as a negative amount:";
constexpr const char* kAsWrittenCaption = "The first rows as the file shows them, until the choice on the left can read them:";
constexpr const char* kAskedNextCaption = "The first rows as the file shows them; what they leave open is asked after OK:";

// Dialog units of the template.
constexpr int kRowsTop = 30, kRowStep = 16, kListLeft = 172;

// Takes a column counted from 1. Column 0 and a column beyond the end of a short row both give an
// empty view, so callers need no check of their own. The view points into the row and must not
// outlive it.
std::string_view CellOf(const std::vector<CString>& row, int column) {
    if (column <= 0 || static_cast<size_t>(column) > row.size()) return {};
    return row[static_cast<size_t>(column) - 1];
}

// A row without cells counts as blank too, because all_of holds for an empty range.
bool IsBlank(const std::vector<CString>& row) {
    return std::all_of(row.begin(), row.end(), [](const CString& cell) { return TrimCsvBlanks(cell).empty(); });
}

// A row as a line of CSV text, every cell quoted.
std::string CsvLine(const std::vector<CString>& cells, char separator) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += separator;
        line += '"';
        for (char c : cells[i]) {
            // A quote inside a quoted cell is doubled, so the cell 5" pipe becomes "5"" pipe" and
            // reads back unchanged. Separators and line breaks in a cell need nothing more than
            // the quotes around it.
            if (c == '"') line += '"';
            line += c;
        }
        line += '"';
    }
    return line + "\n";
}

// The lines a text takes, as the reader counts them: LF, CR LF and a lone CR end one.
int LinesOf(std::string_view text) {
    // A CR before an LF is passed over and the LF counted, so "a\r\nb\r" gives 2: one for the pair
    // and one for the CR at the end.
    int lines = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
    return lines;
}

bool HoldsDate(const std::vector<CString>& row) {
    CCsvDate date;
    return std::any_of(row.begin(), row.end(), [&date](const CString& cell) { return SplitCsvDate(cell, date); });
}

// Text that does not start with a digit leaves the value at 0, which cannot be told from a real 0.
size_t NumberOf(std::string_view text) {
    size_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

// The width is that of the widest row or header, so a column that appears in only one row can
// still be chosen.
std::vector<CString> CsvColumnNames(const CCsvQuestion& question) {
    size_t columns = question.header.size();
    for (const auto& row : question.rows) columns = std::max(columns, row.size());
    // Without a header the question holds the file's first rows: the last
    // row above the data as wide as the widest names the columns as well.
    const std::vector<CString>* header = question.header.empty() ? nullptr : &question.header;
    // A later match replaces an earlier one, and the walk ends at the first row with a date. With
    // rows of 1, 3 and 3 cells of which only the third holds a date, row 0 is too narrow and row 1
    // gives the names. The last row is never taken as names, since no data would follow it.
    for (size_t i = 0; question.header.empty() && i + 1 < question.rows.size() && !HoldsDate(question.rows[i]); ++i)
        if (question.rows[i].size() == columns) header = &question.rows[i];
    std::vector<CString> names;
    for (size_t i = 0; i < columns; ++i) {
        const std::string_view name = header && i < header->size() ? TrimCsvBlanks((*header)[i]) : std::string_view();
        names.push_back(name.empty() ? "Column " + std::to_string(i + 1) : CString(name));
    }
    return names;
}

// Lays the rows out from the top with a running y, so a row that is left out takes no space and
// the buttons, the preview and the dialog's height follow.
DialogTemplate CsvColumnsTemplate(bool dateOrderOpen, bool chargesOpen) {
    using K = ControlKind;
    DialogTemplate t;
    t.resourceId = IDD_CSV_COLUMNS;
    t.caption = "Columns of the CSV File";
    t.cx = 400;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    constexpr unsigned kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    auto add = [&t](int id, ControlKind kind, const char* text, int x, int y, int cx, int cy, unsigned style) {
        t.controls.push_back(ControlTemplate{id, kind, text, x, y, cx, cy, style, 0});
    };
    add(D::IDC_CSV_TEXT, K::Static,
        "Choose which column of the input file holds each value. A date and an amount are needed; a file that "
        "shows debits and credits in two columns needs both of them instead of the amount.",
        7, 7, 386, 18, 0);
    int y = kRowsTop;
    // Each label before its list, so that its mnemonic leads there.
    for (const Field& field : kFields) {
        add(-1, K::Static, field.label, 7, y + 2, 50, 8, 0);
        add(field.id, K::ComboBox, "", 60, y, 104, 100, kList);
        y += kRowStep;
    }
    if (dateOrderOpen) {
        add(-1, K::Static, "Date &order:", 7, y + 2, 50, 8, 0);
        add(D::IDC_CSV_DATE_ORDER, K::ComboBox, "", 60, y, 104, 60, kList);
        y += kRowStep;
    }
    if (chargesOpen) {
        add(D::IDC_CSV_CHARGES_TEXT, K::Static, "Charges are shown as:", 7, y + 2, 78, 8, 0);
        add(D::IDC_CSV_POSITIVE, K::RadioButton, "positive", 86, y + 1, 38, 10, BS_AUTORADIOBUTTON | WS_TABSTOP);
        add(D::IDC_CSV_NEGATIVE, K::RadioButton, "negative", 126, y + 1, 40, 10, BS_AUTORADIOBUTTON | WS_TABSTOP);
        y += kRowStep;
    }
    // With neither optional row, the eight lists end at y = 30 + 8 * 16 = 158. The buttons then
    // stand at 162, the preview is 162 - 6 - 48 = 108 high and the dialog 183. Each optional row
    // adds 16 to all three.
    const int buttons = y + 4;
    add(D::IDC_CSV_PREVIEW_TEXT, K::Static, kAsWrittenCaption, kListLeft, kRowsTop, 221, 16, 0);
    add(D::IDC_CSV_PREVIEW, K::ListView, "", kListLeft, kRowsTop + 18, 221, buttons - 6 - (kRowsTop + 18),
        WS_BORDER | WS_TABSTOP);
    add(IDOK, K::PushButton, "OK", 233, buttons, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
    add(IDCANCEL, K::PushButton, "Cancel", 288, buttons, 50, 14, WS_TABSTOP);
    add(ID_HELP, K::PushButton, "&Help", 343, buttons, 50, 14, WS_TABSTOP);
    t.cy = buttons + 14 + 7;
    return t;
}

// The template is made from the parameter, not from Question, because the base class is
// constructed before the members.
CCsvColumnsDlg::CCsvColumnsDlg(const CCsvQuestion& question, CDialog* parent)
    : CDialog(CsvColumnsTemplate(question.dateOrders != 0, question.chargesOpen), parent), Question(question) {
    // dateOrders is a set of bits, one for each order that fits the dates. Orders keeps the
    // table's sequence, and an index in it is also the index of the item in the list.
    for (const OrderName& name : kOrders)
        if (question.dateOrders & static_cast<unsigned>(name.order)) Orders.push_back(name.order);
    for (const Field& field : kFields) OnNotify(field.id, NotifyCode::SelChange, [this] { UpdatePreview(); });
    OnNotify(IDC_CSV_DATE_ORDER, NotifyCode::SelChange, [this] { UpdatePreview(); });
    for (int radio : {IDC_CSV_POSITIVE, IDC_CSV_NEGATIVE})
        OnNotify(radio, NotifyCode::Clicked, [this] { UpdatePreview(); });
}

// The controls are filled before the closing UpdatePreview, which reads the choice back from them
// and needs the preview's columns in place.
bool CCsvColumnsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const std::vector<CString> names = CsvColumnNames(Question);
    const size_t columns = names.size();
    for (const Field& field : kFields) {
        auto& combo = Item<CComboBox>(field.id);
        CStringArray items;
        if (field.optional) items.Add(kNone);
        for (const CString& name : names) items.Add(name);
        combo.SetItems(items);
        // The reverse of the step in Chosen. For the date, column 3 is item 2, and column 0 gives
        // -1, no selection. For an optional list, column 0 is item 0, "(none)". A column beyond
        // the names selects nothing.
        const int column = Question.layout.*(field.column);
        const int offset = field.optional ? 0 : -1;
        if (column >= 0 && static_cast<size_t>(column) <= columns) combo.SetCurSel(column + offset);
    }
    if (!Orders.empty()) {
        auto& combo = Item<CComboBox>(IDC_CSV_DATE_ORDER);
        CStringArray items;
        for (CDateOrder order : Orders)
            for (const OrderName& name : kOrders)
                if (name.order == order) items.Add(name.text);
        combo.SetItems(items);
        // An undecided order is not among the items, so nothing is selected and OnOK holds the
        // user here until one is picked.
        const auto known = std::find(Orders.begin(), Orders.end(), Question.layout.DateOrder);
        if (known != Orders.end()) combo.SetCurSel(static_cast<int>(known - Orders.begin()));
    }
    if (Question.chargesOpen) {
        // While the sign is unknown both buttons stay clear, so neither answer is suggested.
        Item<CButton>(IDC_CSV_POSITIVE).SetCheck(Question.layout.Charges == CChargeSign::Positive);
        Item<CButton>(IDC_CSV_NEGATIVE).SetCheck(Question.layout.Charges == CChargeSign::Negative);
    }
    auto& list = Item<CListCtrl>(IDC_CSV_PREVIEW);
    list.InsertColumn({"Date", 44, false});
    list.InsertColumn({"Payee", 86, false});
    list.InsertColumn({"Amount", 42, true});
    list.InsertColumn({"In the File", 44, true});
    UpdatePreview();
    return true;
}

// Starts from the question's layout, so the separator, and a date order or sign rule that was not
// asked, pass through as they were.
CCsvLayout CCsvColumnsDlg::Chosen() const {
    CCsvLayout layout = Question.layout;
    for (const Field& field : kFields) {
        const int selected = Item<CComboBox>(field.id).GetCurSel();
        // Item 2 of the date list is column 3, but item 2 of the payee list is column 2, because
        // "(none)" takes item 0. No selection becomes column 0.
        layout.*(field.column) = selected < 0 ? 0 : selected + (field.optional ? 0 : 1);
    }
    if (!Orders.empty()) {
        const int selected = Item<CComboBox>(IDC_CSV_DATE_ORDER).GetCurSel();
        layout.DateOrder = selected < 0 ? CDateOrder::Undecided : Orders[static_cast<size_t>(selected)];
    }
    if (Question.chargesOpen) {
        layout.Charges = Item<CButton>(IDC_CSV_POSITIVE).GetCheck()   ? CChargeSign::Positive
                         : Item<CButton>(IDC_CSV_NEGATIVE).GetCheck() ? CChargeSign::Negative
                                                                      : CChargeSign::Unknown;
    }
    return layout;
}

// Runs on each change and rebuilds the whole list: converted rows where the reader yields a
// record, the file's own cells elsewhere.
void CCsvColumnsDlg::UpdatePreview() {
    const CCsvLayout chosen = Chosen();
    const auto& rows = Question.rows;
    // The value for the "In the File" column. With two columns the debit is shown if it is not
    // blank, otherwise the credit, so a row with only a credit of 20.00 shows 20.00.
    auto inFile = [&chosen](const std::vector<CString>& row) {
        if (!chosen.HasDebitCredit()) return CString(CellOf(row, chosen.Amount));
        const std::string_view debit = TrimCsvBlanks(CellOf(row, chosen.Debit));
        return CString(debit.empty() ? TrimCsvBlanks(CellOf(row, chosen.Credit)) : debit);
    };
    auto asWritten = [&](const std::vector<CString>& row) {
        return CListCtrl::Row{CString(CellOf(row, chosen.Date)), CString(CellOf(row, chosen.Payee)), "?", inFile(row)};
    };
    std::vector<CListCtrl::Row> shown;
    bool converted = false;
    // The choice is whole, and still the rows leave something open: the
    // next question asks it.
    bool askedNext = false;
    if (chosen.IsComplete()) {
        // The rows are read as the file will be: again as CSV text, each
        // behind a first cell with its place, which the number field carries
        // through to its record.
        CCsvLayout layout = chosen;
        // The added first cell moves each column one to the right: date column 1 becomes 2, while
        // 0 stays "no column". Only this copy is shifted; chosen still fits the original rows and
        // is used for their cells below.
        for (const Field& field : kFields)
            if (layout.*(field.column) > 0) ++(layout.*(field.column));
        layout.Number = 1;
        layout.Separator = Question.layout.Separator ? Question.layout.Separator : ',';
        std::string text;
        // The header gets a cell in front as well, or its names would stand one column to the left
        // of their values.
        if (!Question.header.empty()) {
            layout.Header = {"#"};
            layout.Header.insert(layout.Header.end(), Question.header.begin(), Question.header.end());
            text = CsvLine(layout.Header, layout.Separator);
        }
        std::vector<int> lineOf(rows.size(), 0);   // 0: a blank row, which the reader passes over
        int line = 1 + LinesOf(text);
        for (size_t k = 0; k < rows.size(); ++k) {
            // A blank row is left out of the text but keeps its index k, so the numbers in the
            // records still point at the right place in rows.
            if (IsBlank(rows[k])) continue;
            std::vector<CString> cells{CString(std::to_string(k))};
            cells.insert(cells.end(), rows[k].begin(), rows[k].end());
            const std::string csv = CsvLine(cells, layout.Separator);
            lineOf[k] = line;
            line += LinesOf(csv);
            text += csv;
        }
        // The options hold only a pointer to layout, which therefore has to stay alive and
        // unchanged until ReadCsv returns.
        CCsvOptions options;
        options.Layout = &layout;
        options.DateOrder = chosen.DateOrder;
        options.Charges = chosen.Charges;
        // The first cell of the first sample is the row's number. If the reader finds no samples,
        // first becomes rows.size(), the loop below shows nothing and the fallback lists the rows
        // as written.
        const CCsvResult result = ReadCsv(text, options);
        // Rows before the first data row are lines of text above the data.
        const size_t first = result.Samples.empty() || result.Samples[0].empty() ? rows.size()
                                                                                  : NumberOf(result.Samples[0][0]);
        // Looks up a record by its row's index, as not every row need yield one. The pointers lead
        // into result.Records, so the map is good only while result exists.
        std::map<size_t, const CQifTransaction*> records;
        for (const CQifTransaction& record : result.Records) records[NumberOf(record.Number)] = &record;
        converted = result.Outcome == CCsvOutcome::Read;
        // True when the dialog's own open questions are answered and the reader still did not
        // finish: what remains is not for this dialog to ask.
        askedNext = !converted && (Orders.empty() || chosen.DateOrder != CDateOrder::Undecided) &&
                    (!Question.chargesOpen || chosen.Charges != CChargeSign::Unknown);
        for (size_t k = first; k < rows.size(); ++k) {
            if (lineOf[k] == 0) continue;
            // If row 3 gave a record, its Number is "3", and the converted values stand beside the
            // amount from rows[3]. In a finished conversion, a row without a record whose date
            // cell says "pending" is shown as Pending with no amount. The rest appear as written,
            // with "?" for the amount.
            if (auto found = records.find(k); found != records.end()) {
                const CQifTransaction& record = *found->second;
                shown.push_back({record.Date, record.Payee, record.Amount, inFile(rows[k])});
            } else if (converted && EqualsNoCaseAZ(TrimCsvBlanks(CellOf(rows[k], chosen.Date)), "pending")) {
                shown.push_back({"Pending", CString(CellOf(rows[k], chosen.Payee)), "", inFile(rows[k])});
            } else {
                shown.push_back(asWritten(rows[k]));
            }
        }
    }
    // Reached with an incomplete choice or when the reader found no data. All rows that are not
    // blank are listed, including lines above the data, and both flags are cleared so that the
    // caption matches.
    if (shown.empty()) {
        converted = askedNext = false;
        for (const auto& row : rows)
            if (!IsBlank(row)) shown.push_back(asWritten(row));
    }
    GetDlgItem(IDC_CSV_PREVIEW_TEXT)
        ->SetWindowText(converted ? kConvertedCaption : askedNext ? kAskedNextCaption : kAsWrittenCaption);
    Item<CListCtrl>(IDC_CSV_PREVIEW).SetRows(std::move(shown));
}

// The first check that fails picks the message, and the dialog stays open with Layout untouched.
// An amount in column 3 together with a debit in column 4 is refused, as the two would compete.
// The preview's outcome is not consulted: a choice that passes these checks is accepted even if
// the rows leave a further question open.
void CCsvColumnsDlg::OnOK() {
    const CCsvLayout chosen = Chosen();
    unsigned refusal = 0;
    if (!chosen.IsComplete())
        refusal = IDS_CSV_NO_COLUMNS;
    else if (chosen.Amount > 0 && (chosen.Debit > 0 || chosen.Credit > 0))
        refusal = IDS_CSV_AMOUNT_TWICE;
    else if (!Orders.empty() && chosen.DateOrder == CDateOrder::Undecided)
        refusal = IDS_CSV_NO_DATE_ORDER;
    else if (Question.chargesOpen && chosen.Charges == CChargeSign::Unknown)
        refusal = IDS_CSV_NO_CHARGE_SIGN;
    if (refusal != 0) {
        AfxMessageBox(refusal, STYLE_ERROR, HELP_TOPIC_MESSAGES);
        return;
    }
    Layout = chosen;
    EndDialog(IDOK);
}
