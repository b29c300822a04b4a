#pragma once
// The pieces of a run that the main pass shares between its threads: one
// QIF line into the record being filled, and one record into its IIF lines.
#include <string_view>
#include <vector>

#include "platform/cstring.h"

class CQifTransaction;
struct CIifRecordValues;

enum class QifLine { Value, Header, RecordEnd, Invalid, Blank };

// One line of the input, without its line end, into `record`. A header line
// sets `skipSection`; one that begins with "Type" also gives its value in
// `sectionType` (else it is left empty). An unknown line is Invalid only
// outside a skipped section.
QifLine ReadQifLine(std::string_view line, CQifTransaction& record, bool& skipSection, std::string_view& sectionType);

// Keeps the distinct section types in the order first seen, a few at most.
void NoteSectionTypeIn(std::vector<CString>& types, std::string_view value);

// The TRNS, SPL and ENDTRNS lines of a written record, with "\n" line ends,
// into `out`; `values` gets the record's IIF values and their problems.
// Both keep their room for the next record.
void FormatRecordLines(const CQifTransaction& record, const CString& vendor, const CString& account,
                       CIifRecordValues& values, CString& out);
