// The emulated board on Unicorn 2: RAM, UART, boot monitor, tracing and the
// outcome of a run.  See board.h for what the board offers.
#include "board/board.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <set>
#include <unordered_map>

#include "image/constants.h"

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;

std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Every Unicorn call goes through here: a failure becomes a BoardError with
// uc_strerror's text.
void uc_check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) throw BoardError(std::string(what) + ": " + uc_strerror(err));
}
#define UC_CHECK(call) uc_check((call), #call)

int gpr_id(unsigned n) { return UC_MIPS_REG_0 + static_cast<int>(n); }

// Instruction fields.
unsigned opcode(std::uint32_t w) { return w >> 26; }
unsigned field_rs(std::uint32_t w) { return (w >> 21) & 31; }
unsigned field_rt(std::uint32_t w) { return (w >> 16) & 31; }
unsigned field_rd(std::uint32_t w) { return (w >> 11) & 31; }
unsigned field_sel(std::uint32_t w) { return w & 7; }
std::int32_t field_imm(std::uint32_t w) { return static_cast<std::int16_t>(w & 0xFFFF); }

constexpr unsigned op_cache = 0x2F;
bool is_cache(std::uint32_t w) { return opcode(w) == op_cache; }
bool is_mtc0(std::uint32_t w) { return (w & 0xFFE007F8) == 0x40800000; }
bool is_mfc0(std::uint32_t w) { return (w & 0xFFE007F8) == 0x40000000; }
bool is_ehb(std::uint32_t w) { return w == 0x000000C0; }
bool is_sync(std::uint32_t w) { return (w & 0xFFFFF83F) == 0x0000000F; }
bool is_special(std::uint32_t w) {
    return is_cache(w) || is_mtc0(w) || is_mfc0(w) || is_ehb(w) || is_sync(w);
}

// A load or store: its width, and whether it is one of the unaligned word
// forms (lwl, lwr, swl, swr), which touch the word that holds the address.
struct MemoryOp {
    bool store;
    unsigned width;
    bool partial_word;
};
std::optional<MemoryOp> memory_op(std::uint32_t w) {
    switch (opcode(w)) {
        case 0x20: case 0x24: return MemoryOp{false, 1, false};  // lb, lbu
        case 0x21: case 0x25: return MemoryOp{false, 2, false};  // lh, lhu
        case 0x23: case 0x30: return MemoryOp{false, 4, false};  // lw, ll
        case 0x22: case 0x26: return MemoryOp{false, 4, true};   // lwl, lwr
        case 0x28: return MemoryOp{true, 1, false};              // sb
        case 0x29: return MemoryOp{true, 2, false};              // sh
        case 0x2B: case 0x38: return MemoryOp{true, 4, false};   // sw, sc
        case 0x2A: case 0x2E: return MemoryOp{true, 4, true};    // swl, swr
        default: return std::nullopt;
    }
}

