// The board: wires the core, memory, boot monitor, UART, tracer, strict
// checker and profiler to Unicorn's hooks, and runs the guest.  Each hook
// is a trampoline into the unit that owns its event.
#include "board/board.h"

#include <unicorn/unicorn.h>

#include <chrono>

#include "board/block_tracker.h"
#include "board/boot_monitor.h"
#include "board/cpu.h"
#include "board/faults.h"
#include "board/host_file.h"
#include "board/loader_stage.h"
#include "board/profiler.h"
#include "image/constants.h"

namespace korvane {

// Turns Unicorn's callbacks into board events and keeps the state of a run. The constructor's
// wire() makes the lasting mappings and hooks; the first run's power_on() adds those that depend
// on the image. Block events drive the stage, limits, halt detection and instruction count, and
// the block tracker they feed lets the access and exception events find their pc. An event that
// ends the run goes through end_run(), which records the outcome and stops the core; Board::run()
// then picks it up once uc_emu_start returns.
struct Board::Impl {
    explicit Impl(const BoardConfig& c)
        : config(c), memory(c.ram_mib), uart(c.lsr_script, c.lsr_value), tracer(c.status_read, c.config_read) {}

    BoardConfig config;
    // Members are destroyed in reverse order, so the core goes away while the RAM it maps by
    // pointer is still allocated.
    Memory memory;  // before the core, which maps its RAM
    Cpu cpu;
    UartDevice uart;
    CodeTracer tracer;
    std::optional<LoadedImage> image;
    std::optional<SymbolMap> map;

    BlockTracker block;
    LoaderStage stage;
    HaltDetector halt;
    RunLimits limits;
    RunEnd end;
    Profiler profiler;
    std::optional<HandOff> handoff;
    std::optional<StrictChecker> strict;
    uc_hook strict_read_hook = 0, strict_write_hook = 0;
    std::optional<std::uint32_t> stop_at;
    uc_hook stop_hook = 0;
    // Chooses where run() begins, and whether registers() may use the probe in the boot ROM.
    bool started = false;
    // While the Config probe runs, no hook acts.
    bool probing = false, probe_failed = false;

    const SymbolMap* map_or_null() const { return map ? &*map : nullptr; }
    const Symbol* routine_of(std::uint32_t addr) const {
        return image ? stage.routine_of(addr, map_or_null(), *image) : nullptr;
    }

    void end_run(Outcome outcome, std::uint32_t pc, std::string text) {
        if (end.set(outcome, pc, std::move(text))) cpu.stop();
    }
    // A fault by the instruction at its pc (or somewhere in the current block).
    void report(const Fault& fault) {
        // enter() counted the whole block in advance, so the count is taken back to the fault. A
        // block at 0x80001000 entered at count 100 and faulting at 0x80001008 leaves 102.
        if (fault.pc) block.count_up_to(*fault.pc);
        end_run(Outcome::fault, fault.pc.value_or(block.addr()),
                fault.text + (fault.pc ? " at pc " + hex32(*fault.pc) : " in the block at " + hex32(block.addr())));
    }

    // --- events --------------------------------------------------------------

