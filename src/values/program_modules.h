// Parts of the program that only some of its uses need (the statistics
// charts, TLS for mail) live in modules of their own that are loaded the
// first time they are needed: the large libraries behind them (Qt Charts with
// the OpenGL libraries it brings, OpenSSL) then cost a start of the program
// nothing.
#pragma once

#include <string>

// Marks a module's entry point: found by its plain name, whatever else the
// module keeps to itself.
#ifdef _WIN32
#define MORVANE_MODULE_ENTRY extern "C" __declspec(dllexport)
#else
#define MORVANE_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
#endif

namespace morvane {

struct ModuleFunction {
    void* address = nullptr;  // null when the module or the function is missing
    std::string failure;      // then why, in the system's words
};

// The function `function_name` of the module `module_name` (its file name
// without the platform's prefix and suffix, e.g. "morvane_charts"). The
// module is loaded on its first use and stays loaded. It is looked for beside
// the program's own file (a build folder), then in the module folder of an
// installed copy.
ModuleFunction module_function(const char* module_name, const char* function_name);

}  // namespace morvane
