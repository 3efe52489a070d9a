// The code tracer's scan of the image and its record of traced instructions.
#include "board/code_tracer.h"

#include <algorithm>

#include "board/mips.h"

namespace korvane {

namespace {

// Chooses the instructions that need a hook and turns them into trace records as they are about to
// run. The scan decides once, from the words in the loaded image; on_instruction() fetches and
// decodes the word again at each hit. Replacing an mfc0 result takes two stops: on_instruction()
// notes the register and value, and apply_substitution() writes them at the next address, because
// the mfc0 would overwrite anything written earlier. Both stages ask substitute_for(), so they
// agree on which reads are replaced.
bool is_traced(std::uint32_t w) {
    return mips::is_cache(w) || mips::is_mtc0(w) || mips::is_mfc0(w) || mips::is_ehb(w) || mips::is_sync(w);
}

// How much of an image is code when no map tells.
constexpr std::uint32_t default_code_bytes = 0x10000;

}  // namespace

std::optional<std::uint32_t> CodeTracer::substitute_for(std::uint32_t w) const {
    if (!mips::is_mfc0(w) || mips::field_sel(w) != 0) return std::nullopt;
    if (mips::field_rd(w) == cp0::status) return status_read_;
    if (mips::field_rd(w) == cp0::config) return config_read_;
    return std::nullopt;
}

std::set<std::uint32_t> CodeTracer::scan(const Memory& memory, const LoadedImage& image, const SymbolMap* map,
                                         std::uint32_t relocated) const {
    std::uint32_t length = std::min<std::uint32_t>(image.size, default_code_bytes);
    if (map) {
        // The map's addresses are those of the relocated copy, hence the subtraction: loader_texts
        // at 0x81802400 with relocated 0x81800000 gives a length of 0x2400. A symbol outside the
        // image is ignored and the default length stays.
        const Symbol* texts = map->find("loader_texts");
        if (texts && texts->address > relocated && texts->address - relocated <= image.size)
            length = texts->address - relocated;
    }
    std::set<std::uint32_t> offsets;
    for (std::uint32_t off = 0; off + 4 <= length; off += 4) {
        std::uint32_t w = 0;
        if (!memory.fetch(image.address + off, w) || !is_traced(w)) continue;
        offsets.insert(off);
        // The next word is hooked even if it is an ordinary instruction, since that is where the
        // substitute is written. The set absorbs the duplicate when that word is traced anyway.
        if (substitute_for(w)) offsets.insert(off + 4);
    }
    std::set<std::uint32_t> addresses;
    for (std::uint32_t off : offsets) {
        addresses.insert(image.address + off);
        addresses.insert(relocated + off);
    }
    return addresses;
}

void CodeTracer::on_instruction(std::uint32_t pc, const Memory& memory, const Cpu& cpu) {
    using namespace mips;
    std::uint32_t w = 0;
    if (!memory.fetch(pc, w)) return;
    if (is_cache(w)) {
        // A negative offset works through unsigned wrap-around: base 0x81800010 with offset -16
        // gives 0x81800000.
        std::uint32_t address = cpu.gpr(field_rs(w)) + static_cast<std::uint32_t>(field_imm(w));
        CacheOp op{field_rt(w), address, pc};
        cache_ops_.push_back(op);
        TraceEvent e{TraceEvent::cache};
        e.pc = pc;
        e.op = op.op;
        e.address = address;
        events_.push_back(e);
    } else if (is_mtc0(w)) {
        TraceEvent e{TraceEvent::mtc0};
        e.pc = pc;
        e.reg = field_rd(w);
        e.select = field_sel(w);
        e.value = cpu.gpr(field_rt(w));
        if (e.reg == cp0::config && e.select == 0) config_written_ = e.value;
        events_.push_back(e);
    } else if (is_mfc0(w) && field_sel(w) == 0 && field_rt(w) != 0) {
        if (auto value = substitute_for(w)) {
            substitute_ = true;
            substitute_pc_ = pc + 4;
            substitute_reg_ = field_rt(w);
            substitute_value_ = *value;
        }
    } else if (is_ehb(w)) {
        TraceEvent e{TraceEvent::ehb};
        e.pc = pc;
        events_.push_back(e);
    } else if (is_sync(w)) {
        TraceEvent e{TraceEvent::sync};
        e.pc = pc;
        events_.push_back(e);
    }
}

}  // namespace korvane
