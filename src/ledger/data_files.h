// The ledger's data files: their names and where they lie.
#pragma once

#include <array>
#include <string_view>

#include "values/typed_value.h"

namespace morvane {

inline constexpr std::string_view expense_file = "zcgl.edb";
inline constexpr std::string_view income_file = "zrgl.edb";
inline constexpr std::string_view balance_file = "ye.edb";
// pz1.ini .. pz4.ini, in the order of the preset lists.
inline constexpr std::array<std::string_view, 4> preset_files = {"pz1.ini", "pz2.ini", "pz3.ini", "pz4.ini"};

// The item a freshly created preset file holds, with its line end.
inline constexpr std::string_view fresh_preset_content = "自定义\r\n";

// The program directory, "/" and the name.
Text data_file_path(std::string_view name);

}  // namespace morvane