// QEMU's MIPS exception numbers, as UC_HOOK_INTR reports them.
const char* exception_name(std::uint32_t intno) {
    switch (intno) {
        case 8: return "interrupt";
        case 12: return "address error on load or fetch (AdEL)";
        case 13: return "address error on store (AdES)";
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

// The monitor's stub in the boot ROM, and a one-instruction probe that reads
// Config (Unicorn has no register id for it).
constexpr std::uint32_t stub_offset = 0x000;
constexpr std::uint32_t probe_offset = 0x100;
constexpr unsigned reg_t0 = 8, reg_k0 = 26;
std::uint32_t lui(unsigned rt, std::uint32_t value) { return 0x3C000000 | rt << 16 | (value >> 16); }
std::uint32_t ori(unsigned rt, std::uint32_t value) {
    return 0x34000000 | rt << 21 | rt << 16 | (value & 0xFFFF);
}
std::uint32_t mtc0(unsigned rt, unsigned rd) { return 0x40800000 | rt << 16 | rd << 11; }
std::uint32_t mfc0(unsigned rt, unsigned rd) { return 0x40000000 | rt << 16 | rd << 11; }
constexpr std::uint32_t ehb_word = 0x000000C0, nop_word = 0;
std::uint32_t jr(unsigned rs) { return 0x00000008 | rs << 21; }
std::uint32_t clear(unsigned rd) { return 0x00000021 | rd << 11; }  // addu rd, zero, zero

constexpr std::uint64_t clock_check_blocks = 1 << 16;
// A block repeating with no register changed between two snapshots taken
// first_snapshot repeats apart is a halt.
constexpr std::uint64_t first_snapshot = 256;
constexpr std::uint64_t max_snapshot_interval = 1 << 16;

}  // namespace

const char* outcome_name(Outcome outcome) {
    switch (outcome) {
        case Outcome::handoff: return "handoff";
        case Outcome::halt: return "halt";
        case Outcome::fault: return "fault";
        case Outcome::timeout: return "timeout";
        case Outcome::stopped: return "stopped";
    }
    return "?";
}

struct Board::Impl {
    BoardConfig config;
    uc_engine* uc = nullptr;
    std::uint32_t ram_bytes = 0;
    std::uint8_t* ram = nullptr;
    std::array<std::uint32_t, board_map::boot_rom_size / 4> rom{};

    // What the monitor loaded.
    bool loaded = false;
    std::uint32_t image_addr = 0, image_size = 0, entry = 0;
    std::optional<SymbolMap> map;

    // Run state, kept across runs.
    bool started = false;
    std::uint64_t instructions = 0, monitor_instructions = 0;
    std::uint32_t block_addr = 0, block_size = 0;
    std::uint64_t block_start_count = 0;
    std::uint32_t earlier_addr = 0, earlier_size = 0;  // the block before block_addr
    std::uint64_t earlier_start_count = 0;
    std::uint64_t repeats = 0, spin_entry_count = 0;
    std::uint64_t next_snapshot = first_snapshot, snapshot_interval = first_snapshot;
    bool have_snapshot = false;
    std::array<std::uint32_t, 34> snapshot{};
    bool handoff_seen = false;
    std::optional<HandOff> handoff;
    std::optional<std::uint32_t> last_config_written;
    std::map<std::uint32_t, std::uint64_t> checkpoints;

    // Why the hooks stopped the emulation.
    enum class Stop { none, handoff, halt, fault, timeout, stopped } stop = Stop::none;
    std::string stop_text;
    std::uint32_t stop_pc = 0;

    // Per-run options.
    bool has_deadline = false;
    Clock::time_point deadline;
    std::uint64_t clock_blocks = 0, instruction_limit = 0;
    std::vector<std::uint32_t> pending_checkpoints;
    bool stop_armed = false;
    std::uint32_t stop_at = 0;
    uc_hook stop_hook = 0;
    bool routine_totals = false;
    std::vector<std::uint64_t> routine_counts;
    std::uint64_t unattributed = 0;
    std::unordered_map<std::uint32_t, int> block_routine;

    // Traces and the UART.
    std::vector<TraceEvent> events;
    std::vector<CacheOp> cache_ops;
    std::deque<std::uint32_t> lsr_script;
    std::vector<UartAccess> uart;
    std::vector<std::uint8_t> console;
    std::function<void(std::uint8_t)> sink;

    // A pending substitution of an mfc0's destination register.
    bool substitute = false;
    std::uint32_t substitute_pc = 0;
    unsigned substitute_reg = 0;
    std::uint32_t substitute_value = 0;

    bool probing = false, probe_failed = false;

    // Where the loader is: the start-up, loader_run and what it calls, or
    // the kernel after the hand-off.  Known once the map names loader_run.
    enum class Stage { startup, loader, kernel } stage = Stage::startup;
    bool loader_map = false;
    std::uint32_t loader_run_link = 0, loader_run_loaded = 0;
    // Strict mode: the map it enforces, one past the highest kernel byte
    // written so far, and its two memory hooks while they are in place.
    bool strict_on = false;
    MemoryMap memory;
    std::uint32_t frontier = 0;
    uc_hook strict_read_hook = 0, strict_write_hook = 0;

    ~Impl() {
        if (uc) uc_close(uc);
        std::free(ram);
    }

    // --- addresses ---------------------------------------------------------

    static bool in_rom(std::uint32_t va) {
        return va >= board_map::boot_rom && va - board_map::boot_rom < board_map::boot_rom_size;
    }
    // The physical address of a kseg0/kseg1 address, when `length` bytes
    // from it lie in RAM.
    std::optional<std::uint32_t> ram_offset(std::uint32_t va, std::size_t length) const {
        std::uint32_t segment = va & 0xE0000000;
        if (segment != board_map::kseg0 && segment != board_map::kseg1) return std::nullopt;
        std::uint32_t physical = va & 0x1FFFFFFF;
        if (physical > ram_bytes || length > ram_bytes - physical) return std::nullopt;
        return physical;
    }
    std::uint32_t ram_checked(std::uint32_t va, std::size_t length) const {
        auto physical = ram_offset(va, length);
        if (!physical)
            throw BoardError(std::to_string(length) + " bytes at " + hex32(va) +
                             " do not lie in RAM (kseg0 or kseg1, " + std::to_string(ram_bytes) +
                             " bytes)");
        return *physical;
    }
    bool fetch(std::uint32_t va, std::uint32_t& word) const {
        if (in_rom(va)) {
            word = rom[(va - board_map::boot_rom) / 4];
            return true;
        }
        auto physical = ram_offset(va & ~3u, 4);
        if (!physical) return false;
        const std::uint8_t* p = ram + *physical;
        word = std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        return true;
    }

    // Register access from inside hooks, where nothing may throw.
    std::uint32_t gpr(unsigned n) {
        std::uint32_t value = 0;
        if (n != 0) uc_reg_read(uc, gpr_id(n), &value);
        return value;
    }

    // --- stopping ----------------------------------------------------------

    void stop_with(Stop why, std::uint32_t pc, std::string text) {
        if (stop != Stop::none) return;  // the first reason stands
        stop = why;
        stop_pc = pc;
        stop_text = std::move(text);
        uc_emu_stop(uc);
    }

    // The instruction of the current block that made an access to `address`
    // (or, with address unset, a misaligned one), using the registers as they
    // are now: the instructions before it have run, it and those after it
    // have not.  Unicorn does not report the exact pc of a data access.
    std::optional<std::uint32_t> find_access(std::optional<std::uint32_t> address,
                                             std::optional<bool> store) {
        for (std::uint32_t pc = block_addr; pc < block_addr + block_size; pc += 4) {
            std::uint32_t w = 0;
            if (!fetch(pc, w)) break;
            auto op = memory_op(w);
            if (!op || (store && op->store != *store)) continue;
            std::uint32_t ea = gpr(field_rs(w)) + static_cast<std::uint32_t>(field_imm(w));
            if (address) {
                bool same = op->partial_word ? (ea & ~3u) == (*address & ~3u) : ea == *address;
                if (same) return pc;
            } else if (!op->partial_word && ea % op->width != 0) {
                return pc;
            }
        }
        return std::nullopt;
    }

    void fault_at(std::optional<std::uint32_t> pc, const std::string& text) {
        std::uint32_t where = pc.value_or(block_addr);
        if (pc && *pc >= block_addr && *pc < block_addr + block_size)
            instructions = block_start_count + (*pc - block_addr) / 4;
        std::string full = text + (pc ? " at pc " + hex32(*pc)
                                      : " in the block at " + hex32(block_addr));
        stop_with(Stop::fault, where, full);
    }

    // --- hooks -------------------------------------------------------------

    void on_block(std::uint32_t addr, std::uint32_t size) {
        if (probing) return;
        if (in_rom(addr)) {
            monitor_instructions += size / 4;
            earlier_size = 0;
            block_addr = addr;
            block_size = size;
            return;
        }
        // The hand-off: the kernel's first byte, coming from the relocated copy.
        if (!handoff_seen && addr == KERNEL_LOAD_ADDR && block_addr >= LOADER_LINK_ADDR &&
            !in_rom(block_addr)) {
            handoff_seen = true;
            HandOff h;
            h.pc = addr;
            for (unsigned n = 0; n < 4; ++n) h.args[n] = gpr(4 + n);
            h.sp = gpr(29);
            h.ra = gpr(31);
            uc_reg_read(uc, UC_MIPS_REG_CP0_STATUS, &h.status);
            h.instructions = instructions;
            handoff = h;
            enter_stage(Stage::kernel);
            stop_with(Stop::handoff, addr, "");
            return;
        }
        if (stage == Stage::startup && loader_map &&
            (addr == loader_run_link || addr == loader_run_loaded))
            enter_stage(Stage::loader);
        if (strict_on && stage == Stage::loader && !fetch_allowed(addr)) {
            stop_with(Stop::fault, addr,
                      "memory map: instruction fetch from " + hex32(addr) + " (" +
                          area_of(kseg0_view(addr), false) + ") once loader_run runs");
            return;
        }
        if (instruction_limit && instructions >= instruction_limit) {
            stop_with(Stop::timeout, addr,
                      "instruction limit of " + std::to_string(instruction_limit) + " reached");
            return;
        }
        if (has_deadline && ++clock_blocks >= clock_check_blocks) {
            clock_blocks = 0;
            if (Clock::now() >= deadline) {
                stop_with(Stop::timeout, addr, "wall-clock limit reached");
                return;
            }
        }
        if (!pending_checkpoints.empty()) {
            for (auto it = pending_checkpoints.begin(); it != pending_checkpoints.end();) {
                if (*it >= addr && *it - addr < size) {
                    checkpoints[*it] = instructions + (*it - addr) / 4;
                    it = pending_checkpoints.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // A halt: the same block again and again with no register changing.
        // While the line status script has values left, the device may still
        // change what a loop sees, so nothing counts as a halt.
        if (addr == block_addr) {
            // Control first reached the spin either at the start of its
            // first own run, or inside the block before it.
            if (repeats++ == 0)
                spin_entry_count = addr >= earlier_addr && addr - earlier_addr < earlier_size
                                       ? earlier_start_count + (addr - earlier_addr) / 4
                                       : block_start_count;
            if (repeats == next_snapshot) {
                std::array<std::uint32_t, 34> now{};
                read_state(now);
                if (have_snapshot && now == snapshot && lsr_script.empty()) {
                    instructions = spin_entry_count;
                    stop_with(Stop::halt, addr, "");
                    return;
                }
                // A loop that keeps changing its registers is looked at
                // less and less often.
                if (have_snapshot) snapshot_interval = std::min(snapshot_interval * 2, max_snapshot_interval);
                next_snapshot = repeats + snapshot_interval;
                snapshot = now;
                have_snapshot = true;
            }
        } else {
            repeats = 0;
            next_snapshot = first_snapshot;
            snapshot_interval = first_snapshot;
            have_snapshot = false;
        }
        if (routine_totals) attribute(addr, size / 4);
        earlier_addr = block_addr;
        earlier_size = block_size;
        earlier_start_count = block_start_count;
        block_start_count = instructions;
        instructions += size / 4;
        block_addr = addr;
        block_size = size;
    }

    void read_state(std::array<std::uint32_t, 34>& out) {
        int ids[34];
        void* values[34];
        for (int n = 0; n < 32; ++n) ids[n] = gpr_id(n);
        ids[32] = UC_MIPS_REG_HI;
        ids[33] = UC_MIPS_REG_LO;
        for (int n = 0; n < 34; ++n) values[n] = &out[n];
        uc_reg_read_batch(uc, ids, values, 34);
    }

    // The link address of an address in the loaded copy, while that copy is
    // still the loader's (up to the hand-off).
    std::uint32_t link_view(std::uint32_t addr) const {
        if (!handoff_seen && addr >= image_addr && addr - image_addr < image_size)
            return LOADER_LINK_ADDR + (addr - image_addr);
        return addr;
    }
    // The routine that holds `addr`.  With the loader's map (one that names
    // loader_run): the start-up runs in either copy; once loader_run runs,
    // only the relocated copy is the loader's code, and after the hand-off
    // none of it is: the kernel overwrote the loaded copy.
    const Symbol* routine_of(std::uint32_t addr) const {
        if (!map) return nullptr;
        if (loader_map) {
            if (stage == Stage::kernel) return nullptr;
            if (stage == Stage::loader) return addr >= LOADER_LINK_ADDR ? map->routine_at(addr) : nullptr;
        }
        if (const Symbol* s = map->routine_at(addr)) return s;
        return map->routine_at(link_view(addr));
    }

    void enter_stage(Stage next) {
        stage = next;
        block_routine.clear();  // the names of blocks change with the stage
    }

    // --- strict mode -------------------------------------------------------

    std::uint32_t kseg0_view(std::uint32_t va) const {
        std::uint32_t segment = va & 0xE0000000;
        if (segment != board_map::kseg0 && segment != board_map::kseg1) return va;
        return board_map::kseg0 | (va & 0x1FFFFFFF);
    }

    bool fetch_allowed(std::uint32_t va) const {
        std::uint32_t a = kseg0_view(va);
        return in_rom(va) || (a >= memory.link && a < memory.stream_start);
    }

    // Where a kseg0 address lies in the memory map, for a fault's text.
    std::string area_of(std::uint32_t a, bool store) const {
        const MemoryMap& m = memory;
        auto bytes = [](std::uint32_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); };
        if (a < m.kernel) return "below the kernel load address " + hex32(m.kernel);
        if (a < m.kernel_end) {
            if (store || stage != Stage::loader) return "in the kernel output region";
            std::string what = a < m.kernel + (m.vars_start - m.link) ? "the stale loaded copy" : "RAM nobody wrote";
            if (frontier == m.kernel) return "in the kernel output region before any kernel byte is written: " + what;
            return "in the kernel output region at or above the end of the " + bytes(frontier - m.kernel) +
                   " written so far (" + hex32(frontier) + "): " + what;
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

    // Whether the loader owns [a, end) (kseg0) for this access at this stage.
    // The kernel's bytes and the workspace take nearly all accesses.
    bool owned(bool store, std::uint32_t a, std::uint32_t end) const {
        const MemoryMap& m = memory;
        if (stage == Stage::startup) return !store || (a >= m.link && end <= m.vars_end);
        if (a >= m.workspace && end <= m.workspace_end) return true;
        if (store) {
            if (a >= m.kernel && end <= m.kernel_end) return true;
            return a >= m.vars_start && end <= m.stack_top;
        }
        if (a >= m.kernel && end <= frontier) return true;
        if (a >= m.link && end <= m.stream_end) return true;
        return a >= m.vars_start && end <= m.stack_top;
    }

    // Every RAM load and store while the loader runs.
    void on_access(bool store, std::uint32_t va, int size, std::int64_t value) {
        if (probing || stop != Stop::none || stage == Stage::kernel) return;
        std::uint32_t segment = va & 0xE0000000;
        if (segment != board_map::kseg0 && segment != board_map::kseg1) return;
        if ((va & 0x1FFFFFFF) >= ram_bytes) return;  // the unmapped hook reports it
        std::uint32_t a = board_map::kseg0 | (va & 0x1FFFFFFF);
        std::uint32_t end = a + static_cast<std::uint32_t>(size);
        const MemoryMap& m = memory;
        const bool word = size == 4 && a % 4 == 0;
        bool ok = owned(store, a, end);
        bool kernel_store = store && stage == Stage::loader && a >= m.kernel && end <= m.kernel_end;
        if (ok && !(kernel_store && end > frontier && word)) {
            if (kernel_store && end > frontier) frontier = end;
            return;
        }
        // lwl and lwr (and swl, swr) reach the hook as the whole aligned
        // word: take the bytes that the instructions themselves touch.  The
        // hook does not tell which instruction of the block made the access,
        // but every instruction of a block runs: when one of the block's
        // partial-word accesses to this word reaches past what the loader
        // owns, that one is the fault; when none does, all is well.
        std::optional<std::uint32_t> pc = find_access(va, store);
        std::uint32_t shown = va;
        if (word) {
            bool partial = false;
            for (std::uint32_t at = block_addr; at < block_addr + block_size; at += 4) {
                std::uint32_t w = 0;
                if (!fetch(at, w)) break;
                auto op = memory_op(w);
                if (!op || !op->partial_word || op->store != store) continue;
                std::uint32_t ea = gpr(field_rs(w)) + static_cast<std::uint32_t>(field_imm(w));
                if ((ea & ~3u) != (va & ~3u)) continue;
                std::uint32_t e = board_map::kseg0 | (ea & 0x1FFFFFFF);
                bool left = opcode(w) == 0x22 || opcode(w) == 0x2A;  // lwl, swl: from ea to the word's end
                std::uint32_t lo = left ? e : e & ~3u, hi = left ? (e & ~3u) + 4 : e + 1;
                partial = true;
                if (!owned(store, lo, hi)) {
                    pc = at;
                    a = lo;
                    end = hi;
                    shown = left ? ea : ea & ~3u;
                    size = static_cast<int>(hi - lo);
                    ok = false;
                    break;
                }
                ok = true;
                a = lo;
                end = hi;
            }
            if (partial) kernel_store = store && stage == Stage::loader && a >= m.kernel && end <= m.kernel_end;
        }
        if (ok) {
            if (kernel_store && end > frontier) frontier = end;
            return;
        }
        std::uint32_t first = a;  // the first byte that the loader does not own
        while (first + 1 < end && owned(store, first, first + 1)) first++;
        std::string what = std::to_string(size) + "-byte " + (store ? "write" : "read");
        if (store) {
            char text[16];
            std::snprintf(text, sizeof text, "%0*llx", size * 2,
                          static_cast<unsigned long long>(value) &
                              (size >= 4 ? 0xFFFFFFFFull : (1ull << (8 * size)) - 1));
            what += std::string(" of ") + text + " to ";
        } else {
            what += " from ";
        }
        what += hex32(shown) + " (" + (first != a ? "its byte at " + hex32(first) + " lies " : "") +
                area_of(first, store) + ")" +
                (stage == Stage::startup ? " before loader_run" : " once loader_run runs");
        std::uint32_t where = pc.value_or(block_addr);
        if (pc && *pc >= block_addr && *pc < block_addr + block_size)
            instructions = block_start_count + (*pc - block_addr) / 4;
        const Symbol* routine = routine_of(where);
        stop_with(Stop::fault, where,
                  "memory map: " + what + (pc ? ", at pc " : ", in the block at ") + hex32(where) +
                      (routine ? " in " + routine->name : ""));
    }

    // The map's constants and loader_run, and from the stream header in the
    // loaded image the kernel size that the loader takes and the workspace
    // that the properties byte asks for.
    MemoryMap derive_memory_map() const {
        if (!map)
            throw BoardError("strict mode needs the loader's map (its LOADER_* constants and loader_run): "
                             "none is loaded");
        if (!loaded) throw BoardError("no image loaded");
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
        if (!(m.kernel < m.link && m.link <= m.stream_start && m.stream_start <= m.stream_end &&
              m.stream_end <= m.vars_start && m.vars_start <= m.vars_end && m.vars_end <= m.stack_top &&
              m.stack_top <= m.workspace && m.loader_run >= m.link && m.loader_run < m.stream_start))
            throw BoardError("strict mode: the map's areas are out of order (link " + hex32(m.link) +
                             ", stream " + hex32(m.stream_start) + ".." + hex32(m.stream_end) + ", variables " +
                             hex32(m.vars_start) + ".." + hex32(m.vars_end) + ", stack top " +
                             hex32(m.stack_top) + ", workspace " + hex32(m.workspace) + ", loader_run " +
                             hex32(m.loader_run) + ")");
        // The header as the loaded image holds it (the loader reads the same
        // bytes from its relocated copy).
        std::uint32_t offset = m.stream_start - m.link, length = m.stream_end - m.stream_start;
        std::uint32_t present = image_size > offset ? std::min(image_size - offset, length) : 0;
        std::uint8_t h[13] = {};
        std::uint32_t count = std::min<std::uint32_t>(present, 13);
        if (count) {
            auto physical = ram_offset(image_addr + offset, count);
            if (physical) std::memcpy(h, ram + *physical, count);
            else count = 0;
        }
        if (count >= 1) m.properties = h[0];
        if (count == 13) {
            std::uint32_t size = h[5] | h[6] << 8 | h[7] << 16 | std::uint32_t(h[8]) << 24;
            bool high_zero = (h[9] | h[10] | h[11] | h[12]) == 0;
            if (high_zero && size >= 1 && size <= KERNEL_MAX_SIZE) m.kernel_size = size;
        }
        m.kernel_end = m.kernel + m.kernel_size;
        m.workspace_end = m.workspace;
        if (m.properties && *m.properties < 225) {
            unsigned lc = *m.properties % 9, lp = *m.properties % 45 / 9;
            m.workspace_end = m.workspace + 4 * (1846 + (768u << (lc + lp)));
        }
        return m;
    }

    void strict_start() {
        memory = derive_memory_map();
        frontier = memory.kernel;
        strict_on = true;
        UC_CHECK(uc_hook_add(uc, &strict_read_hook, UC_HOOK_MEM_READ, reinterpret_cast<void*>(&access_cb),
                             this, board_map::kseg0, board_map::kseg1 + board_map::segment_size - 1));
        UC_CHECK(uc_hook_add(uc, &strict_write_hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&access_cb),
                             this, board_map::kseg0, board_map::kseg1 + board_map::segment_size - 1));
    }
    // At the hand-off: the kernel runs at full speed.
    void strict_stop() {
        if (strict_read_hook) uc_hook_del(uc, strict_read_hook);
        if (strict_write_hook) uc_hook_del(uc, strict_write_hook);
        strict_read_hook = strict_write_hook = 0;
        strict_on = false;
    }
    void attribute(std::uint32_t addr, std::uint32_t count) {
        auto it = block_routine.find(addr);
        if (it == block_routine.end()) {
            const Symbol* s = routine_of(addr);
            int index = s ? static_cast<int>(s - map->routines().data()) : -1;
            it = block_routine.emplace(addr, index).first;
        }
        if (it->second < 0)
            unattributed += count;
        else
            routine_counts[it->second] += count;
    }

    void apply_substitution(std::uint32_t pc) {
        if (substitute && pc == substitute_pc) {
            substitute = false;
            uc_reg_write(uc, gpr_id(substitute_reg), &substitute_value);
        }
    }

    void on_special(std::uint32_t pc) {
        if (probing) return;
        apply_substitution(pc);
        if (stop_armed && pc == stop_at) return;  // on_stop_point handles it
        std::uint32_t w = 0;
        if (!fetch(pc, w)) return;
        if (is_cache(w)) {
            std::uint32_t address = gpr(field_rs(w)) + static_cast<std::uint32_t>(field_imm(w));
            CacheOp op{field_rt(w), address, pc};
            cache_ops.push_back(op);
            TraceEvent e{TraceEvent::cache};
            e.pc = pc;
            e.op = op.op;
            e.address = address;
            events.push_back(e);
        } else if (is_mtc0(w)) {
            TraceEvent e{TraceEvent::mtc0};
            e.pc = pc;
            e.reg = field_rd(w);
            e.select = field_sel(w);
            e.value = gpr(field_rt(w));
            if (e.reg == cp0::config && e.select == 0) last_config_written = e.value;
            events.push_back(e);
        } else if (is_mfc0(w) && field_sel(w) == 0 && field_rt(w) != 0) {
            std::optional<std::uint32_t> value;
            if (field_rd(w) == cp0::status) value = config.status_read;
            if (field_rd(w) == cp0::config) value = config.config_read;
            if (value) {
                substitute = true;
                substitute_pc = pc + 4;
                substitute_reg = field_rt(w);
                substitute_value = *value;
            }
        } else if (is_ehb(w)) {
            TraceEvent e{TraceEvent::ehb};
            e.pc = pc;
            events.push_back(e);
        } else if (is_sync(w)) {
            TraceEvent e{TraceEvent::sync};
            e.pc = pc;
            events.push_back(e);
        }
    }

    void on_stop_point(std::uint32_t pc) {
        if (probing || !stop_armed || pc != stop_at) return;
        apply_substitution(pc);
        stop_armed = false;
        if (pc >= block_addr && pc < block_addr + block_size)
            instructions = block_start_count + (pc - block_addr) / 4;
        stop_with(Stop::stopped, pc, "");
    }

    void on_interrupt(std::uint32_t intno) {
        if (probing) {
            probe_failed = true;
            uc_emu_stop(uc);
            return;
        }
        std::string text = "exception " + std::to_string(intno) + " (" + exception_name(intno) + ")";
        std::optional<std::uint32_t> pc;
        if (intno == 12 || intno == 13) {
            if (block_addr & 3) {
                text += ": instruction fetch from misaligned address " + hex32(block_addr);
                pc = block_addr;
            } else {
                pc = find_access(std::nullopt, intno == 13);
                if (pc) {
                    std::uint32_t w = 0;
                    fetch(*pc, w);
                    std::uint32_t ea = gpr(field_rs(w)) + static_cast<std::uint32_t>(field_imm(w));
                    text += ": misaligned " + std::to_string(memory_op(w)->width) + "-byte " +
                            (intno == 13 ? "store to " : "load from ") + hex32(ea);
                }
            }
        } else if (block_size) {
            // These exceptions end the translated block: the last instruction raised it.
            pc = block_addr + block_size - 4;
        }
        fault_at(pc, text);
    }

    bool on_unmapped(uc_mem_type type, std::uint64_t address, int size, std::int64_t value) {
        if (probing) {
            probe_failed = true;
            return false;
        }
        std::uint32_t a = static_cast<std::uint32_t>(address);
        switch (type) {
            case UC_MEM_FETCH_UNMAPPED:
            case UC_MEM_FETCH_PROT:
                instructions = block_start_count + block_size / 4;
                stop_with(Stop::fault, a, "instruction fetch from unmapped address " + hex32(a));
                break;
            case UC_MEM_WRITE_PROT:
                fault_at(find_access(a, true),
                         std::to_string(size) + "-byte write to the boot ROM at " + hex32(a));
                break;
            case UC_MEM_WRITE_UNMAPPED:
                fault_at(find_access(a, true),
                         std::to_string(size) + "-byte write of " +
                             hex32(static_cast<std::uint32_t>(value)) + " to unmapped address " +
                             hex32(a));
                break;
            default:
                fault_at(find_access(a, false),
                         std::to_string(size) + "-byte read from unmapped address " + hex32(a));
                break;
        }
        return false;
    }

    static const char* uart_register(std::uint64_t offset) {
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
    void uart_refused(bool store, std::uint64_t offset, unsigned size) {
        std::uint32_t a = board_map::uart_base + static_cast<std::uint32_t>(offset);
        auto pc = find_access(a, store);
        fault_at(pc, std::string("UART: ") + std::to_string(size) + "-byte " +
                         (store ? "store to" : "load from") + " offset 0x" +
                         hex32(static_cast<std::uint32_t>(offset)).substr(6) + " (" +
                         uart_register(offset) + ") is not allowed");
    }
    std::uint64_t uart_read(std::uint64_t offset, unsigned size) {
        if (probing || stop != Stop::none) return 0;
        if (offset != board_map::uart_lsr || size != 4) {
            uart_refused(false, offset, size);
            return 0;
        }
        std::uint32_t value = config.lsr_value;
        if (!lsr_script.empty()) {
            value = lsr_script.front();
            lsr_script.pop_front();
        }
        uart.push_back({UartAccess::lsr_load, value});
        return value;
    }
    void uart_write(std::uint64_t offset, unsigned size, std::uint64_t value) {
        if (probing || stop != Stop::none) return;
        if (offset != board_map::uart_thr || size != 4) {
            uart_refused(true, offset, size);
            return;
        }
        std::uint32_t word = static_cast<std::uint32_t>(value);
        uart.push_back({UartAccess::thr_store, word});
        std::uint8_t byte = word & 0xFF;
        console.push_back(byte);
        if (sink) sink(byte);
    }

    // --- C entry points for Unicorn; nothing may throw through them --------

    static void block_cb(uc_engine*, std::uint64_t addr, std::uint32_t size, void* self) {
        auto* b = static_cast<Impl*>(self);
        try {
            b->on_block(static_cast<std::uint32_t>(addr), size);
        } catch (const std::exception& e) {
            b->stop_with(Stop::fault, static_cast<std::uint32_t>(addr), e.what());
        }
    }
    static void special_cb(uc_engine*, std::uint64_t addr, std::uint32_t, void* self) {
        auto* b = static_cast<Impl*>(self);
        try {
            b->on_special(static_cast<std::uint32_t>(addr));
        } catch (const std::exception& e) {
            b->stop_with(Stop::fault, static_cast<std::uint32_t>(addr), e.what());
        }
    }
    static void access_cb(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t value,
                          void* self) {
        auto* b = static_cast<Impl*>(self);
        try {
            b->on_access(type == UC_MEM_WRITE, static_cast<std::uint32_t>(address), size, value);
        } catch (const std::exception& e) {
            b->stop_with(Stop::fault, b->block_addr, e.what());
        }
    }
    static void stop_cb(uc_engine*, std::uint64_t addr, std::uint32_t, void* self) {
        static_cast<Impl*>(self)->on_stop_point(static_cast<std::uint32_t>(addr));
    }
    static void intr_cb(uc_engine*, std::uint32_t intno, void* self) {
        auto* b = static_cast<Impl*>(self);
        try {
            b->on_interrupt(intno);
        } catch (const std::exception& e) {
            b->stop_with(Stop::fault, b->block_addr, e.what());
        }
    }
    static bool unmapped_cb(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                            std::int64_t value, void* self) {
        auto* b = static_cast<Impl*>(self);
        try {
            return b->on_unmapped(type, address, size, value);
        } catch (const std::exception& e) {
            b->stop_with(Stop::fault, b->block_addr, e.what());
            return false;
        }
    }
    static std::uint64_t uart_read_cb(uc_engine*, std::uint64_t offset, unsigned size, void* self) {
        auto* b = static_cast<Impl*>(self);
        try {
            return b->uart_read(offset, size);
        } catch (const std::exception& e) {
            b->stop_with(Stop::fault, b->block_addr, e.what());
            return 0;
        }
    }
    static void uart_write_cb(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                              void* self) {
        auto* b = static_cast<Impl*>(self);
        try {
            b->uart_write(offset, size, value);
        } catch (const std::exception& e) {
            b->stop_with(Stop::fault, b->block_addr, e.what());
        }
    }

    // --- setting up a run --------------------------------------------------

    void hook_code(uc_hook& hook, void* callback, std::uint32_t address) {
        UC_CHECK(uc_hook_add(uc, &hook, UC_HOOK_CODE, callback, this, address, address));
    }

    // Hooks the special instructions of the image's code, in the loaded copy
    // and in the relocated copy.
    void hook_specials() {
        std::uint32_t length = std::min<std::uint32_t>(image_size, 0x10000);
        if (map) {
            const Symbol* texts = map->find("loader_texts");
            if (texts && texts->address > LOADER_LINK_ADDR &&
                texts->address - LOADER_LINK_ADDR <= image_size)
                length = texts->address - LOADER_LINK_ADDR;
        }
        std::set<std::uint32_t> offsets;
        for (std::uint32_t off = 0; off + 4 <= length; off += 4) {
            std::uint32_t w = 0;
            if (!fetch(image_addr + off, w) || !is_special(w)) continue;
            offsets.insert(off);
            if (is_mfc0(w) && field_sel(w) == 0 &&
                ((field_rd(w) == cp0::status && config.status_read) ||
                 (field_rd(w) == cp0::config && config.config_read)))
                offsets.insert(off + 4);
        }
        std::set<std::uint32_t> addresses;
        for (std::uint32_t off : offsets) {
            addresses.insert(image_addr + off);
            addresses.insert(LOADER_LINK_ADDR + off);
        }
        for (std::uint32_t a : addresses) {
            uc_hook hook;
            hook_code(hook, reinterpret_cast<void*>(&special_cb), a);
        }
    }

    void write_rom() {
        std::vector<std::uint32_t> stub = {
            lui(reg_t0, config.entry_config),    ori(reg_t0, config.entry_config),
            mtc0(reg_t0, cp0::config),           lui(reg_t0, config.entry_status),
            ori(reg_t0, config.entry_status),    mtc0(reg_t0, cp0::status),
            ehb_word,                            lui(reg_t0, entry),
            ori(reg_t0, entry),                  jr(reg_t0),
            clear(reg_t0),
        };
        std::copy(stub.begin(), stub.end(), rom.begin() + stub_offset / 4);
        rom[probe_offset / 4] = mfc0(reg_k0, cp0::config);
        rom[probe_offset / 4 + 1] = nop_word;
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t w : rom)
            for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back((w >> shift) & 0xFF);
        UC_CHECK(uc_mem_write(uc, board_map::boot_rom, bytes.data(), bytes.size()));
    }

    // Config as the core holds it, read by running the probe in the boot ROM
    // on a saved context; falls back to the last value written by mtc0 (or
    // the entry value) when the core cannot run it (user mode, say).
    std::uint32_t read_config() {
        uc_context* context = nullptr;
        UC_CHECK(uc_context_alloc(uc, &context));
        UC_CHECK(uc_context_save(uc, context));
        probing = true;
        probe_failed = false;
        uc_err err = uc_emu_start(uc, board_map::boot_rom + probe_offset,
                                  board_map::boot_rom + probe_offset + 4, 0, 0);
        std::uint32_t value = 0;
        uc_reg_read(uc, gpr_id(reg_k0), &value);
        probing = false;
        uc_err restored = uc_context_restore(uc, context);
        uc_context_free(context);
        UC_CHECK(restored);
        if (err != UC_ERR_OK || probe_failed) return last_config_written.value_or(config.entry_config);
        return value;
    }
};

// ----------------------------------------------------------------------------

Board::Board(const BoardConfig& config) : impl_(std::make_unique<Impl>()) {
    Impl& b = *impl_;
    b.config = config;
    if (config.ram_mib < 1 || config.ram_mib > board_map::max_ram_mib)
        throw BoardError("RAM of " + std::to_string(config.ram_mib) + " MiB: the board takes 1 to " +
                         std::to_string(board_map::max_ram_mib) + " MiB");
    b.ram_bytes = config.ram_mib << 20;
    b.ram = static_cast<std::uint8_t*>(std::aligned_alloc(4096, b.ram_bytes));
    if (!b.ram) throw BoardError("cannot allocate " + std::to_string(config.ram_mib) + " MiB of RAM");
    for (std::uint32_t p = 0; p < b.ram_bytes; p += 4) {
        std::uint32_t w = pattern_word(p);
        b.ram[p] = w >> 24;
        b.ram[p + 1] = w >> 16;
        b.ram[p + 2] = w >> 8;
        b.ram[p + 3] = w;
    }
    b.lsr_script.assign(config.lsr_script.begin(), config.lsr_script.end());

    UC_CHECK(uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &b.uc));
    UC_CHECK(uc_ctl_set_cpu_model(b.uc, UC_CPU_MIPS32_24KC));
    // Unicorn folds kseg0 and kseg1 onto the physical address, as the core
    // does: one mapping through kseg0 makes the same bytes appear at
    // 0xA0000000 as well (a second mapping there would overlap it).
    UC_CHECK(uc_mem_map_ptr(b.uc, board_map::kseg0, b.ram_bytes, UC_PROT_ALL, b.ram));
    UC_CHECK(uc_mmio_map(b.uc, board_map::uart_base, board_map::uart_page_size, &Impl::uart_read_cb,
                         &b, &Impl::uart_write_cb, &b));
    UC_CHECK(uc_mem_map(b.uc, board_map::boot_rom, board_map::boot_rom_size,
                        UC_PROT_READ | UC_PROT_EXEC));
    uc_hook hook;
    UC_CHECK(uc_hook_add(b.uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Impl::block_cb), &b, 1, 0));
    UC_CHECK(uc_hook_add(b.uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Impl::intr_cb), &b, 1, 0));
    UC_CHECK(uc_hook_add(b.uc, &hook, UC_HOOK_MEM_UNMAPPED | UC_HOOK_MEM_PROT,
                         reinterpret_cast<void*>(&Impl::unmapped_cb), &b, 1, 0));
}

Board::~Board() = default;

std::uint32_t Board::pattern_word(std::uint32_t physical) {
    // Opcode 0x3B is reserved on MIPS32r2: running untouched RAM faults.
    return 0xEC000000u | ((physical >> 2) & 0x03FFFFFFu);
}

void Board::load_elf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BoardError(path + ": cannot open the file");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    load_elf(bytes, path);
}

