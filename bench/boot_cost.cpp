// korvane-bench: boots the loader image of each build ("variant") for each
// kernel ("payload") on the emulated board, runs the bare SDK decoder once
// on each payload's stream, and prints one table of guest instruction counts
// side by side, then checks the reference build against the goals.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/measure.h"

namespace {

using namespace korvane::bench;

// run returns the statuses listed at the end through the constants defined after this text, so a
// change to one needs the same change to the other.
const char usage[] =
    "Usage: korvane-bench --bare BARE.elf --payload NAME KERNEL STREAM [--payload ...]\n"
    "                     --variant NAME DIR OPTIONS [--variant ...] [--time-boot] [--progress]\n"
    "                     [--jobs N]\n"
    "\n"
    "  --bare FILE       the bare SDK decoder program, the reference every boot is\n"
    "                    measured against; run once per payload\n"
    "  --payload NAME KERNEL STREAM\n"
    "                    a kernel (raw bytes) and its LZMA stream; every image of it\n"
    "                    must carry that stream and decode to that kernel\n"
    "  --variant NAME DIR OPTIONS\n"
    "                    a build of the loader: DIR holds PAYLOAD.elf and PAYLOAD.map\n"
    "                    for each payload (korvane-image's output); OPTIONS is its\n"
    "                    decoder's compiler options, for the table.  The first variant\n"
    "                    is the reference whose figures are checked against the goals.\n"
    "  --time-boot       first time a plain boot of the reference on the first payload,\n"
    "                    alone\n"
    "  --progress        one line on stderr per boot as it ends\n"
    "  --jobs N          boards run at once (default: the host's cores)\n"
    "\n"
    "Exit status: 0 every goal met, 1 a goal not met, 2 a boot or a file failed,\n"
    "64 bad usage.\n";

constexpr int goals_missed = 1, measuring_failed = 2, bad_usage = 64;

// The three strings come from the command line. run fills kernel and stream once all options are
// parsed, and bare is written later by the one job per payload that has no variant. Jobs hold
// pointers to these objects, so their vector must not grow once the work list is built.
struct Payload {
    std::string name, kernel_path, stream_path;
    std::vector<std::uint8_t> kernel, stream;
    BareCost bare;
};

// boots[i] belongs to payloads[i]. run sizes the vector before any worker starts, so a worker
// assigns to an element that already exists and nothing is reallocated while others write.
struct Variant {
    std::string name, dir, options;
    std::vector<BootCost> boots;  // one per payload
};

// Zero bytes give 0 rather than a division by zero. For example, 3,000,000 instructions over
// 1,000,000 bytes give 3.
double per_byte(std::uint64_t instructions, std::uint32_t bytes) {
    return bytes ? static_cast<double>(instructions) / bytes : 0;
}

// A boot of 850,000 instructions against a bare decoder run of 1,000,000 gives 0.85; below 1 the
// whole boot is cheaper than the bare decoder. It needs p.bare filled in, so it may be called only
// after the workers have been joined.
double ratio(const BootCost& boot, const Payload& p) {
    return static_cast<double>(boot.total) / static_cast<double>(p.bare.instructions);
}

// Columns padded to their widest cell; the first `left` columns align left.
void print_columns(const std::vector<std::vector<std::string>>& rows, std::size_t left) {
    // Rows may differ in length: widths grows to the longest row, and a shorter row simply leaves
    // the later columns out. All widths must be known before the first row is printed, hence two
    // passes.
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); i++) widths[i] = std::max(widths[i], row[i].size());
    }
    for (const auto& row : rows) {
        std::string out;
        for (std::size_t i = 0; i < row.size(); i++) {
            // With widths 7 and 5 and left = 1, the row "x", "12" becomes "x" and six spaces, the
            // two-space gap, then three spaces and "12". A left-aligned last cell gets no padding,
            // so lines don't end in blanks.
            const std::string pad(widths[i] - row[i].size(), ' ');
            if (i) out += "  ";
            out += i < left ? row[i] + (i + 1 < row.size() ? pad : "") : pad + row[i];
        }
        std::cout << out << "\n";
    }
}

void print_payloads(const std::vector<Payload>& payloads) {
    std::cout << "payloads, and the bare SDK decoder (-O2) on each stream:\n";
    std::vector<std::vector<std::string>> rows = {
        {"payload", "kernel bytes", "stream bytes", "ratio", "bare decoder", "per byte"}};
    for (const Payload& p : payloads)
        rows.push_back({p.name, grouped(p.kernel.size()), grouped(p.stream.size()),
                        fixed(static_cast<double>(p.kernel.size()) / static_cast<double>(p.stream.size()), 2) +
                            ":1",
                        grouped(p.bare.instructions), fixed(per_byte(p.bare.instructions, p.bare.decoded), 3)});
    print_columns(rows, 1);
}

