/*
 * Routes an unrecoverable error through one replaceable handler and then ends the process, with a
 * default that writes the message to standard error as UTF-8.
 */
#include "values/fatal_error.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "values/gbk.h"

namespace morvane {
namespace {

void print_to_standard_error(int32_t code, const Text& message) {
    const std::string text = gbk_to_utf8(fatal_error_text(code, message));
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Being local to the function, the handler is built on first use, so an error raised during static
// initialisation still finds the default.
FatalErrorHandler& current_handler() {
    static FatalErrorHandler handler = print_to_standard_error;
    return handler;
}

}  // namespace

FatalErrorHandler set_fatal_error_handler(FatalErrorHandler handler) {
    // Calling an empty std::function would throw, so the stored handler is never empty.
    if (!handler) handler = print_to_standard_error;
    return std::exchange(current_handler(), std::move(handler));
}

Text fatal_error_text(int32_t code, const Text& message) {
    Text text = "运行时出错!\r\n\r\n";
    if (code != 0) text += "错误代码：" + std::to_string(code) + "\r\n\r\n";
    if (!message.empty()) text += "错误信息：" + message + "\r\n";
    return text;
}

void fatal_runtime_error(int32_t code, const Text& message) {
    current_handler()(code, message);
    std::exit(-1);
}

}  // namespace morvane
