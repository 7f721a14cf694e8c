// Every stored entry of a kind, read from its record file for the reports.
#pragma once

#include "ledger/entry_kinds.h"
#include "reports/entry_reading.h"

namespace morvane {

// Waits for another copy's change as the ledger's changes do.
EntryReading stored_entries(const EntryKind& kind);

// "无法读取支出记录 zcgl.edb：" and why, for a reading that failed.
Text entry_reading_failure_text(const EntryKind& kind, const EntryReading& reading);

}  // namespace morvane