    void on_block(std::uint32_t addr, std::uint32_t size) {
        if (probing) return;
        // Stub blocks leave before the limits, halt detection and profiler see them, so none of
        // these work on monitor code.
        if (Memory::in_rom(addr)) {
            block.enter_monitor_block(addr, size);
            return;
        }
        // block.addr() is still the block that control came from. The return leaves the kernel's
        // first block uncounted; if the run goes on, the same block arrives again with handoff set
        // and is counted then.
        if (!handoff && is_handoff(addr, block.addr())) {
            record_handoff(addr);
            return;
        }
        // routine_of() answers through the stage, so an address may belong to another routine once
        // the stage changes; record_handoff() forgets the blocks for the same reason.
        if (stage.enters_loader(addr)) profiler.forget_blocks();
        if (strict && stage.stage() == Stage::loader && !strict->fetch_allowed(addr)) {
            end_run(Outcome::fault, addr, strict->fetch_violation(addr, stage.stage()));
            return;
        }
        // Limits are looked at only between blocks, so a run can overshoot: with a limit of 1000,
        // a block of 5 instructions that starts at 998 still runs whole, to 1003.
        if (RunLimits::Limit limit = limits.reached(block.instructions); limit != RunLimits::Limit::none) {
            end_run(Outcome::timeout, addr, limits.describe(limit, block.instructions));
            return;
        }
        profiler.checkpoints_in(addr, size, block.instructions);
        // A block that follows itself may be a spin. The first two arguments are callables, so the
        // detector can leave them unevaluated. arrival_count() covers a spin first entered from
        // inside a longer block: if that block began at 0x80001000 with count 50, a spin at
        // 0x80001008 was reached at 52.
        if (addr == block.addr()) {
            if (halt.repeats([&] { return block.arrival_count(addr); }, [&] { return uart.line_status_settled(); },
                             cpu)) {
                // Drops the rounds spent on recognising the spin, so the reported count does not
                // depend on how many there were.
                block.instructions = halt.spin_entry();
                end_run(Outcome::halt, addr, "");
                return;
            }
        } else {
            halt.moved_on();
        }
        profiler.attribute(addr, size / 4, [this](std::uint32_t a) { return routine_of(a); });
        // Must come last: the steps above need the previous block's address and a count that does
        // not yet include this block.
        block.enter(addr, size);
    }

    // Takes the registers as the kernel receives them. Config is left for run() to fill in,
    // because reading it means starting the core again, which has to wait until this run has
    // stopped.
    void record_handoff(std::uint32_t addr) {
        HandOff h;
        h.pc = addr;
        for (unsigned n = 0; n < 4; ++n) h.args[n] = cpu.gpr(mips::reg_a0 + n);
        h.sp = cpu.gpr(mips::reg_sp);
        h.ra = cpu.gpr(mips::reg_ra);
        h.status = cpu.status();
        h.instructions = block.instructions;
        handoff = h;
        stage.enter_kernel();
        profiler.forget_blocks();
        end_run(Outcome::handoff, addr, "");
    }

    void on_traced_instruction(std::uint32_t pc) {
        if (probing) return;
        tracer.apply_substitution(pc, cpu);
        // The instruction has not run yet. The next run starts at it with stop_at cleared, so it
        // is recorded then, and once.
        if (stop_at && pc == *stop_at) return;  // on_stop_point handles it
        tracer.on_instruction(pc, memory, cpu);
    }

    void on_stop_point(std::uint32_t pc) {
        if (probing || !stop_at || pc != *stop_at) return;
        tracer.apply_substitution(pc, cpu);
        // Clearing it makes the stop one-shot: the hook stays until run() removes it, but later
        // arrivals return at the test above.
        stop_at.reset();
        block.count_up_to(pc);
        end_run(Outcome::stopped, pc, "");
    }

    void on_ram_access(bool store, std::uint32_t va, int size, std::int64_t value) {
        // Accesses that still arrive after the outcome is set are not judged, so they cannot
        // compete with the fault already found.
        if (probing || end.ended() || !strict) return;
        auto violation = strict->check(store, va, size, value, stage.stage(), block, memory, cpu);
        if (!violation) return;
        // Without an exact pc the start of the block stands in, and the count stays at the whole
        // block.
        std::uint32_t where = violation->pc.value_or(block.addr());
        if (violation->pc) block.count_up_to(*violation->pc);
        const Symbol* routine = routine_of(where);
        end_run(Outcome::fault, where,
                "memory map: " + violation->what + (violation->pc ? ", at pc " : ", in the block at ") +
                    hex32(where) + (routine ? " in " + routine->name : ""));
    }

    // During the probe an exception is noted for read_config() and the core is stopped here by
    // hand. on_unmapped() needs no such stop, because its callback returns false and that ends the
    // emulation.
    void on_exception(std::uint32_t intno) {
        if (probing) {
            probe_failed = true;
            cpu.stop();
            return;
        }
        report(exception_fault(intno, block, memory, cpu));
    }

