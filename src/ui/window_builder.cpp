// Turns a WindowLayout into Qt widgets: one maker per widget kind, then the
// stacking order, the accessible names and the event connections.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <algorithm>
#include <vector>

#include "ui/accessibility.h"
#include "ui/draw_panel.h"
#include "ui/edit_boxes.h"
#include "ui/plain_labels.h"
#include "ui/event_dispatch.h"
#include "ui/font_configuration.h"
#include "ui/form_window.h"
#include "ui/list_columns.h"
#include "ui/list_focus_repaints.h"
#include "ui/list_view.h"
#include "ui/moment_edit.h"
#include "ui/picture_resources.h"
#include "ui/qt_text.h"
#include "ui/window_fonts.h"
#include "ui/windows.h"

namespace morvane {
namespace {

constexpr int status_bar_height = 20;
// Each ComboBox is created this tall; it bounds the height of its dropped list.
constexpr int combo_created_height = 160;

// One pixel taller than the font's default item height.
class TallerItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(option.fontMetrics.height() + 1);
        return size;
    }
};

// The tooltip a toolbar button shows: the entry's own text, with the key
// that runs the entry named on a line below it; the action keeps the entry's
// text alone. An entry with no tooltip shows none (its text would otherwise
// appear), its key is named to assistive technology only.
class ToolTipWithKey : public QObject {
public:
    ToolTipWithKey(QAction* action, QWidget* button) : QObject(button), action_(action), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
        if (!action_->toolTip().isEmpty() && action_->property("own_tooltip").toBool()) {
            const QString key = action_->shortcut().toString(QKeySequence::NativeText);
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                               action_->toolTip() + u'\n' + QStringLiteral("快捷键：") + key, button_);
        }
        return true;
    }

private:
    QAction* action_;
    QWidget* button_;
};

void place(QWidget* widget, const Place& p) { widget->setGeometry(p.x, p.y, p.width, p.height); }

QWidget* parent_of(FormWindow* window, const WidgetRow& row) {
    if (*row.parent == '\0') return window;
    FormEntry* container = window->find_built(row.parent);
    if (auto* pages = dynamic_cast<QStackedWidget*>(container->widget)) return pages->widget(row.page);
    return container->widget;
}

QWidget* make_edit_box(const WidgetRow& row, QWidget* parent, FormWindow* window) {
    const Widget self{window->id(), row.name};
    auto raise_double_click = [self] { raise_event({Event::double_clicked, self, 0}); };
    if (row.style & edit_style::multi_line) {
        auto* box = new TextEditBox(parent);
        box->setLineWrapMode(QTextEdit::WidgetWidth);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(row.style & edit_style::scrolls ? Qt::ScrollBarAsNeeded
                                                                         : Qt::ScrollBarAlwaysOff);
        box->setReadOnly(row.style & edit_style::read_only);
        box->setTabChangesFocus(true);
        box->setFrameStyle(row.style & edit_style::thin_border ? QFrame::Box | QFrame::Plain
                                                                : QFrame::StyledPanel | QFrame::Sunken);
        box->set_text(crlf_to_lf(to_qt(row.text)));
        box->double_clicked = raise_double_click;
        return box;
    }
    auto* box = new LineEditBox(parent);
    box->setReadOnly(row.style & edit_style::read_only);
    // Qt's line edits draw the style's sunken frame and have no frame style
    // of their own: the thin single line is the same plain line in the text
    // colour that the multi-line boxes' plain box frame draws.
    if (row.style & edit_style::thin_border) {
        box->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(window-text);"
                                          " background: palette(base); padding: 0px 1px; }"));
    }
    box->setText(to_qt(row.text));
    if (row.style & edit_style::amount_filter) install_amount_filter(box);
    box->double_clicked = raise_double_click;
    return box;
}

// The caption sits on the frame's top line, which runs through its middle, as
// in the classic group box: the style's own caption above the frame would
// take the room that the widgets inside (the ticker panel 11 pixels down)
// are placed in.
QWidget* make_group_box(const WidgetRow& row, QWidget* parent) {
    auto* box = new QGroupBox(to_qt(row.text), parent);
    box->setAlignment(Qt::AlignLeft);
    const int half_caption = box->fontMetrics().height() / 2;
    box->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                                      "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                                      " left: 7px; top: -1px; padding: 0px 2px; }")
                           .arg(half_caption));
    return box;
}

