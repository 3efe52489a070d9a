// Which part of the boot runs: the loader's start-up, loader_run and what it
// calls, or the kernel after the hand-off; and which of the map's routines
// holds an address at that stage.
#pragma once

#include <cstdint>

#include "board/boot_monitor.h"
#include "board/symbol_map.h"
#include "image/constants.h"

namespace korvane {

enum class Stage { startup, loader, kernel };

class LoaderStage {
public:
    // Finds loader_run in the map (at its link address, and at the same
    // offset in the loaded copy).  Without it the start-up never ends.
    void locate(const SymbolMap* map, const LoadedImage& image) {
        const Symbol* main = map ? map->find("loader_run") : nullptr;
        known_ = main != nullptr;
        if (main) {
            loader_run_link_ = main->address;
            loader_run_loaded_ = image.address + (main->address - LOADER_LINK_ADDR);
        }
    }
    // A block at `addr` is about to run; true when loader_run starts with it.
    bool enters_loader(std::uint32_t addr) {
        if (stage_ != Stage::startup || !known_ || (addr != loader_run_link_ && addr != loader_run_loaded_))
            return false;
        stage_ = Stage::loader;
        return true;
    }
    void enter_kernel() { stage_ = Stage::kernel; }

    Stage stage() const { return stage_; }

    // The routine that holds `addr`.  With the loader's map (one that names
    // loader_run): the start-up runs in either copy; once loader_run runs,
    // only the relocated copy is the loader's code, and after the hand-off
    // none of it is: the kernel overwrote the loaded copy.
    const Symbol* routine_of(std::uint32_t addr, const SymbolMap* map, const LoadedImage& image) const {
        if (!map) return nullptr;
        if (known_) {
            if (stage_ == Stage::kernel) return nullptr;
            if (stage_ == Stage::loader) return addr >= LOADER_LINK_ADDR ? map->routine_at(addr) : nullptr;
        }
        if (const Symbol* s = map->routine_at(addr)) return s;
        // The link address of an address in the loaded copy, while that copy
        // is still the loader's.
        if (stage_ != Stage::kernel && image.holds(addr))
            return map->routine_at(LOADER_LINK_ADDR + (addr - image.address));
        return nullptr;
    }

private:
    Stage stage_ = Stage::startup;
    bool known_ = false;
    std::uint32_t loader_run_link_ = 0, loader_run_loaded_ = 0;
};

}  // namespace korvane
