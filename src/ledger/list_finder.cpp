/*
 * Gives each entry list a hidden find bar, a totals line and sorting by its headers. One
 * ListFinder per list puts an EntryFilterModel between the list's rows and its view while the bar
 * is open or a sort is set, and takes it out otherwise. Changes of text or period go through
 * apply_filters to that model, whose own change signals schedule a refresh of the totals. The free
 * functions at the end reach a finder through finder_of, and do nothing or give an empty result
 * where there is none.
 */
#include "ledger/list_finder.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "ledger/custom_period_dialog.h"
#include "ledger/entry_export_actions.h"
#include "ledger/entry_filter_model.h"
#include "ledger/list_totals.h"
#include "ledger/recycle_bin_actions.h"
#include "ledger/statistics_window.h"
#include "ui/form_window.h"
#include "ui/list_view.h"
#include "ui/qt_text.h"
#include "ui/window_fonts.h"
#include "ui/window_layout.h"
#include "ui/windows.h"
#include "values/date_time.h"
#include "values/text_form.h"

namespace morvane {
namespace {

// The bar lies over the list's last rows, inside its frame, and leaves the
// list's vertical scroll bar free on its right; while it is open the list
// keeps its rows above it. The totals line takes the strip between the
// list's lower edge (page y 278) and the bottom strip of the window, which
// covers the page from y 290 once it is shown, right of the list's
// "最近删除…" button (page x 6..98).
constexpr Place bar_place{7, 250, 488, 27};
// Ends at y 279 + 11 = 290, exactly where the bottom strip begins.
constexpr Place totals_place{104, 279, 404, 11};

enum class BarItem { label, search, period, statistics, export_menu, recycle_bin, close };

// One row of the bar's table. The place is relative to the bar, not to the page.
struct BarWidget {
    BarItem item;
    const char* text;  // caption, or the accessible name of a box
    Place place;
    const char* tooltip = nullptr;
    const char* object_name = nullptr;      // how tests and pictures find it
    const char* accessible_name = nullptr;  // for a caption that does not say it
};

// The close button ends at x 464 + 20 = 484, inside the bar's width of 488; a wider or additional
// item means moving its neighbours.
constexpr BarWidget bar_widgets[] = {
    {BarItem::label, "查找：", {4, 5, 36, 16}},
    {BarItem::search, "查找", {40, 3, 100, 20}, "方式、备注、金额或时间中含有的文字", "search"},
    {BarItem::label, "期间：", {146, 5, 36, 16}},
    {BarItem::period, "期间", {182, 3, 74, 20}, nullptr, "period"},
    {BarItem::statistics, "统计…", {262, 2, 52, 22}, "各月收支与构成（Ctrl+T）"},
    {BarItem::export_menu, "导出…", {318, 2, 52, 22}, "导出为 CSV 文件", "export"},
    {BarItem::recycle_bin, "最近删除…", {374, 2, 86, 22}, "最近删除的记录，可恢复（Ctrl+R）", "recycle_bin"},
    {BarItem::close, "×", {464, 3, 20, 20}, "关闭查找，显示全部（Esc）", nullptr, "关闭查找"},
};

// The index of a name is cast to Period, so the order here must stay that of the enum, and
// custom_period must stay the index of the last name.
constexpr const char* period_names[] = {"全部", "本月", "上月", "今年", "去年", "自定义…"};
constexpr int custom_period = 5;

QRect rect_of(const Place& p) { return QRect(p.x, p.y, p.width, p.height); }


// The finder is a child of its list and is destroyed with it, while the bar and the totals line
// are children of the page the list lies on.
class ListFinder : public QObject {
public:
    ListFinder(const EntryKind& kind, ListView* list);

