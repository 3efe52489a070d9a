// Strict mode's memory map, and the close look at an access that the fast
// check does not pass: partial-word accesses, the first byte not owned, and
// the fault's text.
#include "board/strict_mode.h"

#include <algorithm>
#include <cstdio>

#include "board/mips.h"
#include "image/constants.h"

namespace korvane {

// Builds the loader's memory map, then judges the accesses that the inline check hands on and
// words the fault for one that is not owned. derive_memory_map takes the fixed bounds from the
// symbol map, and the kernel size and workspace length from the stream header. check_closely
// narrows a partial-word access to the bytes it touches, then accepts it or returns a Violation
// with area_of's text. frontier_ carries over from access to access and decides which kernel bytes
// may be read, so accesses must be checked in the order they run.
MemoryMap derive_memory_map(const SymbolMap* map, const Memory& memory, const LoadedImage& image) {
    if (!map)
        throw BoardError("strict mode needs the loader's map (its LOADER_* constants and loader_run): "
                         "none is loaded");
    auto need = [&](const char* name) {
        const Symbol* s = map->find(name);
        if (!s) throw BoardError(std::string("strict mode: the map has no ") + name);
        return s->address;
    };
    MemoryMap m;
    m.kernel = KERNEL_LOAD_ADDR;
    m.link = need("LOADER_LINK_ADDR");
    m.stream_start = need("LOADER_STREAM_START");
    m.stream_end = need("LOADER_STREAM_END");
    m.vars_start = need("LOADER_VARS_START");
    m.vars_end = need("LOADER_VARS_END");
    m.stack_top = need("LOADER_STACK_TOP");
    m.workspace = need("LOADER_WORKSPACE_ADDR");
    m.loader_run = need("loader_run");
    // Areas may be empty, hence the <=. The order keeps the subtractions of link from wrapping,
    // and area_of relies on it because it tests the bounds in ascending order.
    if (!(m.kernel < m.link && m.link <= m.stream_start && m.stream_start <= m.stream_end &&
          m.stream_end <= m.vars_start && m.vars_start <= m.vars_end && m.vars_end <= m.stack_top &&
          m.stack_top <= m.workspace && m.loader_run >= m.link && m.loader_run < m.stream_start))
        throw BoardError("strict mode: the map's areas are out of order (link " + hex32(m.link) + ", stream " +
                         hex32(m.stream_start) + ".." + hex32(m.stream_end) + ", variables " +
                         hex32(m.vars_start) + ".." + hex32(m.vars_end) + ", stack top " + hex32(m.stack_top) +
                         ", workspace " + hex32(m.workspace) + ", loader_run " + hex32(m.loader_run) + ")");
    // The header as the loaded image holds it (the loader reads the same
    // bytes from its relocated copy).
    std::uint32_t offset = m.stream_start - m.link, length = m.stream_end - m.stream_start;
    // An image that ends at or before the stream's offset gives 0, where the bare subtraction
    // would wrap. With offset 0x1200 and a longer stream, size 0x1000 gives 0 and size 0x1208
    // gives 8: enough for the properties byte, too few for the kernel size.
    std::uint32_t present = image.size > offset ? std::min(image.size - offset, length) : 0;
    std::uint8_t h[13] = {};
    std::uint32_t count = std::min<std::uint32_t>(present, 13);
    if (count) {
        if (memory.ram_offset(image.address + offset, count)) {
            auto bytes = memory.read(image.address + offset, count);
            std::copy(bytes.begin(), bytes.end(), h);
        } else {
            count = 0;
        }
    }
    if (count >= 1) m.properties = h[0];
    if (count == 13) {
        // Little-endian, so 00 10 00 00 is 4096. The cast on the top byte keeps a value of 0x80 or
        // more from shifting into an int's sign bit.
        std::uint32_t size = h[5] | h[6] << 8 | h[7] << 16 | std::uint32_t(h[8]) << 24;
        bool high_zero = (h[9] | h[10] | h[11] | h[12]) == 0;
        if (high_zero && size >= 1 && size <= KERNEL_MAX_SIZE) m.kernel_size = size;
    }
    // A refused size leaves kernel_size 0 and this area empty, so no store to the kernel's bytes
    // is owned.
    m.kernel_end = m.kernel + m.kernel_size;
    m.workspace_end = m.workspace;
    // The properties byte the loader takes is below 9 * 5 * 5; the decoder's
    // probabilities are 1846 + 768 << (lc + lp) words.
    if (m.properties && *m.properties < 225) {
        // Properties 93 give lc 3 and lp 3 / 9 = 0, so the workspace is 4 * (1846 + 6144) = 31960
        // bytes.
        unsigned lc = *m.properties % 9, lp = *m.properties % 45 / 9;
        m.workspace_end = m.workspace + 4 * (1846 + (768u << (lc + lp)));
    }
    return m;
}

// Each test relies on the ones before it having failed, so only an area's upper end is compared.
std::string StrictChecker::area_of(std::uint32_t a, bool store, Stage stage) const {
    const MemoryMap& m = map_;
    auto bytes = [](std::uint32_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); };
    if (a < m.kernel) return "below the kernel load address " + hex32(m.kernel);
    if (a < m.kernel_end) {
        if (store || stage != Stage::loader) return "in the kernel output region";
        // The image was loaded at the kernel address, so its old bytes reach as far above kernel
        // as vars_start lies above link.
        std::string what = a < m.kernel + (m.vars_start - m.link) ? "the stale loaded copy" : "RAM nobody wrote";
        if (frontier_ == m.kernel) return "in the kernel output region before any kernel byte is written: " + what;
        return "in the kernel output region at or above the end of the " + bytes(frontier_ - m.kernel) +
               " written so far (" + hex32(frontier_) + "): " + what;
    }
    if (a < m.link)
        return m.kernel_size ? "beyond the kernel's " + bytes(m.kernel_size) + " (which end at " +
                                   hex32(m.kernel_end) + ")"
                             : "in the kernel output region, which the stream header leaves empty";
    if (a < m.stream_start) return "in the relocated copy's code and texts";
    if (a < m.stream_end) return "in the relocated copy's stream";
    if (a < m.vars_start) return "in the fill behind the stream, which ends at " + hex32(m.stream_end);
    if (a < m.vars_end) return "in the loader variables";
    if (a < m.stack_top) return "in the loader stack";
    if (a < m.workspace_end) return "in the probability workspace";
    if (m.workspace_end == m.workspace)
        return "above the stack, where no workspace is used (properties byte refused)";
    return "beyond the probability workspace, which ends at " + hex32(m.workspace_end);
}

std::string StrictChecker::fetch_violation(std::uint32_t va, Stage stage) const {
    return "memory map: instruction fetch from " + hex32(va) + " (" + area_of(Memory::kseg0_view(va), false, stage) +
           ") once loader_run runs";
}

// Also gets owned aligned word stores that would raise frontier_, because swl or swr may have
// written only part of the word.
std::optional<Violation> StrictChecker::check_closely(bool store, std::uint32_t va, int size, std::int64_t value,
                                                      Stage stage, const BlockTracker& block,
                                                      const Memory& memory, const Cpu& cpu) {
    using namespace mips;
    const MemoryMap& m = map_;
    std::uint32_t a = Memory::kseg0_view(va);
    std::uint32_t end = a + static_cast<std::uint32_t>(size);
    const bool word = size == 4 && a % 4 == 0;
    bool ok = owned(store, a, end, stage);
    bool kernel_store = store && stage == Stage::loader && a >= m.kernel && end <= m.kernel_end;
    // lwl and lwr (and swl, swr) reach the hook as the whole aligned word:
    // take the bytes that the instructions themselves touch.  The hook does
    // not tell which instruction of the block made the access, but every
    // instruction of a block runs: when one of the block's partial-word
    // accesses to this word reaches past what the loader owns, that one is
    // the fault; when none does, all is well.
    std::optional<std::uint32_t> pc = block.find_access(va, store, memory, cpu);
    std::uint32_t shown = va;
    if (word) {
        bool partial = false;
        for (std::uint32_t at = block.addr(); at < block.addr() + block.size(); at += 4) {
            std::uint32_t w = 0;
            if (!memory.fetch(at, w)) break;
            auto op = memory_op(w);
            if (!op || !op->partial_word || op->store != store) continue;
            std::uint32_t ea = cpu.gpr(field_rs(w)) + static_cast<std::uint32_t>(field_imm(w));
            // Compared in the access's own segment, so a kseg1 address does not match a kseg0 one.
            if ((ea & ~3u) != (va & ~3u)) continue;
            std::uint32_t e = Memory::kseg0_view(ea);
            bool left = opcode(w) == op_lwl || opcode(w) == op_swl;  // from ea to the word's end
            // For an address ending in 1, the left form covers bytes 1 to 3 of the word and the
            // right form bytes 0 and 1.
            std::uint32_t lo = left ? e : e & ~3u, hi = left ? (e & ~3u) + 4 : e + 1;
            partial = true;
            if (!owned(store, lo, hi, stage)) {
                pc = at;
                a = lo;
                end = hi;
                // The fault's text names the lowest byte touched, in the segment the guest used.
                shown = left ? ea : ea & ~3u;
                size = static_cast<int>(hi - lo);
                ok = false;
                break;
            }
            // Overrides a refusal of the whole word: the bytes really touched are owned.
            ok = true;
            a = lo;
            end = hi;
        }
        // Narrowing can bring a store inside the kernel. If kernel_end is 6 bytes past an 8-byte
        // boundary, the word at 4 to 8 crosses it, but an swr at 5 writes only 4 to 6.
        if (partial) kernel_store = store && stage == Stage::loader && a >= m.kernel && end <= m.kernel_end;
    }
    if (ok) {
        // Only ever rises; a store below it rewrites bytes that are already readable. Raising it
        // too far would let later reads of stale bytes pass.
        if (kernel_store && end > frontier_) frontier_ = end;
        return std::nullopt;
    }
    // A 4-byte read at kernel + 0x100 with frontier_ at kernel + 0x102 stops at 0x102, and the
    // text then names that byte as well as the access. The scan goes no further than the last
    // byte.
    std::uint32_t first = a;  // the first byte that the loader does not own
    while (first + 1 < end && owned(store, first, first + 1, stage)) first++;
    std::string what = std::to_string(size) + "-byte " + (store ? "write" : "read");
    if (store) {
        char text[16];
        // Two hex digits a byte. The mask drops sign extension, so a one-byte store of -1 prints
        // as ff.
        std::snprintf(text, sizeof text, "%0*llx", size * 2,
                      static_cast<unsigned long long>(value) &
                          (size >= 4 ? 0xFFFFFFFFull : (1ull << (8 * size)) - 1));
        what += std::string(" of ") + text + " to ";
    } else {
        what += " from ";
    }
    what += hex32(shown) + " (" + (first != a ? "its byte at " + hex32(first) + " lies " : "") +
            area_of(first, store, stage) + ")" +
            (stage == Stage::startup ? " before loader_run" : " once loader_run runs");
    // pc stays empty when no instruction in the block was matched to the access.
    return Violation{pc, what};
}

}  // namespace korvane
