// The outcome line, the JSON report and the cache trace of a run.
#include "board/run_report.h"

#include <cstdio>

namespace korvane {

namespace {

std::string json_string(const std::string& text) {
    std::string out = "\"";
    // Taken as unsigned so that bytes from 0x80 up do not look negative and fall under the control
    // character test; they pass through unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A halt counts as the kernel's end only when the kernel was meant to run and the hand-off took
// place. A halt in the loader stays a plain halt, even with run_kernel set.
bool kernel_ended(const RunResult& result, const CommandLine& line) {
    return line.options.run_kernel && result.outcome == Outcome::halt && result.handoff;
}

bool stop_missed(const RunResult& result, const CommandLine& line) {
    return line.options.stop_at && result.outcome != Outcome::stopped;
}

}  // namespace

int run_exit_status(const RunResult& result, const CommandLine& line) {
    // Tested before the switch because the outcome is still Outcome::halt here and would otherwise
    // get the halt status.
    if (kernel_ended(result, line)) return exit_status::kernel_end;
    switch (result.outcome) {
        case Outcome::handoff:
        // A stop at the requested address shares the hand-off's status. A stop that was missed
        // does not alter the status; the summary and the JSON report tell of it.
        case Outcome::stopped: return exit_status::handoff;
        case Outcome::halt: return exit_status::halt;
        case Outcome::fault: return exit_status::fault;
        case Outcome::timeout: return exit_status::timeout;
    }
    return exit_status::fault;
}

std::string summary_line(const RunResult& result, const CommandLine& line, const Board& board) {
    const Registers& r = result.registers;
    std::string summary = std::string("korvane-board: ") + outcome_name(result.outcome);
    std::string where = " at " + hex32(result.pc) + (result.routine.empty() ? "" : " in " + result.routine);
    switch (result.outcome) {
        case Outcome::handoff:
            summary += " to " + hex32(result.pc) + " with a0..a3 " + hex32(r.a(0)) + " " + hex32(r.a(1)) + " " +
                       hex32(r.a(2)) + " " + hex32(r.a(3)) + ", sp " + hex32(r.sp());
            break;
        case Outcome::halt:
            summary += where + (kernel_ended(result, line) ? ", the kernel's own end" : "");
            break;
        case Outcome::fault:
        case Outcome::timeout: summary += ": " + result.fault; break;
        case Outcome::stopped: summary += where; break;
    }
    // For a run that went on past the hand-off, this adds where and when it happened. When the
    // hand-off is itself the outcome, the line already says so.
    if (result.handoff && result.outcome != Outcome::handoff)
        summary += " (hand-off to " + hex32(result.handoff->pc) + " after " +
                   std::to_string(result.handoff->instructions) + " instructions)";
    if (stop_missed(result, line)) summary += "; the stop at " + hex32(*line.options.stop_at) + " was not reached";
    char tail[160];
    // The rate is in millions: 3000000 instructions in 0.5 s print as 6 M/s. A time of zero prints
    // a rate of 0 instead of dividing by it.
    std::snprintf(tail, sizeof tail, "; %llu instructions in %.2f s (%.0f M/s), %zu console bytes\n",
                  static_cast<unsigned long long>(result.instructions), result.seconds,
                  result.seconds > 0 ? result.instructions / result.seconds / 1e6 : 0.0, board.console().size());
    return summary + tail;
}

std::string json_report(const RunResult& result, const CommandLine& line, const Board& board) {
    const Registers& r = result.registers;
    std::string j = "{";
    auto num = [&](const char* key, unsigned long long v) {
        // A length above 1 means that something follows the opening brace, so a comma is due. The
        // keys appended by hand below bring their own comma and must come after the first key.
        j += std::string(j.size() > 1 ? ", " : "") + "\"" + key + "\": " + std::to_string(v);
    };
    j += "\"outcome\": " + json_string(outcome_name(result.outcome));
    // The same function gives the process its exit status, so the report and the shell agree.
    num("exit_status", static_cast<unsigned long long>(run_exit_status(result, line)));
    // Addresses are written as decimal numbers, since JSON has no hex: 0x80000400 appears as
    // 2147484672.
    num("pc", result.pc);
    num("a0", r.a(0));
    num("a1", r.a(1));
    num("a2", r.a(2));
    num("a3", r.a(3));
    num("sp", r.sp());
    num("status", r.status);
    num("config", r.config);
    num("instructions", result.instructions);
    num("monitor_instructions", result.monitor_instructions);
    num("cache_ops", board.cache_ops().size());
    num("console_bytes", board.console().size());
    if (result.outcome == Outcome::fault || result.outcome == Outcome::timeout)
        j += ", \"fault\": " + json_string(result.fault);
    if (!result.routine.empty()) j += ", \"routine\": " + json_string(result.routine);
    // The key is present only when a stop was asked for, so a reader can tell "not reached" from
    // "not requested".
    if (line.options.stop_at)
        j += std::string(", \"stop_reached\": ") + (stop_missed(result, line) ? "false" : "true");
    if (result.handoff) {
        const HandOff& h = *result.handoff;
        j += ", \"handoff\": {\"pc\": " + std::to_string(h.pc) + ", \"a0\": " + std::to_string(h.args[0]) +
             ", \"a1\": " + std::to_string(h.args[1]) + ", \"a2\": " + std::to_string(h.args[2]) +
             ", \"a3\": " + std::to_string(h.args[3]) + ", \"sp\": " + std::to_string(h.sp) +
             ", \"status\": " + std::to_string(h.status) + ", \"config\": " + std::to_string(h.config) +
             ", \"instructions\": " + std::to_string(h.instructions) + "}";
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", result.seconds);
    // This piece also closes the object, so any further key has to be added before it.
    j += std::string(", \"seconds\": ") + seconds + "}\n";
    return j;
}

std::string cache_trace(const Board& board) {
    std::string text;
    char line[32];
    for (const CacheOp& op : board.cache_ops()) {
        // One line per operation, in the order the board lists them: op 0x15 at address 0x80001000
        // gives "0x15 80001000".
        std::snprintf(line, sizeof line, "0x%02x %08x\n", op.op, op.address);
        text += line;
    }
    return text;
}

}  // namespace korvane