    void open();
    void close();
    void sort_by_header(int column);
    std::vector<LedgerEntry> shown_entries() const;
    QWidget* bar() const { return bar_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_bar();
    void keep_rows_above_bar();
    QWidget* make_bar_item(const BarWidget& row);
    QWidget* make_search_box(const BarWidget& row);
    QWidget* make_period_box(const BarWidget& row);
    template <class Click>
    QWidget* make_button(const BarWidget& row, Click on_click);
    QWidget* make_export_button(const BarWidget& row);
    // The filter model sits on the list only while a filter or a sort needs it.
    void use_filter(bool needed);
    void choose_period(int index);
    bool ask_custom_days();
    void apply_filters();
    void schedule_totals();
    void update_totals();

    const EntryKind& kind_;
    ListView* list_;
    QWidget* bar_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* period_ = nullptr;
    QLabel* totals_ = nullptr;
    // Null while the list shows its rows directly; use_filter alone sets and clears it.
    EntryFilterModel* filter_ = nullptr;
    // -1 until a header is clicked. From then on a column is set for good, which keeps the filter
    // model on the list even when the bar is closed.
    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
    // The last period accepted, which can differ from the box while the custom dialog is open.
    int period_index_ = 0;
    CustomDays custom_days_{};
    bool totals_scheduled_ = false;
};

ListFinder::ListFinder(const EntryKind& kind, ListView* list) : QObject(list), kind_(kind), list_(list) {
    QWidget* page = list_->parentWidget();
    totals_ = new QLabel(page);
    totals_->setGeometry(rect_of(totals_place));
    QFont small = default_gui_font();
    // Ten pixels, to fit the strip's height of 11.
    small.setPixelSize(10);
    totals_->setFont(small);
    totals_->setObjectName(QStringLiteral("totals"));
    totals_->hide();
    build_bar();
    // A header emits sectionClicked only while its sections are clickable.
    list_->header()->setSectionsClickable(true);
    connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int column) { sort_by_header(column); });
}

void ListFinder::build_bar() {
    bar_ = new QFrame(list_->parentWidget());
    static_cast<QFrame*>(bar_)->setFrameShape(QFrame::StyledPanel);
    bar_->setAutoFillBackground(true);
    bar_->setGeometry(rect_of(bar_place));
    bar_->setObjectName(QStringLiteral("find_bar"));
    bar_->setAccessibleName(to_qt("查找"));
    for (const BarWidget& row : bar_widgets) {
        QWidget* widget = make_bar_item(row);
        widget->setGeometry(rect_of(row.place));
        if (row.tooltip) widget->setToolTip(to_qt(row.tooltip));
        if (row.object_name) widget->setObjectName(QString::fromLatin1(row.object_name));
        if (row.accessible_name) widget->setAccessibleName(to_qt(row.accessible_name));
        // Keys go to the item that has the focus, not to the bar, so each item is watched.
        widget->installEventFilter(this);
    }
    bar_->hide();
}

// Clears the earlier reserve first, so that opening an open bar again measures the full list and
// not the shortened one. If the rows end at page y 275 and the bar starts at 250, the reserve is
// 275 - 250 + 1 = 26 pixels; rows ending above the bar give 0.
void ListFinder::keep_rows_above_bar() {
    list_->reserve_bottom(0);
    QWidget* rows = list_->viewport();
    const int rows_bottom = rows->mapTo(bar_->parentWidget(), QPoint(0, rows->height() - 1)).y();
    list_->reserve_bottom(std::max(0, rows_bottom - bar_->geometry().top() + 1));
}

QWidget* ListFinder::make_bar_item(const BarWidget& row) {
    switch (row.item) {
        case BarItem::label: return new QLabel(to_qt(row.text), bar_);
        case BarItem::search: return make_search_box(row);
        case BarItem::period: return make_period_box(row);
        case BarItem::statistics: return make_button(row, [] { open_statistics_window(); });
        case BarItem::export_menu: return make_export_button(row);
        case BarItem::recycle_bin: return make_button(row, [] { open_recycle_bin(); });
        case BarItem::close: return make_button(row, [this] { close(); });
    }
    // Each BarItem has a case above; build_bar uses the result without a null check, so a new item
    // needs its case too.
    return nullptr;
}

QWidget* ListFinder::make_search_box(const BarWidget& row) {
    search_ = new QLineEdit(bar_);
    search_->setAccessibleName(to_qt(row.text));
    // textChanged also fires when code changes the text, which is why close blocks the signal.
    connect(search_, &QLineEdit::textChanged, this, [this] { apply_filters(); });
    return search_;
}

QWidget* ListFinder::make_period_box(const BarWidget& row) {
    period_ = new QComboBox(bar_);
    period_->setAccessibleName(to_qt(row.text));
    for (const char* name : period_names) period_->addItem(to_qt(name));
    // activated fires only on the user's choice, so setCurrentIndex in close and choose_period
    // does not come back here. It also fires when the current item is chosen again, which lets the
    // user reopen the custom dialog to change its days.
    connect(period_, &QComboBox::activated, this, [this](int index) { choose_period(index); });
    return period_;
}

template <class Click>
QWidget* ListFinder::make_button(const BarWidget& row, Click on_click) {
    auto* button = new QPushButton(to_qt(row.text), bar_);
    connect(button, &QPushButton::clicked, this, on_click);
    return button;
}

QWidget* ListFinder::make_export_button(const BarWidget& row) {
    auto* button = new QPushButton(to_qt(row.text), bar_);
    auto* menu = new QMenu(button);
    const EntryKind* kind = &kind_;
    menu->addAction(to_qt("导出显示的记录…"), [kind] { export_shown_entries(*kind); });
    menu->addAction(to_qt("导出全部支出和支入…"), [] { export_whole_ledger(); });
    button->setMenu(menu);
    return button;
}

bool ListFinder::eventFilter(QObject* watched, QEvent* event) {
    // Esc in the bar closes the bar, not the window: the bar takes the key
    // before the window's Esc shortcut sees it.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            event->accept();
            // Accepting the ShortcutOverride makes Qt send the key on as a KeyPress, and only that
            // second event closes the bar.
            if (event->type() == QEvent::KeyPress) close();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// The order matters: update_totals gives up without a filter model or while the totals line is
// hidden, so both come before it. Opening an open bar keeps its filters and only selects the
// search text, so that typing replaces it.
void ListFinder::open() {
    use_filter(true);
    bar_->show();
    bar_->raise();
    keep_rows_above_bar();
    totals_->show();
    update_totals();
    search_->setFocus();
    search_->selectAll();
}

void ListFinder::close() {
    // Asked before hiding, because hiding the bar takes the focus away from its items.
    const bool had_focus = bar_->isAncestorOf(QApplication::focusWidget());
    bar_->hide();
    list_->reserve_bottom(0);
    totals_->hide();
    {
        // Without the blocker, clear would run apply_filters with the old period still set. The
        // filters are reset directly below instead.
        const QSignalBlocker quiet(search_);
        search_->clear();
    }
    period_->setCurrentIndex(0);
    period_index_ = 0;
    if (filter_) {
        filter_->set_search(QString());
        filter_->set_range(std::nullopt);
    }
    // A sort needs the model even with the bar closed; otherwise the list goes back to its plain
    // rows.
    use_filter(sort_column_ >= 0);
    if (had_focus) list_->setFocus();
}

void ListFinder::use_filter(bool needed) {
    // Nothing to do when the model is already in the wanted state, so an existing filter keeps its
    // search, range and sort.
    if (needed == (filter_ != nullptr)) return;
    QHeaderView* header = list_->header();
    std::vector<int> widths;
    // Read before the model changes, since the widths are lost with it.
    for (int column = 0; column < header->count(); ++column) widths.push_back(header->sectionSize(column));
    if (needed) {
        filter_ = new EntryFilterModel(list_->rows(), this);
        connect(filter_, &QAbstractItemModel::layoutChanged, this, [this] { schedule_totals(); });
        connect(filter_, &QAbstractItemModel::modelReset, this, [this] { schedule_totals(); });
        connect(filter_, &QAbstractItemModel::rowsInserted, this, [this] { schedule_totals(); });
        connect(filter_, &QAbstractItemModel::rowsRemoved, this, [this] { schedule_totals(); });
        list_->setModel(filter_);
    } else {
        // The list gets its own rows back before the filter goes, and deleteLater puts the
        // deletion off, so the view is not left with a deleted model.
        list_->setModel(&list_->rows());
        filter_->deleteLater();
        filter_ = nullptr;
    }
    // A new model resets the header: the columns keep their widths.
    for (int column = 0; column < int(widths.size()); ++column) header->resizeSection(column, widths[size_t(column)]);
    header->setSortIndicatorShown(sort_column_ >= 0);
    // Restores only the arrow. Sorting a new model is left to sort_by_header, as open creates one
    // only when no sort is set.
    if (sort_column_ >= 0) header->setSortIndicator(sort_column_, sort_order_);
}

// The first click on column 2 sorts ascending, the second descending, the third ascending again; a
// click on column 0 then starts ascending. No click leads back to the unsorted order.
void ListFinder::sort_by_header(int column) {
    if (column == sort_column_) {
        sort_order_ = sort_order_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        sort_column_ = column;
        sort_order_ = Qt::AscendingOrder;
    }
    // The bar may be closed, so the filter model may not exist yet; after this call filter_ is not
    // null.
    use_filter(true);
    filter_->sort_rows(sort_column_, sort_order_);
    list_->header()->setSortIndicatorShown(true);
    list_->header()->setSortIndicator(sort_column_, sort_order_);
    schedule_totals();
}

void ListFinder::choose_period(int index) {
    if (index == custom_period && !ask_custom_days()) {
        // period_index_ still holds the earlier choice: going from 1 to the custom entry and
        // cancelling puts the box back to 1 and leaves the filters untouched.
        period_->setCurrentIndex(period_index_);
        return;
    }
    period_index_ = index;
    apply_filters();
}

bool ListFinder::ask_custom_days() {
    // The qualifier is needed because this method hides the free function of the same name. The
    // last days are passed in as the dialog's starting point, and they change only when it gives
    // new ones.
    const std::optional<CustomDays> days = morvane::ask_custom_days(list_->window(), custom_days_);
    if (!days) return false;
    custom_days_ = *days;
    period_->setItemData(custom_period, custom_days_text(custom_days_), Qt::ToolTipRole);
    return true;
}

void ListFinder::apply_filters() {
    if (!filter_) return;
    filter_->set_search(search_->text());
    // The range is worked out from the clock at each change of text or period, so a list left
    // filtered past midnight keeps its old range until the next change.
    filter_->set_range(period_range(Period(period_index_), current_date_time(), custom_days_.first, custom_days_.last));
    update_totals();
}

// Merges bursts of model signals into one refresh. If a rebuild inserts 500 rows one by one before
// control returns to the event loop, the first signal starts the timer and the other 499 return at
// the flag.
void ListFinder::schedule_totals() {
    if (totals_scheduled_ || !totals_->isVisible()) return;
    totals_scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update, so that a later change can schedule a new refresh.
        totals_scheduled_ = false;
        update_totals();
    });
}