QWidget* make_combo_box(const WidgetRow& row, QWidget* parent, FormWindow* window) {
    auto* box = new QComboBox(parent);
    box->setEditable(row.style & list_style::editable);
    box->setInsertPolicy(QComboBox::InsertAtBottom);
    // A plain list that scrolls, rather than a popup laid over the box.
    box->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    box->view()->setItemDelegate(new TallerItemDelegate(box->view()));
    box->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const int item_height = box->fontMetrics().height() + 1;
    box->setMaxVisibleItems(std::max(1, (combo_created_height - row.place.height) / item_height));
    const Widget self{window->id(), row.name};
    // Queued: the handler runs after the box has finished its own handling.
    QObject::connect(box, &QComboBox::activated, box, [self](int) { post_event({Event::list_item_selected, self, 0}); });
    return box;
}

QWidget* make_list_view(const WidgetRow& row, QWidget* parent, FormWindow* window) {
    auto* list = new ListView(parent);
    std::vector<std::pair<Text, int>> columns;
    for (const ListColumn& column : window->layout().list_columns) {
        if (Text(column.list) == row.name) columns.emplace_back(column.header, column.width);
    }
    list->set_columns(columns);
    keep_columns_readable(list, list->header());
    repaint_only_rows_focus_changes(list);
    if (row.style & list_style::multi_select) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The buttons beside such a list act on its selected rows: they stay
        // in sight while a confirmation box over the window asks about them.
        list->keep_selection_shown();
    }
    const Widget self{window->id(), row.name};
    // Double-click, or Enter on the current row.
    QObject::connect(list, &QAbstractItemView::activated, list,
                     [self](const QModelIndex&) { raise_event({Event::row_activated, self, 0}); });
    return list;
}

QWidget* make_page_control(const WindowLayout& layout, QWidget* parent) {
    auto* pages = new QStackedWidget(parent);
    for (size_t index = 0; index < layout.page_captions.size(); ++index) {
        auto* page = new QWidget(pages);
        page->setProperty("caption", to_qt(layout.page_captions[index]));
        if (index < layout.page_names.size()) page->setAccessibleName(to_qt(layout.page_names[index]));
        pages->addWidget(page);
    }
    pages->setCurrentIndex(0);
    return pages;
}

QWidget* make_tool_bar(const WidgetRow& row, QWidget* parent, FormWindow* window) {
    auto* bar = new QToolBar(parent);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(32, 32));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The 32-pixel pictures and a line of text below them fill the bar's 55
    // pixels; the style's own margins would cut the text off.
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setStyleSheet(QStringLiteral("QToolBar { padding: 0px; spacing: 1px; }"
                                      "QToolButton { padding: 1px 3px 0px 3px; margin: 0px; }"));
    const auto& entries = window->layout().tool_entries;
    int button_number = 0;
    for (size_t index = 0; index < entries.size(); ++index) {
        const ToolEntry& entry = entries[index];
        QAction* action = entry.text ? bar->addAction(QIcon(program_picture(entry.picture)), to_qt(entry.text))
                                     : bar->addSeparator();
        action->setData(static_cast<int>(index));
        QWidget* button = bar->widgetForAction(action);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleDescription(to_qt(row.name) + u'.' + QString::number(index));
        if (!entry.text) continue;
        // Alt+1 to Alt+8 run the buttons from the left, and Tab reaches
        // them, so that the pages can be left without a mouse.
        ++button_number;
        action->setShortcut(QKeySequence(Qt::ALT | static_cast<Qt::Key>(Qt::Key_0 + button_number)));
        action->setShortcutContext(Qt::WindowShortcut);
        button->setFocusPolicy(Qt::TabFocus);
        button->setAccessibleName(to_qt(entry.text));
        action->setToolTip(entry.tooltip ? to_qt(entry.tooltip) : QString());
        action->setProperty("own_tooltip", entry.tooltip != nullptr);
        button->installEventFilter(new ToolTipWithKey(action, button));
    }
    const Widget self{window->id(), row.name};
    // A press from assistive technology reaches a button whatever modal
    // window keeps the mouse and the keys away: it must not get past one.
    QObject::connect(bar, &QToolBar::actionTriggered, bar, [self, bar](QAction* action) {
        if (blocked_by_modal_window(bar)) return;
        raise_event({Event::button_clicked, self, action->data().toInt()});
    });
    return bar;
}

// The panes lie edge to edge from the bar's left edge, so that each one ends
// at the sum of its width and the widths before it; QStatusBar's own layout
// would put a margin and gaps between them. A pane of width 0 takes the rest.
class PaneStatusBar : public QStatusBar {
public:
    using QStatusBar::QStatusBar;