void Board::load_elf(const std::vector<std::uint8_t>& f, const std::string& name) {
    auto fail = [&](const std::string& what) { throw BoardError(name + ": " + what); };
    auto u16 = [&](std::size_t at) { return std::uint32_t(f[at]) << 8 | f[at + 1]; };
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(f[at]) << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3];
    };
    if (f.size() < 52 || std::memcmp(f.data(), "\x7f" "ELF", 4) != 0) fail("not an ELF file");
    if (f[4] != 1) fail("not a 32-bit ELF file (class " + std::to_string(f[4]) + ")");
    if (f[5] != 2) fail("not a big-endian ELF file (data encoding " + std::to_string(f[5]) + ")");
    if (u16(18) != 8) fail("not a MIPS executable (e_machine " + std::to_string(u16(18)) + ")");
    if (u16(16) != 2) fail("not an executable (e_type " + std::to_string(u16(16)) + ", want 2)");
    std::uint32_t entry = u32(24), phoff = u32(28), phentsize = u16(42), phnum = u16(44);
    if (phentsize != 32) fail("program header entries of " + std::to_string(phentsize) + " bytes, want 32");
    if (phoff > f.size() || std::uint64_t(phnum) * 32 > f.size() - phoff)
        fail("program header table runs past the end of the file");
    int loads = 0;
    std::uint32_t offset = 0, vaddr = 0, filesz = 0, memsz = 0;
    for (std::uint32_t i = 0; i < phnum; ++i) {
        std::size_t ph = phoff + i * 32;
        if (u32(ph) != 1) continue;  // PT_LOAD
        ++loads;
        offset = u32(ph + 4);
        vaddr = u32(ph + 8);
        filesz = u32(ph + 16);
        memsz = u32(ph + 20);
    }
    if (loads != 1) fail(std::to_string(loads) + " loadable segments, want exactly 1");
    if (offset > f.size() || filesz > f.size() - offset)
        fail("the segment's " + std::to_string(filesz) + " bytes at file offset " +
             std::to_string(offset) + " run past the end of the file (" + std::to_string(f.size()) +
             " bytes)");
    if (memsz < filesz) fail("p_memsz is smaller than p_filesz");
    Impl& b = *impl_;
    auto physical = b.ram_offset(vaddr, memsz);
    if (!physical || vaddr % 4)
        fail("the segment at " + hex32(vaddr) + " (" + std::to_string(memsz) +
             " bytes) does not lie word-aligned in RAM (" + std::to_string(b.ram_bytes) + " bytes)");
    if (!b.ram_offset(entry, 4) || entry % 4) fail("the entry " + hex32(entry) + " does not lie in RAM");
    std::memcpy(b.ram + *physical, f.data() + offset, filesz);
    std::memset(b.ram + *physical + filesz, 0, memsz - filesz);
    b.loaded = true;
    b.image_addr = vaddr;
    b.image_size = filesz;
    b.entry = entry;
}

