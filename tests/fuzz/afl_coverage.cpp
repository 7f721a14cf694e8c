// Edge coverage for AFL++ from GCC: code built with
// -fsanitize-coverage=trace-pc calls this at every basic block, and it
// counts the edge (previous block, this block) in AFL++'s shared map, the
// way AFL's own instrumentation does. AFL++'s GCC plug-in would do the same
// but does not load with Debian 12's GCC; this keeps persistent mode (one
// process for many inputs), which makes the run a hundred times faster than
// AFL++'s assembler instrumentation.
#include <cstdint>

extern "C" {
extern uint8_t* __afl_area_ptr;
extern uint32_t __afl_map_size;

__attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_pc() {
    static uintptr_t previous = 0;
    const auto pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    const uintptr_t here = ((pc >> 4) ^ (pc << 8)) & (__afl_map_size - 1);
    __afl_area_ptr[here ^ previous]++;
    previous = here >> 1;
}
}
