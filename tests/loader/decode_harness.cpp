/*
 * Runs the loader's lzma_decode on the host in buffers that reveal stray accesses. decode fills
 * the output and workspace with known values, places the input against a no-access page, and
 * returns the buffers for matches_view to compare with the encoder's prediction. A SIGSEGV handler
 * names reads that hit that page before the process dies. It finds the page through one global
 * pointer, so only one GuardedInput may be live at a time.
 */
#include "tests/loader/decode_harness.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "loader/kernel_decode.h"

namespace decode_test {

namespace {

// The no-access page of the live GuardedInput, for the fault handler.
const std::uint8_t* volatile guard_page = nullptr;
const std::size_t page_size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// Runs inside a signal, so it keeps to calls allowed there, such as write, and does no formatting.
void on_fault(int, siginfo_t* info, void*) {
    const auto* address = static_cast<const std::uint8_t*>(info->si_addr);
    const std::uint8_t* guard = guard_page;
    if (guard != nullptr && address >= guard && address < guard + page_size) {
        const char message[] = "\nlzma_decode read behind the bytes it may read (the guard page)\n";
        (void)!write(2, message, sizeof message - 1);
    }
    // With the default action restored, the raised signal ends the process; otherwise the handler
    // would be entered again.
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
}

void install_fault_handler() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &action, nullptr);
}

}  // namespace

GuardedInput::GuardedInput(const Bytes& bytes) {
    install_fault_handler();
    const std::size_t page = page_size;
    // With 4096-byte pages, 5000 bytes take 2 data pages and start at offset 8192 - 5000 = 3192.
    // Empty input takes none, so data() points at the guard itself.
    const std::size_t data_pages = (bytes.size() + page - 1) / page;
    mapping_size_ = (data_pages + 1) * page;
    void* m = mmap(nullptr, mapping_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) std::abort();
    mapping_ = static_cast<std::uint8_t*>(m);
    std::uint8_t* guard = mapping_ + data_pages * page;
    std::uint8_t* start = guard - bytes.size();
    if (!bytes.empty()) std::memcpy(start, bytes.data(), bytes.size());
    if (mprotect(guard, page, PROT_NONE) != 0) std::abort();
    data_ = start;
    guard_page = guard;
}

GuardedInput::~GuardedInput() {
    // Cleared before unmapping, so a later fault at a reused address is not blamed on the decoder.
    guard_page = nullptr;
    munmap(mapping_, mapping_size_);
}

DecodeRun decode(const Props& props, const Bytes& input, std::size_t readable, std::uint32_t input_size,
           std::uint32_t output_size) {
    DecodeRun run;
    const std::uint32_t entries = workspace_entries(props.lc, props.lp);
    run.workspace.assign(entries + workspace_guard, workspace_fill);
    run.output.assign(std::size_t{output_size} + output_guard, untouched);
    // Only the readable part is copied; a decoder going on towards a larger input_size runs into
    // the guard page.
    const GuardedInput guarded(Bytes(input.begin(), input.begin() + readable));
    const DecoderProps decoder{props.lc, props.lp, props.pb, run.workspace.data()};
    run.ok = lzma_decode(decoder, guarded.data(), input_size, run.output.data(), output_size);
    return run;
}

::testing::AssertionResult matches_view(const DecodeRun& run, const test_support::DecoderView& view) {
    if (view.end == test_support::DecoderView::End::undetermined) {
        return ::testing::AssertionFailure() << "the case leaves the outcome open";
    }
    if (run.ok != view.success()) {
        return ::testing::AssertionFailure()
               << (run.ok ? "success" : "data error") << ", the rules give "
               << (view.success() ? "success" : "data error");
    }
    // The loop also covers the guard behind the output, where the fill value is expected.
    for (std::size_t i = 0; i < run.output.size(); i++) {
        const std::uint8_t expected = i < view.output.size() ? view.output[i] : untouched;
        if (run.output[i] != expected) {
            return ::testing::AssertionFailure()
                   << "output byte " << i << " is " << int(run.output[i]) << ", expected "
                   << int(expected) << " (" << view.output.size() << " bytes written)";
        }
    }
    const std::string mismatch = test_support::workspace_mismatch(view, run.workspace.data());
    if (!mismatch.empty()) return ::testing::AssertionFailure() << mismatch;
    for (std::size_t i = view.workspace.size(); i < run.workspace.size(); i++) {
        if (run.workspace[i] != workspace_fill) {
            return ::testing::AssertionFailure() << "workspace guard entry " << i << " written";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace decode_test