void print_table(const std::vector<Variant>& variants, const std::vector<Payload>& payloads) {
    std::cout << "\ninstructions per boot, to the hand-off:\n";
    std::vector<std::vector<std::string>> rows = {{"variant", "payload", "decoding step", "whole boot",
                                                   "decoding/byte", "boot/byte", "boot/bare", "code bytes",
                                                   "texts bytes", "stack bytes"}};
    // The table relies on boots and payloads sharing their order. A variant's name appears on its
    // first payload's row and is left blank on the rest, which groups the rows by build.
    for (const Variant& v : variants)
        for (std::size_t p = 0; p < payloads.size(); p++) {
            const BootCost& b = v.boots[p];
            rows.push_back({p == 0 ? v.name : "", payloads[p].name, grouped(b.phase(Phase::decoding)),
                            grouped(b.total), fixed(per_byte(b.phase(Phase::decoding), b.kernel_size), 3),
                            fixed(per_byte(b.total, b.kernel_size), 3), fixed(ratio(b, payloads[p]), 5),
                            grouped(b.code_bytes), grouped(b.texts_bytes), grouped(b.stack_bytes)});
        }
    print_columns(rows, 2);

    std::cout << "\ndecoder options:\n";
    rows.clear();
    for (const Variant& v : variants) rows.push_back({v.name, v.options});
    print_columns(rows, 2);

    // Where the reference's boots go, phase by phase.
    const Variant& ref = variants[0];
    std::cout << "\n" << ref.name << ", phase by phase:\n";
    rows = {{"phase"}};
    for (const Payload& p : payloads) rows[0].push_back(p.name);
    // Casting the index to Phase needs the enumerators to run from 0 without gaps and phase_count
    // to match their number.
    for (std::size_t ph = 0; ph < phase_count; ph++) {
        const Phase phase = static_cast<Phase>(ph);
        std::vector<std::string> row = {phase_title(phase)};
        bool any = false;
        for (const BootCost& b : ref.boots) {
            row.push_back(grouped(b.phase(phase)));
            any = any || b.phase(phase);
        }
        // The row for other routines is dropped when all of the reference's boots booked nothing
        // there. The other phases are shown even at zero.
        if (phase != Phase::other || any) rows.push_back(row);
    }
    // This last row holds bytes, not instructions, and shares the table because its columns are
    // the same payloads.
    std::vector<std::string> decoder = {"decoding step's code bytes"};
    for (const BootCost& b : ref.boots) decoder.push_back(grouped(b.decoder_bytes));
    rows.push_back(decoder);
    print_columns(rows, 1);

    // Names each routine that fell into Phase::other, for all variants and not just the reference.
    // A line here means that the name tables behind phase_of don't cover that routine.
    for (const Variant& v : variants)
        for (std::size_t p = 0; p < payloads.size(); p++)
            for (const auto& [name, count] : v.boots[p].other_routines)
                std::cout << v.name << ", " << payloads[p].name << ": " << name
                          << " booked to other routines: " << grouped(count) << "\n";
}

// Reduces a variant to the figures that goals are stated in: one ratio per payload, the first
// payload's code size, and the largest stack use. Stack depths of 600 and 720 bytes on two
// payloads give 720. It reads boots[0], so there must be at least one payload.
ReferenceFigures figures_of(const Variant& v, const std::vector<Payload>& payloads) {
    ReferenceFigures f;
    f.code_bytes = v.boots[0].code_bytes;
    for (std::size_t p = 0; p < payloads.size(); p++) {
        f.ratios.emplace_back(payloads[p].name, ratio(v.boots[p], payloads[p]));
        f.stack_bytes = std::max(f.stack_bytes, v.boots[p].stack_bytes);
    }
    return f;
}

// Prints every goal and its verdict; true when all are met.
bool print_goals(const Variant& ref, const std::vector<Payload>& payloads, const PlainBoot* timed) {
    // boot_seconds stays unset unless a plain boot was timed, and check_goals then adds no
    // wall-time row, so an untimed run can't fail that goal.
    ReferenceFigures f = figures_of(ref, payloads);
    if (timed) f.boot_seconds = timed->seconds;
    const std::vector<GoalCheck> checks = check_goals(f);
    std::cout << "\ngoals for " << ref.name << " (" << ref.options << "):\n";
    std::vector<std::vector<std::string>> rows;
    std::string missed;
    for (const GoalCheck& c : checks) {
        rows.push_back({"  " + c.goal, c.figure, c.limit, c.met ? "met" : "NOT MET"});
        // Collects the failed goals with their figures, parted by "; ". An empty string afterwards
        // doubles as the sign that all goals were met.
        if (!c.met) missed += (missed.empty() ? "" : "; ") + c.goal + " " + c.figure;
    }
    print_columns(rows, 1);
    if (timed)
        std::cout << "  (the plain boot: " << grouped(timed->instructions) << " instructions on "
                  << payloads[0].name << ")\n";
    if (missed.empty()) {
        std::cout << "every goal met\n";
        return true;
    }
    std::cout << "goals NOT MET: " << missed << "\n";
    return false;
}

