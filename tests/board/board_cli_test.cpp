// korvane-board as a command: exit status, console on stdout, the outcome
// line, report, dumps and the cache trace; refusals of bad usage and of
// input and output file problems, all before the run starts.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Both paths come from macros the build must define: the folder of the small guest programs and
// the command under test.
const std::string programs = BOARD_TEST_PROGRAMS;
const std::string exe = KORVANE_BOARD_EXE;
using Args = std::vector<std::string>;

std::string program(const std::string& name) { return programs + "/" + name; }

// One argument for the shell, whatever it holds.
std::string shell_word(const std::string& text) {
    // Inside single quotes the shell takes every character as it is except the quote itself. That
    // one closes the word, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A file that cannot be opened gives an empty string, not an error. The tests rely on this to see
// that a refused run wrote no report.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Counts newline characters, so a last line without one adds nothing to the result.
int count_lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Outcome of one finished run. status is the exit status, or -1 when a signal ended the process,
// which matches no expected status.
struct Command {
    int status;
    std::string out, err;
};

// Gives each test a scratch folder of its own and runs the command through the shell, with its
// output captured. Files that a test makes through path() disappear with the folder.
class Cli : public ::testing::Test {
protected:
    // A folder whose path holds a space, as a checkout's may.
    void SetUp() override {
        // The process id and the test's name keep the folders of tests running at the same time
        // apart.
        dir = std::filesystem::temp_directory_path() /
              ("korvane board cli-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // popen hands back one stream only, so stdout comes through the pipe and stderr goes to a file
    // in the scratch folder. Each run overwrites that file, and its text is kept in the returned
    // Command.
    Command run(const Args& args) const {
        std::string err = path("stderr.txt");
        std::string command = shell_word(exe);
        // Quoting each argument keeps the space in the folder's name from splitting a path into
        // two words.
        for (const std::string& a : args) command += " " + shell_word(a);
        command += " 2>" + shell_word(err);
        FILE* p = popen(command.c_str(), "r");
        std::string out;
        char buffer[4096];
        // Reads to the end of the pipe before pclose, so a long output cannot block the child.
        // Appending by length keeps bytes such as 0x8a or a zero as they came.
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        int status = pclose(p);
        // pclose waits for the process to end, and stderr.txt is read only after that, when it is
        // complete.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, slurp(err)};
    }

    // The loader map of strict.elf, with its stream ending at `stream_end`.
    std::string strict_map(const std::string& name, const std::string& stream_end = "8180061d") const {
        // Each line holds a hexadecimal value, a size, a kind and a name. The pieces join up:
        // loader_run begins at 818000e0 and is 520 long, so it ends at 81800600, where the stream
        // starts. The default stream end, 8180061d, makes the stream 29 bytes long.
        std::string map = path(name);
        // The temporary stream is closed at the end of this statement, so the map is complete on
        // disk before a run reads it.
        std::ofstream(map) << "81800000 0 constant LOADER_LINK_ADDR\n81800600 0 constant LOADER_STREAM_START\n"
                           << stream_end << " 0 constant LOADER_STREAM_END\n81800620 0 constant LOADER_VARS_START\n"
                              "81800640 0 constant LOADER_VARS_END\n81802640 0 constant LOADER_STACK_TOP\n"
                              "81802640 0 constant LOADER_WORKSPACE_ADDR\n81800000 e0 routine startup\n"
                              "818000e0 520 routine loader_run\n";
        return map;
    }

    std::filesystem::path dir;
};

// Takes its first list by value, so a table's arguments stay unchanged when a test adds options to
// them.
Args with(Args args, const Args& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// One row or more per exit status: 0 for a hand-off or a reached stop, 1 for a halt, 2 for a
// fault, 3 for a timeout, 4 for a file problem, 5 for a halt after the hand-off and 64 for bad
// usage.
TEST_F(Cli, ExitStatusAndReportPerOutcome) {
    struct Case {
        Args arguments;
        int status;
        const char* outcome;  // in the report, or nullptr when there is none
        std::string console;
    } cases[] = {
        {{program("handoff.elf")}, 0, "handoff", ""},
        {{program("handoff.elf"), "--run-kernel"}, 5, "halt", ""},
        {{program("uart.elf")}, 1, "halt", "A\x8a"},
        {{program("faults.elf"), "--args", "3", "0", "0", "0"}, 2, "fault", ""},
        {{program("forever.elf"), "--timeout", "0.2"}, 3, "timeout", ""},
        {{program("halt.elf"), "--stop-at", "80060014"}, 0, "stopped", ""},
        {{"--raw", program("uart.bin"), "--at", "a0060000"}, 1, "halt", "A\x8a"},
        {{program("no-such.elf")}, 4, nullptr, ""},
        {{program("uart.bin")}, 4, nullptr, ""},
        {{program("uart.elf"), "--bogus"}, 64, nullptr, ""},
        {{program("uart.elf"), "--args", "1", "2"}, 64, nullptr, ""},
        {{"--raw", program("uart.bin")}, 64, nullptr, ""},
        {{program("uart.elf"), "--stop-at", "no_such_symbol"}, 64, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
        std::string report = path("report.json");
        // Every case writes to the same path. Without the removal, a refused run would leave the
        // previous case's report in place and fail the emptiness check.
        std::filesystem::remove(report);
        Command r = run(with(c.arguments, {"--report", report}));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.console);
        std::string json = slurp(report);
        // A null outcome marks a run that was refused before it started: no report text may exist,
        // and there are no keys to look for.
        if (!c.outcome) {
            EXPECT_TRUE(json.empty());
            continue;
        }
        EXPECT_NE(json.find(std::string("\"outcome\": \"") + c.outcome + "\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"exit_status\": " + std::to_string(c.status)), std::string::npos) << json;
        for (const char* key : {"\"pc\": ", "\"a0\": ", "\"a3\": ", "\"sp\": ", "\"status\": ", "\"config\": ",
                                "\"instructions\": ", "\"cache_ops\": ", "\"console_bytes\": "})
            EXPECT_NE(json.find(key), std::string::npos) << key;
        // The fault key has to be present for a fault or a timeout and absent for every other
        // outcome, so both directions are checked at once.
        EXPECT_EQ(json.find("\"fault\"") != std::string::npos, c.status == 2 || c.status == 3) << json;
    }
}

// Combines the options in one run that stops at the kernel's first instruction, then traces the
// cache operations of a second program.
TEST_F(Cli, ArgumentsMapStopDumpAndCacheTrace) {
    std::string map = path("handoff.map");
    // Names two neighbouring ranges: entry covers 80060000 to 8006007f and kernel starts at
    // 80060080, the address where the stop must land.
    std::ofstream(map) << "80060000 80 routine entry\n80060080 8 routine kernel\n";
    std::string report = path("r.json"), dump = path("d.bin"), trace = path("cache.txt");
    Command r = run({program("handoff.elf"), "--args", "1", "2", "3", "4", "--map", map, "--stop-at", "kernel",
                     "--run-kernel", "--report", report, "--dump", "81800100:0x8:" + dump});
    EXPECT_EQ(r.status, 0);
    std::string json = slurp(report);
    EXPECT_NE(json.find("\"outcome\": \"stopped\""), std::string::npos) << json;
    // The report writes registers in decimal: 0x80000000 is 2147483648, and 0x60080 adds 393344.
    EXPECT_NE(json.find("\"pc\": 2147876992"), std::string::npos) << json;  // 0x80060080
    EXPECT_NE(json.find("\"a0\": 1, \"a1\": 2, \"a2\": 3, \"a3\": 4"), std::string::npos) << json;
    EXPECT_NE(json.find("\"routine\": \"kernel\""), std::string::npos) << json;
    // The dump covers 8 bytes from 81800100. They must equal the raw program's bytes from offset
    // 0x100, so offset 0 of that file corresponds to 81800000.
    EXPECT_EQ(slurp(dump), slurp(program("handoff.bin")).substr(0x100, 8));

    r = run({program("cp0.elf"), "--trace-cache", trace, "--status", "ffffffff", "--report", report});
    EXPECT_EQ(r.status, 1);
    // Each line is an operation and its address. 0x15 writes back and invalidates a data line,
    // 0x10 invalidates an instruction line; the lines are 0x20 bytes apart. The five entries must
    // agree with the report's cache_ops count.
    EXPECT_EQ(slurp(trace),
              "0x15 81800000\n0x10 81800000\n0x15 81800020\n0x10 81800020\n0x15 81800060\n");
    EXPECT_NE(slurp(report).find("\"cache_ops\": 5"), std::string::npos);
}

// Runs one program with the same arguments three ways: --strict without a map is refused, a map
// without --strict lets the program reach its halt, and both together turn its write into a fault.
TEST_F(Cli, StrictNeedsTheMapAndReportsAViolation) {
    std::string map = strict_map("strict.map");
    std::string report = path("r.json");
    EXPECT_EQ(run({program("strict.elf"), "--strict", "--args", "1", "0", "0", "0"}).status, 4);
    EXPECT_EQ(run({program("strict.elf"), "--args", "1", "0", "0", "0", "--map", map}).status, 1);
    EXPECT_EQ(run({program("strict.elf"), "--strict", "--args", "1", "0", "0", "0", "--map", map, "--report", report})
                  .status,
              2);
    std::string json = slurp(report);
    // The address is the word just below 80060000, and the routine name comes from the map's range
    // for loader_run.
    EXPECT_NE(json.find("\"fault\": \"memory map: 4-byte write of 00000000 to 8005fffc"), std::string::npos) << json;
    EXPECT_NE(json.find("\"routine\": \"loader_run\""), std::string::npos) << json;
}

// The outcome line tells the kernel's own end, a stop never reached and a
// limit counted in whole blocks apart from the plain outcomes.
TEST_F(Cli, OutcomeLineSaysWhatHappened) {
    // line and report are fragments to search for, so the counts and times that vary between runs
    // stay out of the table.
    struct Case {
        const char* name;
        Args arguments;
        int status;
        const char* line;    // a part of the outcome line
        const char* report;  // a part of the report
    } const cases[] = {
        {"kernel's end", {program("handoff.elf"), "--run-kernel"}, 5,
         "halt at 80060080, the kernel's own end (hand-off to 80060000 after", "\"handoff\": {"},
        {"loader halt", {program("uart.elf")}, 1, "korvane-board: halt at 80060014;", "\"outcome\": \"halt\""},
        {"stop reached", {program("halt.elf"), "--stop-at", "80060014"}, 0, "stopped at 80060014;",
         "\"stop_reached\": true"},
        {"stop never reached", {program("handoff.elf"), "--stop-at", "81000000"}, 0,
         "; the stop at 81000000 was not reached;", "\"stop_reached\": false"},
        {"instruction limit", {program("forever.elf"), "--max-instructions", "1000"}, 3,
         "instruction limit of 1000 reached after 100", "(counted in whole translated blocks)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string report = path("r.json");
        Command r = run(with(c.arguments, {"--report", report}));
        EXPECT_EQ(r.status, c.status) << r.err;
        // The outcome must be the only line on stderr, with no warning beside it.
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        // The instruction-limit row looks for "after 100" without the last digits: a run ends on a
        // block boundary, so a limit of 1000 may stop at a count such as 1003, which still
        // matches.
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_NE(slurp(report).find(c.report), std::string::npos) << slurp(report);
    }
}

// Every input or output file problem: one line naming the file (and the
// option, for an output), exit 4, and no run: uart.elf prints nothing.
TEST_F(Cli, FileProblemsAreOneLineNamingTheFile) {
    // The folder "missing" is never created, so an output path inside it cannot be opened.
    std::string empty = path("empty.bin"), folder = path("folder"), missing = path("missing/out");
    // Opening the stream already creates the file; nothing is written, which leaves it at zero
    // bytes.
    std::ofstream(empty).flush();
    std::filesystem::create_directories(folder);
    struct Case {
        const char* name;
        Args arguments;
        std::string line;  // the start of the one line, after "korvane-board: "
    } cases[] = {
        {"missing image", {path("nothing.elf")}, path("nothing.elf") + ": No such file or directory"},
        {"image is a folder", {folder}, folder + ": Is a directory"},
        {"empty image", {empty}, empty + ": empty file"},
        {"unreadable image", {"/proc/self/mem"}, "/proc/self/mem: Input/output error"},
        {"not ELF", {program("uart.bin")}, program("uart.bin") + ": not an ELF file"},
        {"raw folder", {"--raw", folder, "--at", "80060000"}, folder + ": Is a directory"},
        {"raw empty", {"--raw", empty, "--at", "80060000"}, empty + ": empty file"},
        {"map folder", {program("uart.elf"), "--map", folder}, folder + ": Is a directory"},
        {"map empty", {program("uart.elf"), "--map", empty}, empty + ": empty file"},
        {"map missing", {program("uart.elf"), "--map", path("no.map")}, path("no.map") + ": No such file"},
        {"report in a missing folder", {program("uart.elf"), "--report", missing},
         "--report " + missing + ": No such file or directory"},
        {"report is a folder", {program("uart.elf"), "--report=" + folder}, "--report " + folder + ": Is a directory"},
        {"dump in a missing folder", {program("uart.elf"), "--dump", "80060000:4:" + missing},
         "--dump " + missing + ": No such file or directory"},
        {"trace in a file's folder", {program("uart.elf"), "--trace-cache", empty + "/trace"},
         "--trace-cache " + empty + "/trace: Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Command r = run(c.arguments);
        EXPECT_EQ(r.status, 4) << r.err;
        // rfind with position 0 can match only at the start, which makes this a prefix test. The
        // row for the missing map can therefore leave out the end of the system's message.
        EXPECT_EQ(r.err.rfind("korvane-board: " + c.line, 0), 0u) << r.err;
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        // uart.elf prints two bytes as soon as it runs, so an empty stdout shows that the problem
        // was found before the start.
        EXPECT_EQ(r.out, "");
    }
    // A refused output path must not have its parent folder created on the way.
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
    if (::geteuid() != 0) {  // root reads any file
        std::string locked = path("locked.elf");
        // The permissions are taken from a copy, because the original is shared with the other
        // tests.
        std::filesystem::copy_file(program("uart.elf"), locked);
        ::chmod(locked.c_str(), 0);
        Command r = run({locked});
        EXPECT_EQ(r.status, 4);
        // Compares the whole of stderr, not a prefix, so nothing may follow the message.
        EXPECT_EQ(r.err, "korvane-board: " + locked + ": Permission denied\n");
    }
}

// Covers unknown options, missing or malformed values, values out of range, options that need or
// exclude another, a second image and no image at all. "nan" and "inf" are in the table because
// common number parsers accept them.
TEST_F(Cli, UsageErrorsFollowTheConvention) {
    struct Case {
        Args arguments;
        std::string named;  // the option or argument the line names
    } const cases[] = {
        {{program("uart.elf"), "--bogus"}, "--bogus"},
        {{program("uart.elf"), "--ram"}, "--ram"},
        {{program("uart.elf"), "--ram", "0"}, "--ram"},
        {{program("uart.elf"), "--ram=257"}, "--ram"},
        {{program("uart.elf"), "--args", "1", "2"}, "--args"},
        {{program("uart.elf"), "--status", "xyz"}, "--status"},
        {{"--raw", program("uart.bin")}, "--raw"},
        {{program("uart.elf"), "--at", "80060000"}, "--at"},
        {{program("uart.elf"), "--max-instructions", "-5"}, "--max-instructions"},
        {{program("uart.elf"), "--max-instructions=12x"}, "--max-instructions"},
        {{program("uart.elf"), "--timeout", "nan"}, "--timeout"},
        {{program("uart.elf"), "--timeout", "inf"}, "--timeout"},
        {{program("uart.elf"), "--timeout", "-1"}, "--timeout"},
        {{program("uart.elf"), "--strict=yes"}, "--strict"},
        {{program("uart.elf"), "--dump", "80060000:4"}, "--dump"},
        {{program("uart.elf"), "--dump", "84000000:4:" + path("d.bin")}, "--dump"},
        {{program("uart.elf"), "--dump", "80060000:0x10000000:" + path("d.bin")}, "--dump"},
        {{program("uart.elf"), "--stop-at", "no_such_symbol"}, "--stop-at"},
        {{program("uart.elf"), program("halt.elf")}, program("halt.elf")},
        {{}, "IMAGE"},
    };
    for (const Case& c : cases) {
        // The label adds the last argument to tell apart rows that name the same option. The check
        // for an empty list is needed because back() on an empty vector is undefined.
        SCOPED_TRACE(c.named + (c.arguments.empty() ? "" : " in " + c.arguments.back()));
        Command r = run(c.arguments);
        EXPECT_EQ(r.status, 64);
        // The colon and space after the name make sure that the complete option is named, not a
        // longer one that begins the same way.
        EXPECT_EQ(r.err.rfind("korvane-board: " + c.named + ": ", 0), 0u) << r.err;
        // Exactly two newlines, together with the search below that uses both, pin the hint to the
        // second line.
        EXPECT_EQ(count_lines(r.err), 2) << r.err;
        EXPECT_NE(r.err.find("\nTry 'korvane-board --help' for more information.\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Several rows name d.bin as the dump's target; none of them may have created it.
    EXPECT_FALSE(std::filesystem::exists(path("d.bin")));
}

// --opt=value and --opt value are the same run.
TEST_F(Cli, OptionsTakeTheirValueEitherWay) {
    // Two report files, so that the second run cannot overwrite the one it is compared with.
    std::string spaced = path("spaced.json"), joined = path("joined.json");
    Command a = run({program("halt.elf"), "--args", "5", "6", "7", "8", "--stop-at", "80060014", "--timeout", "9",
                     "--max-instructions", "400000", "--report", spaced});
    // In the joined form only the first of the four --args values is attached with the equals
    // sign; the other three still follow as separate words.
    Command b = run({program("halt.elf"), "--args=5", "6", "7", "8", "--stop-at=80060014", "--timeout=9",
                     "--max-instructions=400000", "--report=" + joined});
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(b.status, a.status) << b.err;
    // Elapsed time differs from run to run, so the text is cut where the seconds begin, and
    // whatever follows is not compared either. If the key is absent, find gives npos and the whole
    // text is kept.
    auto without_time = [](std::string json) { return json.substr(0, json.find(", \"seconds\"")); };
    // Checks real values first; otherwise two empty reports would count as equal.
    EXPECT_NE(slurp(spaced).find("\"a0\": 5, \"a1\": 6, \"a2\": 7, \"a3\": 8"), std::string::npos) << slurp(spaced);
    EXPECT_EQ(without_time(slurp(joined)), without_time(slurp(spaced)));
}

// Both options end with status 0 and print to stdout, and no image is given.
TEST_F(Cli, VersionAndHelp) {
    Command v = run({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("korvane-board ") + KORVANE_VERSION + "\n");
    Command h = run({"--help"});
    EXPECT_EQ(h.status, 0);
    // The newline and two spaces before a number and the space after it match only an entry at the
    // start of a line, so the text for 64 cannot be found in a sentence elsewhere.
    for (const char* status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  5 ", "\n  64 "})
        EXPECT_NE(h.out.find(status), std::string::npos) << status;
}

// A map beside the image that belongs to another build: an explicit one is
// refused, a default one is set aside with a warning unless --strict needs it.
TEST_F(Cli, AMapFromAnotherBuildIsRefused) {
    // The default map is looked for beside the image under the same name, so the image is copied
    // to where image.map can be put next to it.
    std::string image = path("image.elf");
    std::filesystem::copy_file(program("strict.elf"), image);
    // Differs from the image's own map in one value, the stream's end: 81800a00 instead of
    // 8180061d.
    std::string stale = strict_map("stale.map", "81800a00");
    // With these arguments the program makes the write that --strict reports. Status 2 therefore
    // shows that the map was used, and status 1 that the run went on without it.
    const Args fault_case = {image, "--args", "1", "0", "0", "0"};
    struct Case {
        const char* name;
        bool beside;     // the map as image.map (the default) or given with --map
        bool own;        // the image's own map, or the stale one
        bool strict;
        int status;
        const char* line;  // a part of stderr
    } const cases[] = {
        {"own map beside, strict", true, true, true, 2, "memory map: 4-byte write"},
        {"stale map beside", true, false, false, 1,
         "korvane-board: warning: " /* the default map's path follows */},
        {"stale map beside, strict", true, false, true, 4, "; --strict needs the image's own map\n"},
        {"stale map given", false, false, false, 4, "does not belong to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the map an earlier row left beside the image, so the last row has only the one
        // given with --map.
        std::filesystem::remove(path("image.map"));
        std::string map = c.own ? strict_map("own.map") : stale;
        Args args = fault_case;
        if (c.beside)
            std::filesystem::copy_file(map, path("image.map"));
        else
            args = with(args, {"--map", map});
        if (c.strict) args.push_back("--strict");
        Command r = run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        // Each message about the stale map has to state the stream end it read there, whether the
        // map was refused or set aside.
        if (!c.own) EXPECT_NE(r.err.find("its stream ends at 81800a00"), std::string::npos) << r.err;
        // Only the row with the stale map beside the image and no --strict expects status 1; there
        // the warning must also say that the run continues.
        if (c.status == 1) EXPECT_NE(r.err.find("; going on without a map\n"), std::string::npos) << r.err;
    }
}

// On a terminal a long run reports its progress on stderr; elsewhere not.
TEST_F(Cli, ProgressOnATerminalOnly) {
    int terminal = -1;
    // The child gets a new pseudo-terminal as its stdin, stdout and stderr, which run() cannot
    // offer with its pipe and file. The parent reads the other end through terminal.
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string image = program("forever.elf");
        execl(exe.c_str(), exe.c_str(), image.c_str(), "--timeout", "1.6", static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves without running the test program's exit
        // handlers a second time in the child, and 127 then fails the status check in the parent.
        _exit(127);
    }
    std::string seen;
    char buffer[512];
    // Reads before waiting, so a full terminal buffer cannot block the child. The loop ends on 0
    // or on an error; Linux reports an error here once the child's side is closed.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_NE(seen.find("korvane-board: running, "), std::string::npos) << seen;
    // The limit of 1.6 s leaves room for the progress report at 1 s and still ends the run soon
    // after.
    EXPECT_NE(seen.find(" instructions after 1 s"), std::string::npos) << seen;

    // The same program and limit with stderr sent to a file: the run must time out just the same,
    // but without a progress line.
    Command piped = run({program("forever.elf"), "--timeout", "1.6"});
    EXPECT_EQ(piped.status, 3);
    EXPECT_EQ(piped.err.find("running"), std::string::npos) << piped.err;
}

}  // namespace
