#include "ledger/data_files.h"

#include "values/program_directory.h"

namespace morvane {

Text data_file_path(std::string_view name) {
    Text path = program_directory();
    path += '/';
    path += name;
    return path;
}

}  // namespace morvane
