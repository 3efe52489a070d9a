// Damaged streams booted in strict mode.  Real streams (liblzma-compressed
// kernels and one stream from the symbol encoder that ends in a marker) get
// bit flips, truncations, appended bytes and changed size fields; every
// variant must end in the hand-off or in one of the loader's two halts with
// its exact console text, and never touch memory the loader does not own,
// fault or run into the instruction limit.
//
// The default run boots every header bit and a fixed fifth of the other
// variants; KORVANE_CAMPAIGN=full
// boots them all, with more samples (its own CTest entry, label "long").
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "image/constants.h"
#include "tests/support/boot.h"
#include "tests/support/lzma_symbols.h"

namespace {

using korvane::Outcome;
using test_support::Bytes;
using test_support::LoaderImage;

struct Base {
    std::string name;
    Bytes stream;
};

// Stream from the symbol encoder: literals, new and repeated distances, a
// short rep and a long match, then the end marker, 64 bytes before the
// header's size.
Bytes marker_stream() {
    test_support::LzmaSymbolEncoder e(1, 2, 2);
    Bytes text;
    for (const char* p = "Korvane test kernel: symbols of every kind, then the end marker. "; *p; ++p)
        text.push_back(static_cast<std::uint8_t>(*p));
    e.literals(text);
    e.match(1, 20);
    e.match(30, 100);
    e.rep(0, 30);
    e.short_rep();
    e.literals(test_support::sample_kernel(300, 9));
    e.match(64, 273);
    e.rep(1, 50);
    e.match(500, 2);
    e.literals(text);
    e.end_marker();
    const std::size_t size = e.output().size() + 64;
    Bytes data = e.finish();
    return test_support::alone_stream(test_support::alone_header(1, 2, 2, 0x800000, size), data);
}

std::vector<Base> bases() {
    return {
        {"4KiB", test_support::compress(test_support::sample_kernel(4096, 1))},
        {"24KiB", test_support::compress(test_support::sample_kernel(24576, 2))},
        {"8KiB-lc3-lp0", test_support::compress(test_support::sample_kernel(8192, 3), 3, 0, 2)},
        {"marker", marker_stream()},
    };
}

struct Variant {
    std::string kind;  // the kind of damage, for the summary
    std::string name;  // base and what was done, to reproduce it
    Bytes stream;
};

void set_size(Bytes& s, std::uint64_t size) {
    for (int i = 0; i < 8; i++) s[5 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}
std::uint64_t size_of(const Bytes& s) {
    std::uint64_t size = 0;
    for (int i = 0; i < 8; i++) size |= std::uint64_t{s[5 + i]} << (8 * i);
    return size;
}

// Every variant of one base; `full` takes more samples of the data bits and
// of multiple flips.
std::vector<Variant> variants_of(const Base& base, bool full) {
    std::vector<Variant> out;
    const Bytes& s = base.stream;
    const std::size_t n = s.size();
    std::mt19937 random(static_cast<std::uint32_t>(n));
    auto add = [&](const char* kind, const std::string& what, Bytes stream) {
        out.push_back({kind, base.name + " " + what, std::move(stream)});
    };
    auto flipped = [&](std::vector<std::size_t> bits) {
        Bytes v = s;
        for (std::size_t b : bits) v[b / 8] ^= static_cast<std::uint8_t>(1u << (b % 8));
        return v;
    };

    for (std::size_t bit = 0; bit < 13 * 8; bit++)
        add("header bit", "bit " + std::to_string(bit), flipped({bit}));

    // Data bits: the first and last bytes' bits all, and a spread of the rest.
    const std::size_t data_bits = (n - 13) * 8;
    std::vector<std::size_t> bits;
    for (std::size_t b = 0; b < std::min<std::size_t>(64, data_bits); b++) bits.push_back(13 * 8 + b);
    for (std::size_t b = data_bits > 64 ? data_bits - 64 : 0; b < data_bits; b++) bits.push_back(13 * 8 + b);
    const std::size_t spread = full ? 600 : 150;
    for (std::size_t i = 0; i < spread; i++) bits.push_back(13 * 8 + random() % data_bits);
    for (std::size_t b : bits) add("data bit", "bit " + std::to_string(b), flipped({b}));

    for (std::size_t i = 0; i < (full ? 300u : 60u); i++) {
        std::vector<std::size_t> several;
        const std::size_t count = 2 + random() % 15;
        std::string what = "bits";
        for (std::size_t k = 0; k < count; k++) {
            several.push_back(random() % (n * 8));
            what += " " + std::to_string(several.back());
        }
        add("multiple bits", what, flipped(several));
    }

    // Truncations: inside the header, at each of the first data bytes, in
    // the middle, at each of the last bytes.
    std::vector<std::size_t> lengths;
    // (An empty stream cannot be linked: the image must carry one.)
    for (std::size_t len = 1; len < 13 + 24 && len < n; len++) lengths.push_back(len);
    for (std::size_t k = 1; k < 16; k++) lengths.push_back(13 + (n - 13) * k / 16);
    for (std::size_t len = n > 32 ? n - 32 : 0; len < n; len++) lengths.push_back(len);
    for (std::size_t len : lengths) add("truncated", "to " + std::to_string(len), Bytes(s.begin(), s.begin() + len));

    const struct {
        const char* what;
        std::size_t count;
        int fill;  // a byte value, or -1 for noise
    } tails[] = {{"1 zero", 1, 0}, {"1 x ff", 1, 0xFF}, {"3 zeros", 3, 0}, {"4 x ff", 4, 0xFF},
                 {"5 noise", 5, -1}, {"32 zeros", 32, 0}, {"100 noise", 100, -1}, {"4096 x ff", 4096, 0xFF}};
    for (const auto& t : tails) {
        Bytes v = s;
        for (std::size_t i = 0; i < t.count; i++)
            v.push_back(static_cast<std::uint8_t>(t.fill < 0 ? random() : static_cast<std::uint32_t>(t.fill)));
        add("appended", t.what, v);
    }

    const std::uint64_t size = size_of(s);
    const struct {
        const char* what;
        std::uint64_t value;
    } sizes[] = {
        {"size - 1", size - 1}, {"size / 2", size / 2}, {"size 1", 1}, {"size + 1", size + 1},
        {"size + 4096", size + 4096}, {"size * 2", size * 2}, {"size 0x17A0000", KERNEL_MAX_SIZE},
        {"size 0x17A0001", KERNEL_MAX_SIZE + 1ull}, {"size 0", 0}, {"all ones", ~0ull},
        {"high half set", size | 1ull << 32}, {"low word all ones", 0xFFFFFFFFull},
    };
    for (const auto& z : sizes) {
        Bytes v = s;
        set_size(v, z.value);
        add("size field", z.what, v);
    }
    return out;
}

enum Ending { handoff, bad_properties, data_error, wrong, ending_count };
const char* const ending_names[] = {"hand-off", "properties refused", "data error", "WRONG"};

struct Verdict {
    Ending ending;
    std::string detail;  // what went wrong, for a wrong ending
};

// Images linked once per stream length; variants of that length are patched in.
class Images {
public:
    void prepare(const std::vector<Variant>& variants, unsigned threads) {
        std::vector<std::size_t> lengths;
        for (const Variant& v : variants)
            if (!images_.count(v.stream.size())) {
                images_[v.stream.size()];
                lengths.push_back(v.stream.size());
            }
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; t++)
            pool.emplace_back([&] {
                for (std::size_t i; (i = next++) < lengths.size();)
                    images_.at(lengths[i]) = test_support::make_image(Bytes(lengths[i], 0));
            });
        for (auto& t : pool) t.join();
    }
    // The raw image with `stream` in place, and its map.
    std::pair<Bytes, const LoaderImage*> with(const Bytes& stream) const {
        const LoaderImage& image = images_.at(stream.size());
        Bytes raw = image.raw;
        std::copy(stream.begin(), stream.end(), raw.end() - static_cast<std::ptrdiff_t>(stream.size()));
        return {std::move(raw), &image};
    }
    std::size_t count() const { return images_.size(); }

private:
    std::map<std::size_t, LoaderImage> images_;
};

Verdict boot(const Images& images, const Bytes& stream) {
    auto [raw, image] = images.with(stream);
    korvane::Board board(korvane::BoardConfig{.strict = true});
    board.load_raw(raw, KERNEL_LOAD_ADDR);
    board.set_map(image->map);
    korvane::RunOptions options;
    options.instruction_limit = 100'000'000;
    options.timeout_seconds = 120;
    const korvane::RunResult r = board.run(options);
    const std::string console = board.console_text();
    if (r.outcome == Outcome::handoff && console == test_support::success_console()) return {handoff, ""};
    if (r.outcome == Outcome::halt && r.routine == "halt_system") {
        if (console == test_support::bad_properties_console()) return {bad_properties, ""};
        if (console == test_support::data_error_console()) return {data_error, ""};
    }
    return {wrong, std::string(korvane::outcome_name(r.outcome)) + " at " + std::to_string(r.pc) + " (" +
                       r.routine + "): " + r.fault + "; console: " + console};
}

// Progress of a long campaign, one line per batch of boots, for someone
// watching at a terminal: on stderr when it is one, else on the controlling
// terminal when stdin is one (ctest captures a test's stdout and stderr but
// leaves its stdin alone).  Anywhere else, a CI log above all, it says
// nothing.
class Progress {
public:
    explicit Progress(bool wanted) {
        if (!wanted) return;
        if (isatty(STDERR_FILENO)) {
            fd_ = STDERR_FILENO;
        } else if (isatty(STDIN_FILENO)) {
            fd_ = open("/dev/tty", O_WRONLY | O_CLOEXEC);
            own_ = fd_ >= 0;
        }
    }
    ~Progress() {
        if (own_) close(fd_);
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void line(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fd_ < 0) return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, " (%.0f s)\n", seconds);
        const std::string out = "damage campaign: " + text + elapsed;
        if (write(fd_, out.data(), out.size()) < 0) fd_ = -1;
    }

private:
    int fd_ = -1;
    bool own_ = false;
    std::mutex mutex_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

constexpr std::size_t progress_batch = 250;

// Boots every variant on `threads` boards at once; fails the test for each
// wrong ending and returns the counts per kind of damage.  With
// `show_progress`, reports each batch of boots as it completes.
std::map<std::string, std::array<std::size_t, ending_count>> campaign(const std::vector<Variant>& variants,
                                                                      bool show_progress = false) {
    const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
    Progress progress(show_progress);
    Images images;
    images.prepare(variants, threads);
    progress.line("images of " + std::to_string(images.count()) + " stream lengths linked; booting " +
                  std::to_string(variants.size()) + " variants on " + std::to_string(threads) + " boards");
    std::vector<Verdict> verdicts(variants.size());
    std::atomic<std::size_t> next{0}, done{0}, wrong_so_far{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; t++)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next++) < variants.size();) {
                verdicts[i] = boot(images, variants[i].stream);
                if (verdicts[i].ending == wrong) wrong_so_far++;
                const std::size_t n = ++done;
                if (n % progress_batch == 0 || n == variants.size())
                    progress.line(std::to_string(n) + " of " + std::to_string(variants.size()) + " booted, " +
                                  std::to_string(wrong_so_far.load()) + " wrong");
            }
        });
    for (auto& t : pool) t.join();

    std::map<std::string, std::array<std::size_t, ending_count>> counts;
    for (std::size_t i = 0; i < variants.size(); i++) {
        counts[variants[i].kind][verdicts[i].ending]++;
        if (verdicts[i].ending == wrong) ADD_FAILURE() << variants[i].name << ": " << verdicts[i].detail;
    }
    return counts;
}