    void on_unmapped(uc_mem_type type, std::uint64_t address, int size, std::int64_t value) {
        if (probing) {
            probe_failed = true;
            return;
        }
        std::uint32_t a = static_cast<std::uint32_t>(address);
        if (type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT) {
            // A failed fetch happens after the current block has run to its end, so all of it
            // counts, and the pc reported is the address that could not be fetched.
            block.count_whole_block();
            end_run(Outcome::fault, a, "instruction fetch from unmapped address " + hex32(a));
            return;
        }
        report(unmapped_access_fault(type, a, size, value, block, memory, cpu));
    }

    std::uint64_t on_uart_load(std::uint64_t offset, unsigned size) {
        // Returns before the device is touched, so such a load uses up no value of the line status
        // script.
        if (probing || end.ended()) return 0;
        std::uint32_t value = 0;
        if (!uart.load(offset, size, value)) report(uart_refusal_fault(false, offset, size, block, memory, cpu));
        return value;
    }
    void on_uart_store(std::uint64_t offset, unsigned size, std::uint64_t value) {
        if (probing || end.ended()) return;
        if (!uart.store(offset, size, value)) report(uart_refusal_fault(true, offset, size, block, memory, cpu));
    }

    // --- Unicorn's callbacks; nothing may throw through them -----------------

    template <typename Event>
    static void guarded(Impl* b, std::uint32_t pc, Event event) {
        // A std::exception becomes the run's fault with its message as the text. The pc is the
        // hooked address for the block and traced callbacks, and the start of the current block
        // for the others.
        try {
            event();
        } catch (const std::exception& e) {
            b->end_run(Outcome::fault, pc, e.what());
        }
    }
    static void block_cb(uc_engine*, std::uint64_t addr, std::uint32_t size, void* self) {
        auto* b = static_cast<Impl*>(self);
        guarded(b, static_cast<std::uint32_t>(addr), [&] { b->on_block(static_cast<std::uint32_t>(addr), size); });
    }
    static void traced_cb(uc_engine*, std::uint64_t addr, std::uint32_t, void* self) {
        auto* b = static_cast<Impl*>(self);
        guarded(b, static_cast<std::uint32_t>(addr), [&] { b->on_traced_instruction(static_cast<std::uint32_t>(addr)); });
    }
    static void stop_cb(uc_engine*, std::uint64_t addr, std::uint32_t, void* self) {
        static_cast<Impl*>(self)->on_stop_point(static_cast<std::uint32_t>(addr));
    }
    // Serves both strict hooks; the type tells a store from a load.
    static void access_cb(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t value,
                          void* self) {
        auto* b = static_cast<Impl*>(self);
        guarded(b, b->block.addr(), [&] {
            b->on_ram_access(type == UC_MEM_WRITE, static_cast<std::uint32_t>(address), size, value);
        });
    }
    static void exception_cb(uc_engine*, std::uint32_t intno, void* self) {
        auto* b = static_cast<Impl*>(self);
        guarded(b, b->block.addr(), [&] { b->on_exception(intno); });
    }
    static bool unmapped_cb(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t value,
                            void* self) {
        auto* b = static_cast<Impl*>(self);
        guarded(b, b->block.addr(), [&] { b->on_unmapped(type, address, size, value); });
        // on_unmapped() has recorded the outcome by now, so run() ignores the error that
        // uc_emu_start returns for this.
        return false;  // the access fails: the run ends with the fault
    }
    static std::uint64_t uart_load_cb(uc_engine*, std::uint64_t offset, unsigned size, void* self) {
        auto* b = static_cast<Impl*>(self);
        // Stays 0 if the event throws, so the guest still gets a defined value.
        std::uint64_t value = 0;
        guarded(b, b->block.addr(), [&] { value = b->on_uart_load(offset, size); });
        return value;
    }
    static void uart_store_cb(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* self) {
        auto* b = static_cast<Impl*>(self);
        guarded(b, b->block.addr(), [&] { b->on_uart_store(offset, size, value); });
    }

    // --- wiring ----------------------------------------------------------------