void ListFinder::update_totals() {
    // Checked again because the bar may have closed, and the filter gone, between scheduling and
    // the timer.
    if (!filter_ || !totals_->isVisible()) return;
    const std::optional<int32_t> days = days_for_daily_average(Period(period_index_), current_date_time());
    totals_->setText(totals_text(kind_, filter_->rowCount(), filter_->shown_sum(), days));
}

// Reads the cells back from the list's text, in the order shown. The result is a copy and does not
// follow later changes of the list.
std::vector<LedgerEntry> ListFinder::shown_entries() const {
    QAbstractItemModel* shown = list_->model();
    std::vector<LedgerEntry> entries;
    entries.reserve(size_t(shown->rowCount()));
    const ListRowsModel& rows = list_->rows();
    for (int row = 0; row < shown->rowCount(); ++row) {
        // A filtered or sorted row has another number in the source: with three rows in reverse
        // order, shown row 0 is source row 2. Without a filter the numbers are equal.
        const int source = filter_ ? filter_->mapToSource(filter_->index(row, 0)).row() : row;
        // A time that cannot be parsed becomes 0, and the entry is still included.
        entries.push_back({.moment = parse_date_time_text(rows.cell(source, 0)).value_or(0),
                           .way = rows.cell(source, 1),
                           .amount = static_cast<int32_t>(parse_number(rows.cell(source, 2))),
                           .memo = rows.cell(source, 3)});
    }
    return entries;
}

