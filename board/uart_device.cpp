// The UART device's two registers and its record of what the guest did.
#include "board/uart_device.h"

namespace korvane {

// Answers status loads from a script and then a fixed value, and logs accepted accesses in order,
// with sent bytes also kept apart and passed to the sink. A refused access returns false before it
// changes any state.
UartDevice::UartDevice(const std::vector<std::uint32_t>& lsr_script, std::uint32_t lsr_value)
    : lsr_script_(lsr_script.begin(), lsr_script.end()), lsr_value_(lsr_value) {}

bool UartDevice::load(std::uint64_t offset, unsigned size, std::uint32_t& value) {
    if (offset != board_map::uart_lsr || size != 4) return false;
    value = lsr_value_;
    // With script {0, 1} and lsr_value 5, four loads return 0, 1, 5 and 5.
    if (!lsr_script_.empty()) {
        value = lsr_script_.front();
        lsr_script_.pop_front();
    }
    accesses_.push_back({UartAccess::lsr_load, value});
    return true;
}

bool UartDevice::store(std::uint64_t offset, unsigned size, std::uint64_t value) {
    if (offset != board_map::uart_thr || size != 4) return false;
    std::uint32_t word = static_cast<std::uint32_t>(value);
    // The log keeps the whole word, while only its low byte is sent: 0xFFFFFF80 sends 0x80.
    accesses_.push_back({UartAccess::thr_store, word});
    std::uint8_t byte = word & 0xFF;
    sent_.push_back(byte);
    if (sink_) sink_(byte);
    return true;
}

const char* UartDevice::register_name(std::uint64_t offset) {
    switch (offset) {
        case 0x00: return "RBR/THR";
        case 0x04: return "IER";
        case 0x08: return "IIR/FCR";
        case 0x0C: return "LCR";
        case 0x10: return "MCR";
        case 0x14: return "LSR";
        case 0x18: return "MSR";
        case 0x1C: return "SCR";
        default: return "no register";
    }
}

}  // namespace korvane
