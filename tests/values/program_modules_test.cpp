// Loading the program's modules: the real modules lie beside this test
// program, as they lie beside the programs of a build.
#include "values/program_modules.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane {
namespace {

struct ModuleCase {
    const char* name;
    const char* module;
    const char* function;
    bool found;
    const char* failure_names;  // a part of the failure text, when not found
};

class ModuleLookup : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(ModuleLookup, FindsTheFunctionOrSaysWhyNot) {
    const ModuleCase& c = GetParam();
    const ModuleFunction result = module_function(c.module, c.function);
    EXPECT_EQ(result.address != nullptr, c.found) << result.failure;
    if (c.found) {
        EXPECT_EQ(result.failure, "");
        // Loaded once: the second lookup gives the same function.
        EXPECT_EQ(module_function(c.module, c.function).address, result.address);
    } else {
        EXPECT_NE(result.failure.find(c.failure_names), std::string::npos) << result.failure;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleLookup,
    ::testing::Values(ModuleCase{"Tls", "morvane_tls", "morvane_make_tls_engine", true, ""},
                      ModuleCase{"Charts", "morvane_charts", "morvane_make_statistics_charts", true, ""},
                      ModuleCase{"MissingFunction", "morvane_tls", "morvane_no_such_function", false,
                                 "morvane_no_such_function"},
                      // The failure names the file of the last place looked in.
                      ModuleCase{"MissingModule", "morvane_no_such_module", "f", false,
                                 "libmorvane_no_such_module.so"}),
    [](const ::testing::TestParamInfo<ModuleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvane
