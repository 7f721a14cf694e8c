// The toolbar, the page changes, the history ticker and the clock.
#pragma once

#include <cstdint>

#include "values/typed_value.h"

namespace morvane {

// A click on entry `index` of 工具条1 (separators counted).
void on_toolbar_button(int32_t index);

// Gives one of the two ticker timers a new random period of 3333..5555 ms.
void retime_ticker();

// Uncovers the bottom strip once the home page is left; on the feedback page
// the suggestion box gets its default text.
void on_page_changed();

// Writes one randomly chosen row of the expense list to the history panel.
void on_ticker_tick();

// Writes the date and time to 标签时间.
void on_clock_tick();

// The ticker line of an expense-list row: its four cells joined by "——".
// Also the clock text of the present moment, "y-m-d  |  h:m:s".
Text ticker_line(int32_t row);
Text clock_text();

}  // namespace morvane