    void add_pane(QLabel* pane, int width) {
        panes_.emplace_back(pane, width);
        place_panes();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QStatusBar::resizeEvent(event);
        place_panes();
    }

private:
    void place_panes() {
        int x = 0;
        for (const auto& [pane, width] : panes_) {
            const int w = width > 0 ? width : std::max(0, this->width() - x);
            pane->setGeometry(x, 0, w, height());
            x += w;
        }
    }

    std::vector<std::pair<QLabel*, int>> panes_;
};

QWidget* make_status_bar(const WidgetRow& row, const WindowLayout& layout, QWidget* parent) {
    auto* bar = new PaneStatusBar(parent);
    bar->setSizeGripEnabled(false);
    int index = 0;
    for (const StatusPane& pane : layout.status_panes) {
        auto* label = new PlainLabel(to_qt(pane.text), bar);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The text keeps clear of the pane's left edge.
        label->setContentsMargins(3, 0, 0, 0);
        label->setAccessibleDescription(to_qt(row.name) + u'.' + QString::number(index++));
        bar->add_pane(label, pane.width);
    }
    return bar;
}

QObject* make_timer(const WidgetRow& row, FormWindow* window) {
    auto* timer = new QTimer(window);
    timer->setTimerType(Qt::PreciseTimer);
    const Widget self{window->id(), row.name};
    QObject::connect(timer, &QTimer::timeout, window, [self] { raise_event({Event::periodic, self, 0}); });
    return timer;
}

