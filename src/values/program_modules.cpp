/*
 * Looks up functions in shared libraries that are loaded on demand, through LoadLibraryA on
 * Windows and dlopen elsewhere. Each platform branch supplies Handle and the same four helpers, so
 * load and module_function are written only once. module_function keeps the handles by module name
 * and calls load when it has none for that name.
 */
#include "values/program_modules.h"

#include <map>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>

#include "values/program_directory.h"
#endif

// MORVANE_MODULE_FOLDER: where an installed copy keeps its modules, relative
// to the folder of the program's file (the build sets it from the install
// folders).

namespace morvane {
namespace {

#ifdef _WIN32

using Handle = HMODULE;

std::string program_folder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path that does not fit gives a length equal to the buffer size; it is treated like a
    // failure, and the folder becomes ".".
    const std::string program(path, length < sizeof path ? length : 0);
    const size_t slash = program.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : program.substr(0, slash);
}

std::string module_file(const char* name) { return std::string(name) + ".dll"; }

Handle open_module(const std::string& path, std::string& failure) {
    Handle handle = LoadLibraryA(path.c_str());
    if (!handle) failure = path + ": error " + std::to_string(GetLastError());
    return handle;
}

void* find_function(Handle handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(handle, name));
}

#else

using Handle = void*;

std::string program_folder() { return program_file_folder().value_or("."); }

std::string module_file(const char* name) { return "lib" + std::string(name) + ".so"; }

Handle open_module(const std::string& path, std::string& failure) {
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of at some later
    // call. RTLD_LOCAL keeps the module's symbols out of the lookups of libraries loaded
    // afterwards.
    Handle handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) failure = dlerror();
    return handle;
}

void* find_function(Handle handle, const char* name) { return dlsym(handle, name); }

#endif

// Beside the program first: a build folder holds the programs and the
// modules together, and so does a copy unpacked anywhere.
Handle load(const char* name, std::string& failure) {
    // For a program in "/opt/app", "morvane_charts" is first tried as
    // "/opt/app/libmorvane_charts.so" (outside Windows).
    const std::string folder = program_folder();
    const std::string file = module_file(name);
    std::string beside_failure;
    if (Handle handle = open_module(folder + "/" + file, beside_failure)) return handle;
    return open_module(folder + "/" MORVANE_MODULE_FOLDER "/" + file, failure);
}

}  // namespace

ModuleFunction module_function(const char* module_name, const char* function_name) {
    static std::mutex guard;
    static std::map<std::string, Handle> loaded;
    // Held during the load as well, so two threads asking for the same module cannot both load it.
    const std::lock_guard<std::mutex> lock(guard);
    ModuleFunction result;
    // A new name starts as a null handle, and a failed load leaves it null, so the next call tries
    // again.
    Handle& handle = loaded[module_name];
    if (!handle) handle = load(module_name, result.failure);
    if (!handle) return result;
    result.address = find_function(handle, function_name);
    if (!result.address) result.failure = std::string(module_name) + ": " + function_name + " is missing";
    return result;
}

}  // namespace morvane