// Compares addresses, so the kind must be the object expense_kind() or income_kind() returns; a
// copy of the expense kind would give the income finder. The reference lets install_list_finders
// store into the slot, and QPointer turns null when the list takes its finder with it.
QPointer<ListFinder>& finder_of(const EntryKind& kind) {
    complete_window(WindowId::main);  // the finders are made when the window is complete
    static QPointer<ListFinder> expense, income;
    return &kind == &expense_kind() ? expense : income;
}

}  // namespace

void install_list_finders() {
    for (const EntryKind* kind : {&expense_kind(), &income_kind()}) {
        FormEntry* entry = find_entry(main_widget(kind->list));
        auto* list = entry ? dynamic_cast<ListView*>(entry->widget) : nullptr;
        // A list missing from the form leaves its slot null, which the functions below take as no
        // finder.
        if (list) finder_of(*kind) = new ListFinder(*kind, list);
    }
}

void open_find_bar(const EntryKind& kind) {
    if (ListFinder* finder = finder_of(kind)) finder->open();
}

void open_find_bar_on_show() {
    FormEntry* pages = find_entry(main_widget("高级选择夹1"));
    if (!pages) return;
    for (const EntryKind* kind : {&expense_kind(), &income_kind()}) {
        // Tests the page and not the bar, since a closed bar is hidden even when its list is on
        // show.
        if (finder_of(*kind) && finder_of(*kind)->bar()->parentWidget()->isVisible()) open_find_bar(*kind);
    }
}

void close_find_bar(const EntryKind& kind) {
    if (ListFinder* finder = finder_of(kind)) finder->close();
}

// The finder keeps the bar for as long as it lives, so an open or closed bar gives the same
// pointer.
QWidget* find_bar(const EntryKind& kind) {
    ListFinder* finder = finder_of(kind);
    return finder ? finder->bar() : nullptr;
}

std::vector<LedgerEntry> shown_entries(const EntryKind& kind) {
    ListFinder* finder = finder_of(kind);
    // Without a finder the result is empty, just as for a list that shows no rows.
    return finder ? finder->shown_entries() : std::vector<LedgerEntry>{};
}

}  // namespace morvane