// The build with the lowest worst ratio whose code and stack meet the goals.
void print_recommendation(const std::vector<Variant>& variants, const std::vector<Payload>& payloads) {
    // These are the default goals, the same ones that check_goals falls back on in print_goals, so
    // both judge by equal limits.
    const Goals goals;
    const Variant* best = nullptr;
    double best_worst = 0;
    for (const Variant& v : variants) {
        const ReferenceFigures f = figures_of(v, payloads);
        // The two limits differ in kind: code of exactly max_code_bytes still qualifies, while a
        // stack of exactly stack_limit does not. With the defaults, 7,000 code bytes pass and
        // 1,024 stack bytes fail.
        if (f.code_bytes > goals.max_code_bytes || f.stack_bytes >= goals.stack_limit) continue;
        double worst = 0;
        // A variant is judged by its worst payload. Ratios of 0.70 and 0.84 count as 0.84 and lose
        // to a build with 0.80 and 0.81. On a tie the variant given first stays.
        for (const auto& [name, r] : f.ratios) worst = std::max(worst, r);
        if (!best || worst < best_worst) {
            best = &v;
            best_worst = worst;
        }
    }
    if (!best) {
        std::cout << "\nno variant keeps its code to " << grouped(goals.max_code_bytes)
                  << " bytes and its stack under " << grouped(goals.stack_limit) << " bytes\n";
        return;
    }
    std::cout << "\nlowest worst boot/bare ratio with the code and stack goals met: " << best->name << " ("
              << best->options << "), " << fixed(best_worst, 5) << ", " << grouped(best->boots[0].code_bytes)
              << " code bytes\n";
}

// Returns the exit status, so the option parser can report a mistake and leave in one statement.
int usage_error(const std::string& what, const std::string& reason) {
    std::cerr << "korvane-bench: " << what << ": " << reason << "\n"
              << "Try 'korvane-bench --help' for more information.\n";
    return bad_usage;
}

