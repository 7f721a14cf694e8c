// The ledger's data files: their names and where they lie.
#pragma once

#include <array>
#include <string_view>

#include "values/typed_value.h"

namespace morvane {

inline constexpr std::string_view expense_file = "zcgl.edb";
inline constexpr std::string_view income_file = "zrgl.edb";
inline constexpr std::string_view balance_file = "ye.edb";
// The recycle bins: the entries deleted of each kind, with their deletion moments.
inline constexpr std::string_view expense_bin_file = "zcgl.del.edb";
inline constexpr std::string_view income_bin_file = "zrgl.del.edb";
// pz1.ini .. pz4.ini, in the order of the preset lists.
inline constexpr std::array<std::string_view, 4> preset_files = {"pz1.ini", "pz2.ini", "pz3.ini", "pz4.ini"};

// Every file the ledger writes in the data folder, balance first.
inline constexpr std::array<std::string_view, 9> written_data_files = {
    balance_file,    expense_file,    income_file,     expense_bin_file, income_bin_file,
    preset_files[0], preset_files[1], preset_files[2], preset_files[3]};

// The item a freshly created preset file holds, with its line end.
inline constexpr std::string_view fresh_preset_content = "自定义\r\n";

// The data directory (values/data_directory.h), "/" and the name.
Text data_file_path(std::string_view name);

// The folder that holds the data files, without a trailing "/".
Text data_folder();

// False when the data folder is missing or the program may not create files
// in it (a program installed in a folder of the system, a read-only medium).
bool data_folder_writable();

// What the user is told when the store failed with the code: that the data
// folder cannot be written, naming it, when that is so (the store's own
// "file not found" would hide the cause); else the store's message.
Text data_failure_text(int32_t store_code);

// Removes the temporary files that killed writes left in the data folder
// beside the written data files and mail.ini (left_temporary_files.h), and,
// for those of them that are links, beside the files the links lead to;
// those another copy is writing stay.
void remove_left_temporary_data_files();

// "数据文件夹不能写入：" and the folder.
Text unwritable_folder_text();

}  // namespace morvane
