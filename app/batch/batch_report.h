#pragma once
// veltrane-convert --report: how the input would resolve, on standard output,
// without writing, asking or learning anything.
#include <string>

#include "app/batch/batch_options.h"
#include "engine/resolution_report.h"

// The report as a table, and as JSON (one object, UTF-8).
std::string ReportTable(const CResolutionReport& report, UnresolvedPolicy policy, const CString& ledgerPath);
std::string ReportJson(const CResolutionReport& report, UnresolvedPolicy policy, const CString& ledgerPath);

// Returns the exit status.
int RunReport(const BatchOptions& options, UnresolvedPolicy policy);