void report(const std::map<std::string, std::array<std::size_t, ending_count>>& counts) {
    std::printf("%-16s %8s", "damage", "variants");
    for (const char* e : ending_names) std::printf(" %19s", e);
    std::printf("\n");
    std::array<std::size_t, ending_count> total{};
    for (const auto& [kind, c] : counts) {
        std::size_t all = 0;
        for (int e = 0; e < ending_count; e++) {
            all += c[e];
            total[e] += c[e];
            std::string key = kind + ": " + ending_names[e];
            for (char& ch : key)
                if (ch == ' ' || ch == ':') ch = '_';
            ::testing::Test::RecordProperty(key, std::to_string(c[e]));
        }
        std::printf("%-16s %8zu", kind.c_str(), all);
        for (int e = 0; e < ending_count; e++) std::printf(" %19zu", c[e]);
        std::printf("\n");
    }
    std::size_t all = 0;
    for (std::size_t t : total) all += t;
    std::printf("%-16s %8zu", "all", all);
    for (int e = 0; e < ending_count; e++) std::printf(" %19zu", total[e]);
    std::printf("\n");
    ::testing::Test::RecordProperty("variants", std::to_string(all));
}

TEST(DamageCampaign, Sample) {
    const char* mode = std::getenv("KORVANE_CAMPAIGN");
    const bool full = mode && std::string(mode) == "full";
    std::vector<Variant> variants;
    for (const Base& base : bases()) {
        std::vector<Variant> v = variants_of(base, full);
        // The default run keeps every header bit and every fifth of the
        // other variants, the last included.
        for (std::size_t i = 0; i < v.size(); i++)
            if (full || v[i].kind == std::string("header bit") || i % 5 == 0 || i + 1 == v.size())
                variants.push_back(std::move(v[i]));
    }
    ::testing::Test::RecordProperty("campaign", full ? "full" : "sample");
    auto counts = campaign(variants, full);
    report(counts);
    // The campaign must reach both halts and the hand-off: one that only
    // ever saw one ending would test nothing.
    std::array<std::size_t, ending_count> total{};
    for (const auto& [kind, c] : counts)
        for (int e = 0; e < ending_count; e++) total[e] += c[e];
    EXPECT_GT(total[handoff], 0u);
    EXPECT_GT(total[bad_properties], 0u);
    EXPECT_GT(total[data_error], 0u);
}

// The bases themselves boot, and strict mode sees their own kernels written.
TEST(DamageCampaign, BasesBootClean) {
    for (const Base& base : bases()) {
        SCOPED_TRACE(base.name);
        Images images;
        images.prepare({{"base", base.name, base.stream}}, 1);
        const Verdict v = boot(images, base.stream);
        EXPECT_EQ(v.ending, handoff) << v.detail;
    }
}

// Found by the campaign: with 5 or 6 bytes of range-coded data the decoder
// starts its range coder with an unaligned word load (lwl, lwr) whose
// aligned word reaches past the stream's end, although the bytes it takes do
// not.  The board once took that for a read beyond the stream.
TEST(DamageCampaign, ShortDataReadsOnlyItsOwnBytes) {
    const Bytes stream = bases()[0].stream;
    std::vector<Variant> variants;
    for (std::size_t len : {17u, 18u, 19u, 20u})
        variants.push_back({"truncated", "to " + std::to_string(len), Bytes(stream.begin(), stream.begin() + len)});
    Images images;
    images.prepare(variants, 4);
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const Verdict verdict = boot(images, v.stream);
        EXPECT_EQ(verdict.ending, data_error) << verdict.detail;
    }
}

}  // namespace
