// The emulated core on Unicorn, and the names of its exceptions.
#include "board/cpu.h"

namespace korvane {

// Owns the Unicorn engine behind the emulated core, copies its registers out in one call and puts
// names to its exception numbers. The constructor either finishes with an open engine of the right
// model or throws, so the other methods use the handle without testing it. Exception numbers
// without a case of their own get a plain "exception".
const char* exception_name(std::uint32_t intno) {
    switch (intno) {
        case 8: return "interrupt";
        case mips_exception::address_error_load: return "address error on load or fetch (AdEL)";
        case mips_exception::address_error_store: return "address error on store (AdES)";
        case 15: return "instruction bus error";
        case 16: return "debug breakpoint";
        case 17: return "syscall";
        case 18: return "break";
        case 19: return "coprocessor unusable";
        case 20: return "reserved instruction";
        case 21: return "integer overflow";
        case 22: return "trap";
        case 23: return "floating-point exception";
        case 24: return "watch";
        case 26: return "TLB miss on load";
        case 27: return "TLB miss on store";
        case 28: return "data bus error";
        default: return "exception";
    }
}

Cpu::Cpu() {
    UC_CHECK(uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &uc_));
    // Unicorn takes the model only before the engine is first used, so this must directly follow
    // uc_open.
    uc_err model = uc_ctl_set_cpu_model(uc_, UC_CPU_MIPS32_24KC);
    // The destructor does not run for an object whose constructor throws, so the engine is closed
    // by hand before uc_check raises the error.
    if (model != UC_ERR_OK) {
        uc_close(uc_);
        uc_check(model, "uc_ctl_set_cpu_model(uc, UC_CPU_MIPS32_24KC)");
    }
}

Cpu::~Cpu() {
    if (uc_) uc_close(uc_);
}

void Cpu::read_state(State& out) const {
    int ids[34];
    void* values[34];
    // Slots 0 to 31 match the register numbers; hi and lo follow in 32 and 33.
    for (int n = 0; n < 32; ++n) ids[n] = gpr_id(n);
    ids[32] = UC_MIPS_REG_HI;
    ids[33] = UC_MIPS_REG_LO;
    for (int n = 0; n < 34; ++n) values[n] = &out[n];
    uc_reg_read_batch(uc_, ids, values, 34);
}

}  // namespace korvane