QWidget* make_widget(const WidgetRow& row, QWidget* parent, FormWindow* window) {
    const Widget self{window->id(), row.name};
    switch (row.kind) {
    case WidgetKind::GroupBox: return make_group_box(row, parent);
    case WidgetKind::Label: {
        auto* label = new PlainLabel(to_qt(row.text), parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setWordWrap(false);
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case WidgetKind::EditBox: return make_edit_box(row, parent, window);
    case WidgetKind::PicBox: {
        auto* picture = new QLabel(parent);
        picture->setPixmap(program_picture(row.picture));
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return picture;
    }
    case WidgetKind::CheckBox: {
        auto* box = new QCheckBox(parent);
        mark_form_button(box);
        box->setText(to_qt(row.text));
        QObject::connect(box, &QCheckBox::clicked, box, [self] { raise_event({Event::clicked, self, 0}); });
        return box;
    }
    case WidgetKind::Button: {
        auto* button = new QPushButton(parent);
        mark_form_button(button);
        button->setText(to_qt(row.text));
        button->setAutoDefault(false);
        button->setDefault(false);
        QObject::connect(button, &QPushButton::clicked, button, [self, button] {
            if (!blocked_by_modal_window(button)) raise_event({Event::clicked, self, 0});
        });
        return button;
    }
    case WidgetKind::ComboBox: return make_combo_box(row, parent, window);
    case WidgetKind::ListView: return make_list_view(row, parent, window);
    case WidgetKind::DrawPanel: return new DrawPanel(parent);
    case WidgetKind::MomentEdit: return new MomentEdit(parent);
    case WidgetKind::PageControl: return make_page_control(window->layout(), parent);
    case WidgetKind::ToolBar: return make_tool_bar(row, parent, window);
    case WidgetKind::StatusBar: return make_status_bar(row, window->layout(), parent);
    case WidgetKind::Timer: break;
    }
    return nullptr;
}

bool is_tab_stop(WidgetKind kind) {
    return kind == WidgetKind::EditBox || kind == WidgetKind::ComboBox || kind == WidgetKind::Button ||
           kind == WidgetKind::CheckBox || kind == WidgetKind::ListView || kind == WidgetKind::MomentEdit;
}

// For a box, the caption of the Label that names it. Widgets that show a
// text of their own get no fixed name: Qt then names them by their current
// caption or title, so that a caption a handler writes (the balance, the
// clock) is what assistive technology reads.
QString accessible_name_of(FormWindow* window, const WidgetRow& row) {
    if (row.named_by) {
        if (FormEntry* label = window->find_built(row.named_by)) return static_cast<QLabel*>(label->widget)->text();
    }
    if (row.accessible_name) return to_qt(row.accessible_name);
    return QString();
}

void configure_window(FormWindow* window, const WindowLayout& layout) {
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint);
    window->setWindowTitle(to_qt(layout.title));
    window->setFont(default_gui_font());
    // The platform window exists from here on, so that a platform that knows
    // its frame sizes before showing lets the client area fit them at once.
    window->winId();
    window->fit_to_frame();
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

// The rows of the pages that are not shown at load, with every row inside
// them: the first paint does not need them (the first page is the one
// shown). The tables list these rows last, so that building them last keeps
// the keyboard's order, which is the order of building.
std::vector<const WidgetRow*> rows_of_hidden_pages(const WindowLayout& layout) {
    std::vector<const WidgetRow*> hidden;
    auto is_hidden = [&hidden](const char* name) {
        return std::any_of(hidden.begin(), hidden.end(), [name](const WidgetRow* row) { return Text(row->name) == name; });
    };
    auto is_page_control = [&layout](const char* name) {
        return std::any_of(layout.widgets.begin(), layout.widgets.end(), [name](const WidgetRow& row) {
            return row.kind == WidgetKind::PageControl && Text(row.name) == name;
        });
    };
    for (const WidgetRow& row : layout.widgets) {
        if (*row.parent == '\0') continue;
        if ((is_page_control(row.parent) && row.page != 0) || is_hidden(row.parent)) hidden.push_back(&row);
    }
    return hidden;
}

void build_row(FormWindow* window, const WidgetRow& row) {
    if (row.kind == WidgetKind::Timer) {
        window->add(row, make_timer(row, window), nullptr);
        return;
    }
    QWidget* widget = make_widget(row, parent_of(window, row), window);
    if (row.kind == WidgetKind::StatusBar) {
        widget->setGeometry(0, window->height() - status_bar_height, window->width(), status_bar_height);
    } else {
        place(widget, row.place);
    }
    if (row.font_family) widget->setFont(asked_font(row.font_family, row.font_pixel_size));
    if (row.tooltip) widget->setToolTip(to_qt(row.tooltip));
    widget->setFocusPolicy(is_tab_stop(row.kind) ? Qt::StrongFocus : Qt::NoFocus);
    widget->setVisible(row.shown);
    window->add(row, widget, widget);
}

// Builds the rows in table order (which is also the order of the keyboard
// focus), then names them for assistive technology and starts their timers
// that have an interval.
void build_rows(FormWindow* window, const std::vector<const WidgetRow*>& rows) {
    for (const WidgetRow* row : rows) build_row(window, *row);
    for (const WidgetRow* row : rows) {
        FormEntry* entry = window->find_built(row->name);
        if (entry->widget) {
            entry->widget->setAccessibleDescription(to_qt(row->name));
            entry->widget->setAccessibleName(accessible_name_of(window, *row));
        } else if (row->kind == WidgetKind::Timer && row->interval > 0) {
            static_cast<QTimer*>(entry->object)->start(row->interval);
        }
    }
}

// The pictures need no fonts: decoding them first gives the font
// configuration's reading on its thread time to end.
void decode_pictures(const WindowLayout& layout, const std::vector<const WidgetRow*>& rows) {
    for (const WidgetRow* row : rows) {
        if (row->kind == WidgetKind::PicBox && row->picture) program_picture(row->picture);
        if (row->kind == WidgetKind::ToolBar)
            for (const ToolEntry& entry : layout.tool_entries)
                if (entry.picture) program_picture(entry.picture);
    }
}

}  // namespace

FormWindow* build_window(WindowId id) {
    register_picture_resources();
    install_chinese_qt_texts();
    install_accessibility();
    const WindowLayout& layout = window_layout(id);
    auto* window = new FormWindow(id, layout);
    configure_window(window, layout);

    const std::vector<const WidgetRow*> later = rows_of_hidden_pages(layout);
    std::vector<const WidgetRow*> now;
    for (const WidgetRow& row : layout.widgets)
        if (std::find(later.begin(), later.end(), &row) == later.end()) now.push_back(&row);
    decode_pictures(layout, now);
    wait_for_font_configuration();
    build_rows(window, now);
    // The earlier a top-level widget stands in the table, the higher it lies.
    for (auto it = layout.widgets.rbegin(); it != layout.widgets.rend(); ++it) {
        if (*it->parent == '\0' && it->kind != WidgetKind::Timer) window->find_built(it->name)->widget->raise();
    }

    install_key_bindings(window);
    if (!later.empty()) window->leave_for_later([window, later] { build_rows(window, later); });
    // Decoding every size of the icon can wait too: the window puts it on
    // once it is complete.
    if (layout.icon) window->when_complete(install_program_icon);
    return window;
}

}  // namespace morvane
