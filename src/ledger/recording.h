// Recording an entry from the entry page's forms.
#pragma once

#include "ledger/entry_kinds.h"

namespace morvane {

// Stores the form's entry in its record file, tells the user, rebuilds the
// list of its kind, logs it, brings the balance up to date and clears the
// form. An amount, or a resulting balance, outside the signed 32-bit range is
// refused and nothing is stored; a store failure is shown with the store's
// message instead of the success message.
void record_entry(const EntryKind& kind);

void record_income();
void record_expense();

}  // namespace morvane
