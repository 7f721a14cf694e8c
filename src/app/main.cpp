// Morvane2.0: the household ledger.
#include "ledger/program_entry.h"

int main(int argc, char** argv) { return morvane::run_morvane(argc, argv); }