    void wire() {
        uc_engine* uc = cpu.engine();
        // Unicorn folds kseg0 and kseg1 onto the physical address, as the core
        // does: one mapping through kseg0 makes the same bytes appear at
        // 0xA0000000 as well (a second mapping there would overlap it).
        UC_CHECK(uc_mem_map_ptr(uc, board_map::kseg0, memory.ram_size(), UC_PROT_ALL, memory.ram()));
        // The callbacks receive offsets from the start of the page, not guest addresses.
        UC_CHECK(uc_mmio_map(uc, board_map::uart_base, board_map::uart_page_size, &uart_load_cb, this,
                             &uart_store_cb, this));
        // There is no write permission, so a guest store here ends in unmapped_cb through
        // UC_HOOK_MEM_PROT, while power_on() can still fill the page with uc_mem_write.
        UC_CHECK(uc_mem_map(uc, board_map::boot_rom, board_map::boot_rom_size, UC_PROT_READ | UC_PROT_EXEC));
        uc_hook hook;
        // A begin address above the end (1 and 0) makes a hook cover all addresses. The handles
        // are not kept, since these hooks stay for the life of the engine.
        UC_CHECK(uc_hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&block_cb), this, 1, 0));
        UC_CHECK(uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&exception_cb), this, 1, 0));
        UC_CHECK(uc_hook_add(uc, &hook, UC_HOOK_MEM_UNMAPPED | UC_HOOK_MEM_PROT,
                             reinterpret_cast<void*>(&unmapped_cb), this, 1, 0));
    }

    void hook_code(uc_hook& hook, void* callback, std::uint32_t address) {
        // Equal begin and end addresses limit the callback to one instruction, so the rest of the
        // code does not pay for it.
        UC_CHECK(uc_hook_add(cpu.engine(), &hook, UC_HOOK_CODE, callback, this, address, address));
    }

    void strict_start() {
        strict.emplace(derive_memory_map(map_or_null(), memory, *image));
        uc_engine* uc = cpu.engine();
        // The end is inclusive, hence the minus one. A single range from the bottom of kseg0 to
        // the top of kseg1 covers both views of RAM.
        const std::uint64_t ram_end = std::uint64_t(board_map::kseg1) + board_map::segment_size - 1;
        UC_CHECK(uc_hook_add(uc, &strict_read_hook, UC_HOOK_MEM_READ, reinterpret_cast<void*>(&access_cb), this,
                             board_map::kseg0, ram_end));
        UC_CHECK(uc_hook_add(uc, &strict_write_hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&access_cb), this,
                             board_map::kseg0, ram_end));
    }
    // At the hand-off: the kernel runs at full speed.
    void strict_stop() {
        // A zero handle means no hook was added, so this does nothing harmful without strict mode.
        // run() calls it after uc_emu_start has returned, so no hook is removed from within its
        // own callback.
        if (strict_read_hook) uc_hook_del(cpu.engine(), strict_read_hook);
        if (strict_write_hook) uc_hook_del(cpu.engine(), strict_write_hook);
        strict_read_hook = strict_write_hook = 0;
        strict.reset();
    }

    // The first run: strict mode, the traced instructions, the ROM and the
    // boot arguments.
    void power_on() {
        // Everything here uses the image, map and configuration as they are at the first run. The
        // stub is built with the image's entry address, so an image loaded later does not change
        // where it jumps.
        stage.locate(map_or_null(), *image);
        if (config.strict) strict_start();
        for (std::uint32_t a : tracer.scan(memory, *image, map_or_null(), LOADER_LINK_ADDR)) {
            uc_hook hook;
            hook_code(hook, reinterpret_cast<void*>(&traced_cb), a);
        }
        write_boot_rom(memory, config.entry_config, config.entry_status, image->entry);
        // The stub is written to Memory's own copy of the ROM; the engine's page is a separate
        // mapping and needs the bytes copied in.
        std::vector<std::uint8_t> rom = memory.rom_bytes();
        UC_CHECK(uc_mem_write(cpu.engine(), board_map::boot_rom, rom.data(), rom.size()));
        for (unsigned n = 0; n < 4; ++n)
            UC_CHECK(uc_reg_write(cpu.engine(), Cpu::gpr_id(mips::reg_a0 + n), &config.args[n]));
        started = true;
    }

    // Config as the core holds it, read by running the probe in the boot ROM
    // on a saved context; falls back to the last value written by mtc0 (or
    // the entry value) when the core cannot run it (user mode, say).
    std::uint32_t read_config() {
        uc_engine* uc = cpu.engine();
        uc_context* context = nullptr;
        UC_CHECK(uc_context_alloc(uc, &context));
        UC_CHECK(uc_context_save(uc, context));
        // Set around the probe so that its block, exceptions and accesses leave the counts, the
        // halt detector and the outcome alone.
        probing = true;
        probe_failed = false;
        // The end address lies one instruction past the start, so just one instruction runs.
        uc_err err = uc_emu_start(uc, boot_rom::config_probe, boot_rom::config_probe + 4, 0, 0);
        // Has to be read before the restore, which brings back the guest's own k0.
        std::uint32_t value = cpu.gpr(mips::reg_k0);
        probing = false;
        uc_err restored = uc_context_restore(uc, context);
        // Freed before the result is checked, so a failed restore does not leak the context when
        // UC_CHECK throws.
        uc_context_free(context);
        UC_CHECK(restored);
        if (err != UC_ERR_OK || probe_failed) return tracer.config_written().value_or(config.entry_config);
        return value;
    }
};

