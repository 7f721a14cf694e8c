/*
 * Builds a fixed set of expenses and incomes in memory and writes them to the data folder as
 * record files, along with the balance, a bin of deleted expenses and the preset lists.
 * write_sample_ledger drives it: each generator's vector goes to write_entries, which sorts it,
 * stores it and adds to a running balance passed by reference, so write_balance must come after
 * both. Appending and closing name no file, so each writer closes its own before the next one
 * opens.
 */
#include "sample_ledger.h"

#include <QDate>
#include <cstdint>
#include <vector>

#include "ledger/data_files.h"
#include "ledger/entry_kinds.h"
#include "ledger/layouts.h"
#include "store/record_store.h"
#include "values/date_time.h"
#include "values/text_file.h"

namespace morvane {
namespace {

// The text pointers are not owned: they point at string literals, which outlive the vectors and
// the local arrays they are picked from.
struct SampleEntry {
    DateTime moment;
    const char* way;
    int32_t amount;
    const char* memo;
};

// The same pictures on every run: a fixed sequence instead of the clock.
class Dice {
public:
    // Both ends are included, and low must not exceed high: at high = low - 1 the modulus would be
    // zero. between(5, 9) takes a remainder of 0 to 4 and adds it to 5.
    int32_t between(int32_t low, int32_t high) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift drops the low bits, which repeat with short periods in a generator of this
        // kind.
        return low + int32_t((state_ >> 33) % uint64_t(high - low + 1));
    }
    bool one_in(int32_t n) { return between(1, n) == 1; }

private:
    uint64_t state_ = 20261221;
};

DateTime at(const QDate& day, int hour, int minute, int second) {
    return make_date_time(day.year(), day.month(), day.day(), hour, minute, second);
}

const QDate first_day(2026, 1, 1);
const QDate last_day(2026, 12, 21);

// Adds each day's entries rule by rule, not by hour: Thursday 1 January gets breakfast, lunch,
// rent at 9:05, the bus card at 8:10, then groceries. All draws come from one sequence, so adding
// or removing one changes the values after it.
std::vector<SampleEntry> sample_expenses() {
    Dice dice;
    // Four items, to match between(0, 3) below; "无" stands twice and so takes about half of the
    // draws.
    const char* markets[] = {"楼下菜市场", "无", "生鲜店", "无"};
    const char* shops[] = {"永辉超市", "家乐福，日用品", "盒马", "无"};
    std::vector<SampleEntry> entries;
    for (QDate day = first_day; day <= last_day; day = day.addDays(1)) {
        const bool weekday = day.dayOfWeek() <= 5;
        if (weekday) {
            entries.push_back({at(day, 7, dice.between(20, 50), dice.between(0, 59)), "早餐", dice.between(5, 9),
                               dice.one_in(3) ? "豆浆油条" : "无"});
            entries.push_back({at(day, 12, dice.between(0, 40), dice.between(0, 59)), "午饭", dice.between(12, 25),
                               "无"});
        }
        if (day.day() == 1)
            entries.push_back({at(day, 9, 5, 12), "房租", 2300, "当月房租，已转账给房东"});
        if (day.day() == 1 || day.day() == 16)
            entries.push_back({at(day, 8, 10, 3), "交通", 100, "公交卡充值"});
        if (day.day() == 10) entries.push_back({at(day, 20, 15, 0), "话费", 58, "无"});
        if (day.day() == 15)
            entries.push_back({at(day, 19, 30, 21), "水电燃气", dice.between(150, 320), "无"});
        if (day.dayOfWeek() == 2 || day.dayOfWeek() == 4 || day.dayOfWeek() == 7)
            entries.push_back({at(day, 18, dice.between(0, 45), dice.between(0, 59)), "买菜", dice.between(28, 85),
                               markets[dice.between(0, 3)]});
        if (day.dayOfWeek() == 6)
            entries.push_back({at(day, 16, dice.between(0, 59), dice.between(0, 59)), "超市",
                               dice.between(90, 420), shops[dice.between(0, 3)]});
        // The weekday is tested first, so only Sundays spend a draw here.
        if (day.dayOfWeek() == 7 && dice.one_in(3))
            entries.push_back({at(day, 12, 20, 9), "外出就餐", dice.between(120, 360), "周末和家人吃饭"});
        if (day.dayOfWeek() == 6 && dice.one_in(5))
            entries.push_back({at(day, 15, 2, 44), "衣物", dice.between(150, 600), "无"});
    }
    const SampleEntry extras[] = {
        {make_date_time(2026, 2, 16, 10, 0, 0), "人情", 2000, "春节给长辈的红包"},
        {make_date_time(2026, 3, 2, 9, 30, 0), "学费", 3800, "孩子春季学期学费"},
        {make_date_time(2026, 5, 12, 14, 20, 5), "医疗", 268, "感冒看病拿药"},
        {make_date_time(2026, 9, 1, 9, 30, 0), "学费", 3800, "孩子秋季学期学费"},
        {make_date_time(2026, 10, 3, 8, 0, 0), "旅游", 4200, "国庆回老家，车票和住宿"},
        {make_date_time(2026, 12, 18, 18, 2, 10), "超市", -45, "退货"},
    };
    entries.insert(entries.end(), std::begin(extras), std::end(extras));
    return entries;
}

std::vector<SampleEntry> sample_incomes() {
    std::vector<SampleEntry> entries;
    for (int month = 1; month <= 12; ++month) {
        entries.push_back({make_date_time(2026, month, 10, 9, 0, 0), "工资", 9800, "无"});
        entries.push_back({make_date_time(2026, month, 20, 9, 0, 0), "工资", 6500, "爱人的工资"});
        // Grows by 7 a month: 107 in January, 184 in December.
        entries.push_back({make_date_time(2026, month, 28, 21, 0, 0), "理财收益", 100 + month * 7, "余额宝"});
    }
    const SampleEntry extras[] = {
        {make_date_time(2026, 1, 25, 10, 0, 0), "年终奖", 20000, "无"},
        {make_date_time(2026, 2, 17, 11, 30, 0), "红包", 1200, "春节长辈给孩子的红包"},
        {make_date_time(2026, 4, 8, 20, 10, 0), "兼职", 800, "周末家教"},
        {make_date_time(2026, 6, 30, 16, 45, 0), "报销", 356, "出差车费"},
        {make_date_time(2026, 11, 11, 20, 10, 0), "兼职", 800, "周末家教"},
    };
    entries.insert(entries.end(), std::begin(extras), std::end(extras));
    return entries;
}

// The file keeps the order of recording: entries by their moments.
bool write_entries(const EntryKind& kind, std::vector<SampleEntry> entries, int64_t& balance) {
    // The generators put their extras at the end, so the order by time has to be made here, on
    // this function's own copy. Entries with equal moments keep the order they were added in.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SampleEntry& a, const SampleEntry& b) { return a.moment < b.moment; });
    const auto layout = kind.balance_sign > 0 ? income_layout() : expense_layout();
    const std::string path = data_file_path(kind.record_file);
    if (!create_record_file(path, layout) || !open_record_file(path)) return false;
    bool ok = true;
    for (const SampleEntry& entry : entries) {
        // After a failed append no further one is tried, but the loop still runs out and the file
        // is closed.
        ok = ok && append_record({{kind.time_field, TypedValue::of_date_time(entry.moment)},
                                  {kind.way_field, TypedValue::of_text(entry.way)},
                                  {kind.amount_field, TypedValue::of_integer(entry.amount)},
                                  {kind.memo_field, TypedValue::of_text(entry.memo)}});
        // Widened before multiplying, so the product is 64-bit. With a sign of -1, the returned
        // goods at -45 put 45 back into the balance.
        balance += int64_t(kind.balance_sign) * entry.amount;
    }
    close_record_file();
    return ok;
}

// Three expenses deleted in the last days, oldest deletion first, as the bin
// keeps them.
bool write_expense_bin() {
    struct Deleted {
        SampleEntry entry;
        DateTime deleted_at;
    };
    // Kept in order of deleted_at by hand, since nothing sorts them here. They leave the balance
    // alone: the function is given none.
    const Deleted deleted[] = {
        {{make_date_time(2026, 12, 18, 7, 45, 0), "早餐", 6, "豆浆油条"}, make_date_time(2026, 12, 18, 20, 1, 7)},
        {{make_date_time(2026, 12, 19, 12, 5, 0), "午饭", 15, "记重了"}, make_date_time(2026, 12, 20, 9, 12, 30)},
        {{make_date_time(2026, 12, 21, 18, 2, 10), "超市", 128, "无"}, make_date_time(2026, 12, 21, 18, 40, 2)},
    };
    const EntryKind& kind = expense_kind();
    const std::string path = data_file_path(kind.bin_file);
    if (!create_record_file(path, bin_layout(kind)) || !open_record_file(path)) return false;
    bool ok = true;
    for (const Deleted& d : deleted) {
        ok = ok && append_record({{kind.time_field, TypedValue::of_date_time(d.entry.moment)},
                                  {kind.way_field, TypedValue::of_text(d.entry.way)},
                                  {kind.amount_field, TypedValue::of_integer(d.entry.amount)},
                                  {kind.memo_field, TypedValue::of_text(d.entry.memo)},
                                  {deleted_field, TypedValue::of_date_time(d.deleted_at)}});
    }
    close_record_file();
    return ok;
}

bool write_balance(int64_t balance) {
    const std::string path = data_file_path(balance_file);
    if (!create_record_file(path, balance_layout()) || !open_record_file(path)) return false;
    const bool ok = append_record({{"余额", TypedValue::of_integer(int32_t(balance))}});
    close_record_file();
    return ok;
}

// The preset lists as a household fills them after a while: "自定义" first.
bool write_presets() {
    // Paired with preset_files by position, so the order must follow that array, and a fifth file
    // there would need a fifth list here. Each item, the last too, ends in \r\n.
    const char* lists[] = {
        "自定义\r\n工资\r\n理财收益\r\n兼职\r\n报销\r\n红包\r\n",
        "自定义\r\n100\r\n800\r\n6500\r\n9800\r\n",
        "自定义\r\n早餐\r\n午饭\r\n买菜\r\n超市\r\n交通\r\n房租\r\n水电燃气\r\n话费\r\n外出就餐\r\n",
        "自定义\r\n6\r\n15\r\n50\r\n100\r\n2300\r\n",
    };
    bool ok = true;
    for (size_t i = 0; i < preset_files.size(); ++i)
        ok = ok && write_whole_file(data_file_path(preset_files[i]), {std::string_view(lists[i])});
    return ok;
}

}  // namespace

// Creates the files without opening them, so no record is appended. If the expense file fails, the
// income file is not attempted.
bool empty_entry_files() {
    return create_record_file(data_file_path(expense_file), expense_layout()) &&
           create_record_file(data_file_path(income_file), income_layout());
}

bool write_sample_ledger() {
    build_layouts();
    // Bulk writes for a throw-away folder: no sync after every record.
    set_sync_writes(false);
    int64_t balance = 0;
    // The result is kept in ok instead of returned at once, so that syncing is switched on again
    // after a failure too.
    const bool ok = write_entries(expense_kind(), sample_expenses(), balance) &&
                    write_entries(income_kind(), sample_incomes(), balance) && write_balance(balance) &&
                    write_expense_bin() && write_presets();
    set_sync_writes(true);
    return ok;
}

}  // namespace morvane
