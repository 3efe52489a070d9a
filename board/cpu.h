// The emulated core: a MIPS32 24Kc (big-endian) on Unicorn, and checked
// Unicorn calls.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>

#include "board/board_error.h"

namespace korvane {

// Every Unicorn call that may fail outside a hook goes through here: a
// failure becomes a BoardError with uc_strerror's text.
inline void uc_check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) throw BoardError(std::string(what) + ": " + uc_strerror(err));
}
#define UC_CHECK(call) ::korvane::uc_check((call), #call)

// QEMU's MIPS exception numbers, as UC_HOOK_INTR reports them.
namespace mips_exception {
constexpr std::uint32_t address_error_load = 12;
constexpr std::uint32_t address_error_store = 13;
}  // namespace mips_exception
const char* exception_name(std::uint32_t intno);

class Cpu {
public:
    Cpu();
    ~Cpu();
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    uc_engine* engine() const { return uc_; }

    // Register access from inside hooks, where nothing may throw.
    std::uint32_t gpr(unsigned n) const {
        std::uint32_t value = 0;
        if (n != 0) uc_reg_read(uc_, gpr_id(n), &value);
        return value;
    }
    void set_gpr(unsigned n, std::uint32_t value) { uc_reg_write(uc_, gpr_id(n), &value); }
    std::uint32_t status() const {
        std::uint32_t value = 0;
        uc_reg_read(uc_, UC_MIPS_REG_CP0_STATUS, &value);
        return value;
    }
    std::uint32_t read(int id) const {
        std::uint32_t value = 0;
        UC_CHECK(uc_reg_read(uc_, id, &value));
        return value;
    }
    void stop() { uc_emu_stop(uc_); }

    // The general registers, hi and lo: what a halted loop leaves unchanged.
    using State = std::array<std::uint32_t, 34>;
    void read_state(State& out) const;

    static int gpr_id(unsigned n) { return UC_MIPS_REG_0 + static_cast<int>(n); }

private:
    uc_engine* uc_ = nullptr;
};

}  // namespace korvane