// ----------------------------------------------------------------------------

Board::Board(const BoardConfig& config) : impl_(std::make_unique<Impl>(config)) { impl_->wire(); }

// Defined here because unique_ptr needs the complete Impl to delete it.
Board::~Board() = default;

void Board::load_elf(const std::string& path) { load_elf(read_host_file(path), path); }

void Board::load_elf(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    // The qualified name is needed: inside the class, load_elf would find the members and not the
    // free function.
    impl_->image = korvane::load_elf(impl_->memory, bytes, name);
}

void Board::load_raw(const std::vector<std::uint8_t>& bytes, std::uint32_t address) {
    impl_->image = korvane::load_raw(impl_->memory, bytes, address);
}

void Board::load_map(const std::string& path) { impl_->map = SymbolMap::read(path); }
void Board::set_map(SymbolMap map) { impl_->map = std::move(map); }
const SymbolMap* Board::map() const { return impl_->map_or_null(); }
const LoadedImage* Board::image() const { return impl_->image ? &*impl_->image : nullptr; }

MemoryMap Board::memory_map() const {
    // Only a map without an image is refused here. With no map, derive_memory_map() gets a null
    // map and reports that itself.
    if (impl_->map && !impl_->image) throw BoardError("no image loaded");
    return derive_memory_map(impl_->map_or_null(), impl_->memory, impl_->image.value_or(LoadedImage{}));
}

