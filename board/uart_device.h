// The UART device: a 16550 register page of which the loader may use two
// registers, as whole 32-bit words: a load of the line status register, and
// a store to the transmit holding register.  It knows nothing of RAM or
// tracing; the board turns a refused access into a fault.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "console/uart.h"

namespace korvane {

namespace board_map {
// The UART's registers are where the loader's driver finds them.
constexpr std::uint32_t uart_base = uart::UART_BASE;
constexpr std::uint32_t uart_page_size = 0x1000;
constexpr std::uint32_t uart_thr = uart::THR;
constexpr std::uint32_t uart_lsr = uart::LSR;
}  // namespace board_map

struct UartAccess {
    enum Kind { lsr_load, thr_store } kind;
    std::uint32_t value;  // LSR value returned, or the whole word stored
    bool operator==(const UartAccess& o) const { return kind == o.kind && value == o.value; }
};

class UartDevice {
public:
    // The next loads of LSR return `lsr_script`'s values in order, then
    // every load returns `lsr_value`.
    UartDevice(const std::vector<std::uint32_t>& lsr_script, std::uint32_t lsr_value);

    // A register load or store at `offset` in the page; false when the
    // device refuses it (another register, or not a whole word).
    bool load(std::uint64_t offset, unsigned size, std::uint32_t& value);
    bool store(std::uint64_t offset, unsigned size, std::uint64_t value);

    // While the script has values left, the line status may still change.
    bool line_status_settled() const { return lsr_script_.empty(); }

    // The 16550 register at a page offset, for a refusal's text.
    static const char* register_name(std::uint64_t offset);

    const std::vector<UartAccess>& accesses() const { return accesses_; }
    const std::vector<std::uint8_t>& sent() const { return sent_; }
    // Called with every byte the UART sends, as it is sent.
    void on_byte(std::function<void(std::uint8_t)> sink) { sink_ = std::move(sink); }

private:
    std::deque<std::uint32_t> lsr_script_;
    std::uint32_t lsr_value_;
    std::vector<UartAccess> accesses_;
    std::vector<std::uint8_t> sent_;
    std::function<void(std::uint8_t)> sink_;
};

}  // namespace korvane
