// korvane-bench: boots the loader image of each decoder variant on the
// emulated board, runs the bare decoder of the same variant on the same
// stream, and prints one table of guest instruction counts side by side.
#include <cstdio>
#include <exception>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/measure.h"

namespace {

using namespace korvane::bench;

const char usage[] =
    "usage: korvane-bench [--kernel KERNEL.bin] [--time-boot] --variant NAME DIR OPTIONS\n"
    "                     [--variant NAME DIR OPTIONS]...\n"
    "\n"
    "  --variant NAME DIR OPTIONS  a build of the loader: DIR holds image.elf and\n"
    "                    image.map (korvane-image's output for it) and bare-decoder.elf\n"
    "                    (the SDK decoder alone, same build); OPTIONS is the decoder's\n"
    "                    compiler options, for the table.  The first variant is the\n"
    "                    reference whose figures are checked against the goals.\n"
    "  --kernel FILE     the raw kernel: every decoded kernel must equal it\n"
    "  --time-boot       also time a plain boot of the first variant, alone\n";

struct Variant {
    std::string name, dir, options;
    BootCost boot;
    BareCost bare;
};

// Goals for the reference build.
constexpr double max_overhead = 1.015;
constexpr double max_decoding_per_byte = 64;
constexpr double max_boot_seconds = 15;
constexpr std::uint32_t max_code_bytes = 12 * 1024;

std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); i++) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string fixed(double v, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

double per_byte(std::uint64_t instructions, std::uint32_t bytes) {
    return bytes ? static_cast<double>(instructions) / bytes : 0;
}

void print_table(const std::vector<Variant>& variants) {
    std::vector<std::pair<std::string, std::vector<std::string>>> rows;
    auto row = [&](const std::string& title, auto cell) {
        std::vector<std::string> cells;
        for (const Variant& v : variants) cells.push_back(cell(v));
        rows.emplace_back(title, cells);
    };
    row("decoder options", [](const Variant& v) { return v.options; });
    row("", [](const Variant&) { return std::string(); });
    for (std::size_t p = 0; p < phase_count; p++) {
        Phase phase = static_cast<Phase>(p);
        bool any = false;
        for (const Variant& v : variants) any = any || v.boot.phase(phase);
        if (phase == Phase::other && !any) continue;
        row(phase_title(phase), [phase](const Variant& v) { return grouped(v.boot.phase(phase)); });
    }
    row("whole boot", [](const Variant& v) { return grouped(v.boot.total); });
    row("decoded bytes", [](const Variant& v) { return grouped(v.boot.kernel_size); });
    row("decoding step per decoded byte", [](const Variant& v) {
        return fixed(per_byte(v.boot.phase(Phase::decoding), v.boot.kernel_size), 3);
    });
    row("whole boot per decoded byte",
        [](const Variant& v) { return fixed(per_byte(v.boot.total, v.boot.kernel_size), 3); });
    row("", [](const Variant&) { return std::string(); });
    row("bare decoder, same stream", [](const Variant& v) { return grouped(v.bare.instructions); });
    row("bare decoder per decoded byte",
        [](const Variant& v) { return fixed(per_byte(v.bare.instructions, v.bare.decoded), 3); });
    row("whole boot / bare decoder", [](const Variant& v) {
        return fixed(static_cast<double>(v.boot.total) / static_cast<double>(v.bare.instructions), 5);
    });
    row("", [](const Variant&) { return std::string(); });
    row("loader code bytes", [](const Variant& v) { return grouped(v.boot.code_bytes); });
    row("  of which the decoder", [](const Variant& v) { return grouped(v.boot.decoder_bytes); });
    row("texts bytes", [](const Variant& v) { return grouped(v.boot.texts_bytes); });
    row("deepest stack use, bytes", [](const Variant& v) { return grouped(v.boot.stack_bytes); });

    std::size_t title_width = 0;
    for (const auto& [title, cells] : rows) title_width = std::max(title_width, title.size());
    std::vector<std::size_t> widths;
    for (const Variant& v : variants) widths.push_back(v.name.size());
    for (const auto& [title, cells] : rows)
        for (std::size_t i = 0; i < cells.size(); i++) widths[i] = std::max(widths[i], cells[i].size());

    auto line = [&](const std::string& title, const std::vector<std::string>& cells) {
        std::string out = title + std::string(title_width - title.size(), ' ');
        for (std::size_t i = 0; i < cells.size(); i++)
            out += "  " + std::string(widths[i] - cells[i].size(), ' ') + cells[i];
        std::cout << out << "\n";
    };
    std::vector<std::string> names;
    for (const Variant& v : variants) names.push_back(v.name);
    line("instructions", names);
    for (const auto& [title, cells] : rows) line(title, cells);
    for (const Variant& v : variants)
        for (const auto& [name, count] : v.boot.other_routines)
            std::cout << v.name << ": " << name << " booked to other routines: " << grouped(count) << "\n";
}

void print_goals(const Variant& ref, const PlainBoot* timed) {
    const double overhead = static_cast<double>(ref.boot.total) / static_cast<double>(ref.bare.instructions);
    const double decoding = per_byte(ref.boot.phase(Phase::decoding), ref.boot.kernel_size);
    auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
    std::cout << "\ngoals for " << ref.name << " (" << ref.options << "):\n";
    std::cout << "  whole boot / bare decoder " << fixed(overhead, 5) << " <= " << max_overhead << ": "
              << verdict(overhead <= max_overhead) << "\n";
    std::cout << "  decoding step " << fixed(decoding, 3) << " instructions per decoded byte <= "
              << max_decoding_per_byte << ": " << verdict(decoding <= max_decoding_per_byte) << "\n";
    if (timed)
        std::cout << "  plain boot on the board " << fixed(timed->seconds, 2) << " s wall time ("
                  << grouped(timed->instructions) << " instructions) < " << max_boot_seconds
                  << " s: " << verdict(timed->seconds < max_boot_seconds) << "\n";
}

void print_recommendation(const std::vector<Variant>& variants) {
    const Variant* best = nullptr;
    for (const Variant& v : variants) {
        if (v.boot.code_bytes >= max_code_bytes) continue;
        if (!best || v.boot.phase(Phase::decoding) < best->boot.phase(Phase::decoding)) best = &v;
    }
    if (!best) {
        std::cout << "\nno variant keeps the loader's code under " << grouped(max_code_bytes) << " bytes\n";
        return;
    }
    std::cout << "\nfewest decoding instructions with the code under " << grouped(max_code_bytes)
              << " bytes: " << best->name << " (" << best->options << "), "
              << fixed(per_byte(best->boot.phase(Phase::decoding), best->boot.kernel_size), 3)
              << " per decoded byte, " << grouped(best->boot.code_bytes) << " code bytes\n";
}

int run(int argc, char** argv) {
    std::vector<Variant> variants;
    std::string kernel_path;
    bool time_first = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << usage;
            return 0;
        } else if (a == "--variant" && i + 3 < argc) {
            variants.push_back({argv[i + 1], argv[i + 2], argv[i + 3], {}, {}});
            i += 3;
        } else if (a == "--kernel" && i + 1 < argc) {
            kernel_path = argv[++i];
        } else if (a == "--time-boot") {
            time_first = true;
        } else {
            std::cerr << "korvane-bench: bad argument: " << a << "\n" << usage;
            return 2;
        }
    }
    if (variants.empty()) {
        std::cerr << "korvane-bench: no --variant given\n" << usage;
        return 2;
    }
    std::vector<std::uint8_t> kernel;
    if (!kernel_path.empty()) kernel = read_file(kernel_path);
    const std::vector<std::uint8_t>* expected = kernel_path.empty() ? nullptr : &kernel;

    // The wall-time check runs alone, before anything else loads the machine.
    PlainBoot timed;
    if (time_first) timed = time_boot(variants[0].dir + "/image.elf");

    // Every board is a machine of its own: boot all variants at once, then
    // run each bare decoder on the stream its own image carries.
    std::vector<std::future<void>> jobs;
    for (Variant& v : variants) {
        jobs.push_back(std::async(std::launch::async, [&v, expected] {
            v.boot = measure_boot(v.dir + "/image.elf", v.dir + "/image.map", expected);
            v.bare = measure_bare_decoder(v.dir + "/bare-decoder.elf", v.boot.stream, expected);
        }));
    }
    std::string failures;
    for (std::size_t i = 0; i < jobs.size(); i++) {
        try {
            jobs[i].get();
        } catch (const std::exception& e) {
            failures += variants[i].name + ": " + e.what() + "\n";
        }
    }
    if (!failures.empty()) {
        std::cerr << "korvane-bench: " << failures;
        return 1;
    }
    print_table(variants);
    print_goals(variants[0], time_first ? &timed : nullptr);
    print_recommendation(variants);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "korvane-bench: " << e.what() << "\n";
        return 1;
    }
}