int run(int argc, char** argv) {
    std::vector<Variant> variants;
    std::vector<Payload> payloads;
    std::string bare_path;
    bool time_first = false, progress = false;
    // hardware_concurrency may return 0 when the host can't tell, and the maximum keeps at least
    // one worker.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        // True when n more arguments follow the option at i. With argc = 5 and i = 1, need(3)
        // holds, since 1 + 3 < 5, and argv[2] to argv[4] can be read.
        auto need = [&](int n) { return i + n < argc; };
        if (a == "--help" || a == "-h") {
            std::cout << usage;
            return 0;
        } else if (a == "--variant") {
            if (!need(3)) return usage_error(a, "needs NAME DIR OPTIONS");
            variants.push_back({argv[i + 1], argv[i + 2], argv[i + 3], {}});
            i += 3;
        } else if (a == "--payload") {
            if (!need(3)) return usage_error(a, "needs NAME KERNEL STREAM");
            payloads.push_back({argv[i + 1], argv[i + 2], argv[i + 3], {}, {}, {}});
            i += 3;
        } else if (a == "--bare") {
            if (!need(1)) return usage_error(a, "needs a file");
            bare_path = argv[++i];
        } else if (a == "--jobs") {
            if (!need(1)) return usage_error(a, "needs a number");
            const std::string n = argv[++i];
            // The order of the tests matters: stoul runs only on one to four digits, so it can
            // neither throw nor overflow. "0" is refused, "0008" is taken as 8.
            if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(n) == 0)
                return usage_error(a + " " + n, "not a number of boards from 1 to 9999");
            jobs = static_cast<unsigned>(std::stoul(n));
        } else if (a == "--time-boot") {
            time_first = true;
        } else if (a == "--progress") {
            progress = true;
        } else {
            return usage_error(a, "unknown option");
        }
    }
    // Later code indexes payloads[0] and variants[0] without asking, so these checks must come
    // before any of it.
    if (bare_path.empty()) return usage_error("--bare", "not given");
    if (payloads.empty()) return usage_error("--payload", "none given");
    if (variants.empty()) return usage_error("--variant", "none given");

    // Files are read after the whole command line has been accepted, so a usage mistake is
    // reported before any file is touched. A file that can't be opened throws, and main turns that
    // into status 2.
    for (Payload& p : payloads) {
        p.kernel = read_file(p.kernel_path);
        p.stream = read_file(p.stream_path);
    }

    // The wall-time check runs alone, before anything else loads the machine.
    PlainBoot timed;
    if (time_first) {
        timed = time_boot(variants[0].dir + "/" + payloads[0].name + ".elf");
        if (progress)
            std::cerr << "boot-cost: timed a plain boot of " << variants[0].name << " on " << payloads[0].name
                      << " alone: " << fixed(timed.seconds, 1) << " s\n";
    }

    // Every board is a machine of its own: the bare decoder once per
    // payload, then every variant's image of every payload, `jobs` at once.
    struct Job {
        Payload* payload;
        // Null also decides where the result goes: into the payload's bare instead of the
        // variant's boots.
        Variant* variant;  // none: the bare decoder
        std::size_t index;
    };
    // The pointers stored here go into payloads and variants, which no longer change in size. Two
    // payloads and three variants make 2 + 2 * 3 = 8 jobs.
    std::vector<Job> work;
    for (Payload& p : payloads) work.push_back({&p, nullptr, 0});
    for (Variant& v : variants) {
        v.boots.resize(payloads.size());
        for (std::size_t i = 0; i < payloads.size(); i++) work.push_back({&payloads[i], &v, i});
    }
    // One slot per job, so workers store their errors without a lock. An empty slot means the job
    // succeeded.
    std::vector<std::string> errors(work.size());
    std::atomic<std::size_t> next{0}, done{0};
    std::mutex out;
    auto perform = [&](const Job& job) {
        // Jobs running at the same time share a payload but read just its name, paths, kernel and
        // stream. The bare job is the one writer of bare, and no variant's job reads it. p refers
        // to the same object, so the figures are visible through it right after the assignment.
        const Payload& p = *job.payload;
        std::string who = job.variant ? job.variant->name + " on " + p.name : "bare SDK decoder on " + p.name;
        std::uint64_t instructions = 0;
        double seconds = 0;
        if (!job.variant) {
            job.payload->bare = measure_bare_decoder(bare_path, p.stream, &p.kernel);
            instructions = p.bare.instructions;
            seconds = p.bare.seconds;
        } else {
            const std::string base = job.variant->dir + "/" + p.name;
            BootCost& b = job.variant->boots[job.index];
            b = measure_boot(base + ".elf", base + ".map", &p.kernel);
            // The boot/bare ratio means something only if both decoded the same stream, so an
            // image built from another one is an error even if its kernel came out right.
            if (b.stream != p.stream)
                throw std::runtime_error(base + ".elf: carries another stream than " + p.stream_path);
            instructions = b.total;
            seconds = b.seconds;
        }
        if (progress) {
            // The lock keeps each progress line whole. done is raised while it is held, so the
            // printed counts go up line by line.
            std::lock_guard<std::mutex> lock(out);
            std::cerr << "boot-cost: booted " << who << ": " << grouped(instructions) << " instructions, "
                      << fixed(seconds, 1) << " s [" << ++done << " of " << work.size() << "]\n";
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < std::min<std::size_t>(jobs, work.size()); t++)
        pool.emplace_back([&] {
            // Each worker takes the next unclaimed index until the list runs out. The atomic
            // increment hands every index to exactly one worker, whatever their number.
            for (std::size_t i; (i = next++) < work.size();) {
                // An exception leaving a thread's function would end the program through
                // std::terminate, so it is kept as text here and the worker goes on with the next
                // job.
                try {
                    perform(work[i]);
                } catch (const std::exception& e) {
                    errors[i] = e.what();
                }
            }
        });
    for (std::thread& t : pool) t.join();
    std::string failures;
    // Failures come out in job order, not in the order they happened. One is enough to suppress
    // all the tables, since those need every figure.
    for (const std::string& e : errors)
        if (!e.empty()) failures += "korvane-bench: " + e + "\n";
    if (!failures.empty()) {
        std::cerr << failures;
        return measuring_failed;
    }
    print_payloads(payloads);
    print_table(variants, payloads);
    // The verdict is kept while the recommendation is printed. That part is advice and has no
    // effect on the exit status.
    const bool met = print_goals(variants[0], payloads, time_first ? &timed : nullptr);
    print_recommendation(variants, payloads);
    return met ? 0 : goals_missed;
}

}  // namespace

// Catches what the main thread throws, such as a file that won't open or a failed timed boot.
// Errors inside jobs have already been turned into text by then.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "korvane-bench: " << e.what() << "\n";
        return measuring_failed;
    }
}
