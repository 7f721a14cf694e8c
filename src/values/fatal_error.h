// The fatal runtime error: the program's only abort. The core raises it for
// misuse that cannot be reported as a result (a field read with no current
// record file, a property of a window that is not loaded). What it shows is
// replaceable: by default the text goes to standard error; the program
// installs a handler that shows the "错误" box.
#pragma once

#include <cstdint>
#include <functional>

#include "values/typed_value.h"

namespace morvane {

// Receives the error code (0 for none) and the message (GBK). A handler that
// returns is followed by the end of the process with exit code -1.
using FatalErrorHandler = std::function<void(int32_t code, const Text& message)>;

// Installs a handler and gives back the previous one. An empty handler
// restores the default.
FatalErrorHandler set_fatal_error_handler(FatalErrorHandler handler);

// The box text: "运行时出错!\r\n\r\n", then "错误代码：<code>\r\n\r\n" when the code
// is not 0, then "错误信息：<message>\r\n" when there is a message (GBK).
Text fatal_error_text(int32_t code, const Text& message);

// Runs the handler, then ends the process with exit code -1.
[[noreturn]] void fatal_runtime_error(int32_t code, const Text& message);

}  // namespace morvane