void Board::load_raw(const std::vector<std::uint8_t>& bytes, std::uint32_t address) {
    Impl& b = *impl_;
    if (address % 4) throw BoardError("raw image at " + hex32(address) + ": not word-aligned");
    std::uint32_t physical = b.ram_checked(address, bytes.size());
    std::memcpy(b.ram + physical, bytes.data(), bytes.size());
    b.loaded = true;
    b.image_addr = address;
    b.image_size = static_cast<std::uint32_t>(bytes.size());
    b.entry = address;
}

void Board::load_map(const std::string& path) { impl_->map = SymbolMap::read(path); }
void Board::set_map(SymbolMap map) { impl_->map = std::move(map); }
const SymbolMap* Board::map() const { return impl_->map ? &*impl_->map : nullptr; }
MemoryMap Board::memory_map() const { return impl_->derive_memory_map(); }

RunResult Board::run(const RunOptions& options) {
    Impl& b = *impl_;
    if (!b.loaded) throw BoardError("no image loaded");
    std::uint32_t pc = 0;
    if (!b.started) {
        const Symbol* main = b.map ? b.map->find("loader_run") : nullptr;
        b.loader_map = main != nullptr;
        if (main) {
            b.loader_run_link = main->address;
            b.loader_run_loaded = b.image_addr + (main->address - LOADER_LINK_ADDR);
        }
        if (b.config.strict) b.strict_start();
        b.hook_specials();
        b.write_rom();
        for (unsigned n = 0; n < 4; ++n) UC_CHECK(uc_reg_write(b.uc, gpr_id(4 + n), &b.config.args[n]));
        pc = board_map::boot_rom + stub_offset;
        b.started = true;
    } else {
        UC_CHECK(uc_reg_read(b.uc, UC_MIPS_REG_PC, &pc));
    }

    // This run's options.
    auto start = Clock::now();
    b.has_deadline = options.timeout_seconds > 0;
    if (b.has_deadline)
        b.deadline = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(options.timeout_seconds));
    b.clock_blocks = 0;
    b.instruction_limit = options.instruction_limit;
    b.pending_checkpoints.clear();
    for (std::uint32_t cp : options.checkpoints)
        if (!b.checkpoints.count(cp)) b.pending_checkpoints.push_back(cp);
    b.routine_totals = options.routine_totals && b.map;
    if (b.routine_totals) b.routine_counts.assign(b.map->routines().size(), 0);
    b.unattributed = 0;
    if (options.stop_at) {
        b.stop_armed = true;
        b.stop_at = *options.stop_at;
        b.hook_code(b.stop_hook, reinterpret_cast<void*>(&Impl::stop_cb), b.stop_at);
    }

    RunResult result;
    for (;;) {
        b.stop = Impl::Stop::none;
        uc_err err = uc_emu_start(b.uc, pc, 0xFFFFFFFF, 0, 0);
        UC_CHECK(uc_reg_read(b.uc, UC_MIPS_REG_PC, &pc));
        if (b.stop == Impl::Stop::handoff) {
            b.strict_stop();
            b.handoff->config = b.read_config();
            if (options.run_kernel) continue;  // on into the kernel
        }
        if (b.stop == Impl::Stop::none) {
            b.stop_pc = pc;
            b.stop = Impl::Stop::fault;
            b.stop_text = err != UC_ERR_OK ? std::string("emulation failed: ") + uc_strerror(err)
                                           : "emulation ended unexpectedly";
            b.stop_text += " at pc " + hex32(pc);
        }
        break;
    }
    if (b.stop_hook) {
        uc_hook_del(b.uc, b.stop_hook);
        b.stop_hook = 0;
    }
    b.stop_armed = false;

    switch (b.stop) {
        case Impl::Stop::handoff: result.outcome = Outcome::handoff; break;
        case Impl::Stop::halt: result.outcome = Outcome::halt; break;
        case Impl::Stop::timeout: result.outcome = Outcome::timeout; break;
        case Impl::Stop::stopped: result.outcome = Outcome::stopped; break;
        default: result.outcome = Outcome::fault; break;
    }
    result.pc = b.stop_pc;
    result.fault = b.stop_text;
    if (const Symbol* s = b.routine_of(result.pc)) result.routine = s->name;
    result.handoff = b.handoff;
    result.registers = registers();
    result.instructions = b.instructions;
    result.monitor_instructions = b.monitor_instructions;
    result.checkpoints = b.checkpoints;
    if (b.routine_totals) {
        const auto& routines = b.map->routines();
        for (std::size_t i = 0; i < routines.size(); ++i)
            if (b.routine_counts[i]) result.routine_instructions[routines[i].name] += b.routine_counts[i];
        if (b.unattributed) result.routine_instructions["(outside the map)"] = b.unattributed;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

std::vector<std::uint8_t> Board::read(std::uint32_t address, std::size_t length) const {
    std::uint32_t physical = impl_->ram_checked(address, length);
    return std::vector<std::uint8_t>(impl_->ram + physical, impl_->ram + physical + length);
}

std::uint32_t Board::read_word(std::uint32_t address) const {
    auto b = read(address, 4);
    return std::uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

void Board::write(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    std::uint32_t physical = impl_->ram_checked(address, bytes.size());
    std::memcpy(impl_->ram + physical, bytes.data(), bytes.size());
}

void Board::write_word(std::uint32_t address, std::uint32_t value) {
    write(address, {std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8),
                    std::uint8_t(value)});
}

std::uint32_t Board::ram_size() const { return impl_->ram_bytes; }

Registers Board::registers() {
    Impl& b = *impl_;
    Registers r;
    for (unsigned n = 1; n < 32; ++n) UC_CHECK(uc_reg_read(b.uc, gpr_id(n), &r.gpr[n]));
    UC_CHECK(uc_reg_read(b.uc, UC_MIPS_REG_PC, &r.pc));
    UC_CHECK(uc_reg_read(b.uc, UC_MIPS_REG_HI, &r.hi));
    UC_CHECK(uc_reg_read(b.uc, UC_MIPS_REG_LO, &r.lo));
    UC_CHECK(uc_reg_read(b.uc, UC_MIPS_REG_CP0_STATUS, &r.status));
    r.config = b.started ? b.read_config() : b.config.entry_config;
    return r;
}

const std::vector<TraceEvent>& Board::events() const { return impl_->events; }
const std::vector<CacheOp>& Board::cache_ops() const { return impl_->cache_ops; }
const std::vector<std::uint8_t>& Board::console() const { return impl_->console; }
std::string Board::console_text() const {
    return std::string(impl_->console.begin(), impl_->console.end());
}
const std::vector<UartAccess>& Board::uart_accesses() const { return impl_->uart; }
void Board::on_console_byte(std::function<void(std::uint8_t)> sink) { impl_->sink = std::move(sink); }

}  // namespace korvane
