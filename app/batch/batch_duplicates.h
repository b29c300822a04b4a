#pragma once
// The batch converter's side of the duplicate guard: transactions converted
// before are listed on standard error and dealt with as --duplicates says.
#include "app/batch/batch_options.h"
#include "engine/duplicates.h"

class CProgressLine;

// Lists the duplicates and answers for the policy.
CDuplicateGuard::Decide BatchDuplicateDecision(DuplicatePolicy policy, CProgressLine& progress);
// Says once that the run goes on without the guard, and why.
CDuplicateGuard::Warn BatchLedgerWarning(CProgressLine& progress);

// --forget-converted: removes the card's entries from the ledger and says
// how many; returns the exit status.
int RunForgetConverted(const BatchOptions& options);
