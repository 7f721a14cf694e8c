#include "ledger/layouts.h"

#include <vector>

namespace morvane {
namespace {

struct Layouts {
    std::vector<FieldInf> expense;
    std::vector<FieldInf> income;
    std::vector<FieldInf> balance;
};

Layouts& layouts() {
    static Layouts instance;
    return instance;
}

// Every descriptor starts as {empty, 0, 20}; only names, types and the text
// capacities are set, so the other fields keep the 20.
std::vector<FieldInf> entry_layout(const char* time, const char* way, const char* amount, const char* memo) {
    std::vector<FieldInf> fields(4);
    fields[0].name = time;
    fields[0].type = field_type::DateTime;
    fields[1].name = way;
    fields[1].type = field_type::Text;
    fields[1].max_text_length = 50;
    fields[2].name = amount;
    fields[2].type = field_type::Integer;
    fields[3].name = memo;
    fields[3].type = field_type::Text;
    fields[3].max_text_length = 100;
    return fields;
}

}  // namespace

void build_layouts() {
    Layouts& all = layouts();
    all.expense = entry_layout("支出时间", "支出方式", "支出金额", "支出备注");
    all.income = entry_layout("支入时间", "支入方式", "支入金额", "支入备注");
    all.balance.assign(1, FieldInf{});
    all.balance[0].name = "余额";
    all.balance[0].type = field_type::Integer;
}

void release_layouts() {
    Layouts& all = layouts();
    all.expense.clear();
    all.income.clear();
    all.balance.clear();
}

std::span<const FieldInf> expense_layout() { return layouts().expense; }
std::span<const FieldInf> income_layout() { return layouts().income; }
std::span<const FieldInf> balance_layout() { return layouts().balance; }

}  // namespace morvane