RunResult Board::run(const RunOptions& options) {
    Impl& b = *impl_;
    if (!b.image) throw BoardError("no image loaded");
    std::uint32_t pc = boot_rom::stub;
    if (!b.started)
        b.power_on();
    else
        pc = b.cpu.read(UC_MIPS_REG_PC);

    // This run's options.
    auto start = RunLimits::Clock::now();
    b.limits.arm(start, options.timeout_seconds, options.instruction_limit, options.progress);
    b.profiler.arm(options.checkpoints, options.routine_totals ? b.map_or_null() : nullptr);
    if (options.stop_at) {
        b.stop_at = options.stop_at;
        // The hook belongs to this run alone and is removed after the loop, whether or not the
        // address was reached.
        b.hook_code(b.stop_hook, reinterpret_cast<void*>(&Impl::stop_cb), *options.stop_at);
    }

    for (;;) {
        b.end.clear();
        // The end address is not word-aligned, so the run is not meant to end by reaching it, but
        // by a stop from an event or by an error.
        uc_err err = uc_emu_start(b.cpu.engine(), pc, 0xFFFFFFFF, 0, 0);
        pc = b.cpu.read(UC_MIPS_REG_PC);
        if (b.end.outcome() == Outcome::handoff) {
            // Before the probe and the kernel run, so neither is checked against the loader's
            // memory map.
            b.strict_stop();
            b.handoff->config = b.read_config();
            // Restarts at the pc read above; clear() then makes room for the outcome of the
            // kernel's part of the run.
            if (options.run_kernel) continue;  // on into the kernel
        }
        // No event claimed the end, so the engine's own error becomes the fault. When one did, err
        // is ignored: the recorded text is more exact.
        if (!b.end.ended())
            b.end.set(Outcome::fault, pc,
                      (err != UC_ERR_OK ? std::string("emulation failed: ") + uc_strerror(err)
                                        : std::string("emulation ended unexpectedly")) +
                          " at pc " + hex32(pc));
        break;
    }
    if (b.stop_hook) {
        uc_hook_del(b.cpu.engine(), b.stop_hook);
        b.stop_hook = 0;
    }
    // Needed when the run ended elsewhere: left set, it would make on_traced_instruction() skip
    // that address in later runs.
    b.stop_at.reset();

    RunResult result;
    // Holds a value here, since the loop is left only after an outcome has been set.
    result.outcome = *b.end.outcome();
    result.pc = b.end.pc();
    result.fault = b.end.text();
    if (const Symbol* s = b.routine_of(result.pc)) result.routine = s->name;
    // Kept in the board, so the results of later runs carry the same hand-off.
    result.handoff = b.handoff;
    result.registers = registers();
    // Runs on across calls: run() never resets it, so a resumed run reports the total since the
    // first start.
    result.instructions = b.block.instructions;
    result.monitor_instructions = b.block.monitor_instructions;
    result.checkpoints = b.profiler.checkpoints();
    result.routine_instructions = b.profiler.routine_totals();
    result.seconds = std::chrono::duration<double>(RunLimits::Clock::now() - start).count();
    return result;
}

std::vector<std::uint8_t> Board::read(std::uint32_t address, std::size_t length) const {
    return impl_->memory.read(address, length);
}

std::uint32_t Board::read_word(std::uint32_t address) const {
    auto b = read(address, 4);
    // The cast matters for the top byte: 0x80 shifted left by 24 does not fit a signed int, which
    // b[0] would otherwise be promoted to.
    return std::uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

void Board::write(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    impl_->memory.write(address, bytes.data(), bytes.size());
}

void Board::write_word(std::uint32_t address, std::uint32_t value) {
    // Most significant byte first, whatever the host's order: 0x12345678 is stored as 12 34 56 78.
    write(address, {std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8),
                    std::uint8_t(value)});
}

std::uint32_t Board::ram_size() const { return impl_->memory.ram_size(); }

Registers Board::registers() {
    Impl& b = *impl_;
    Registers r;
    // Starts at 1 because register 0 is hardwired to zero, which gpr already holds from its
    // initialiser.
    for (unsigned n = 1; n < 32; ++n) r.gpr[n] = b.cpu.read(Cpu::gpr_id(n));
    r.pc = b.cpu.read(UC_MIPS_REG_PC);
    r.hi = b.cpu.read(UC_MIPS_REG_HI);
    r.lo = b.cpu.read(UC_MIPS_REG_LO);
    r.status = b.cpu.read(UC_MIPS_REG_CP0_STATUS);
    // Before the first run the boot ROM holds no probe, so the configured entry value is given.
    // Afterwards this starts the core briefly, which is why registers() is not const.
    r.config = b.started ? b.read_config() : b.config.entry_config;
    return r;
}

// This and the similar accessors return references into the board's units, so they must not be
// used after the board is destroyed.
const std::vector<TraceEvent>& Board::events() const { return impl_->tracer.events(); }
const std::vector<CacheOp>& Board::cache_ops() const { return impl_->tracer.cache_ops(); }
const std::vector<std::uint8_t>& Board::console() const { return impl_->uart.sent(); }
std::string Board::console_text() const {
    return std::string(impl_->uart.sent().begin(), impl_->uart.sent().end());
}
const std::vector<UartAccess>& Board::uart_accesses() const { return impl_->uart.accesses(); }
void Board::on_console_byte(std::function<void(std::uint8_t)> sink) { impl_->uart.on_byte(std::move(sink)); }

}  // namespace korvane
