// korvane-board as a command: exit status, console on stdout, report, dumps
// and the cache trace.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const std::string programs = BOARD_TEST_PROGRAMS;
const std::string exe = KORVANE_BOARD_EXE;

struct Command {
    int status;
    std::string out;
};

Command run(const std::string& arguments) {
    std::string command = exe + " " + arguments + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("korvane-board-cli-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::filesystem::path dir;
};

TEST_F(Cli, ExitStatusAndReportPerOutcome) {
    struct Case {
        std::string arguments;
        int status;
        const char* outcome;  // in the report, or nullptr when there is none
        std::string console;
    } cases[] = {
        {programs + "/handoff.elf", 0, "handoff", ""},
        {programs + "/uart.elf", 1, "halt", "A\x8a"},
        {programs + "/faults.elf --args 3 0 0 0", 2, "fault", ""},
        {programs + "/forever.elf --timeout 0.2", 3, "timeout", ""},
        {programs + "/halt.elf --stop-at 80060014", 0, "stopped", ""},
        {"--raw " + programs + "/uart.bin --at a0060000", 1, "halt", "A\x8a"},
        {programs + "/no-such.elf", 4, nullptr, ""},
        {programs + "/uart.bin", 4, nullptr, ""},
        {programs + "/uart.elf --bogus", 4, nullptr, ""},
        {programs + "/uart.elf --args 1 2", 4, nullptr, ""},
        {"--raw " + programs + "/uart.bin", 4, nullptr, ""},
        {programs + "/uart.elf --stop-at no_such_symbol", 4, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string report = path("report.json");
        std::filesystem::remove(report);
        Command r = run(c.arguments + " --report " + report);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.console);
        std::string json = slurp(report);
        if (!c.outcome) {
            EXPECT_TRUE(json.empty());
            continue;
        }
        EXPECT_NE(json.find(std::string("\"outcome\": \"") + c.outcome + "\""), std::string::npos) << json;
        for (const char* key : {"\"pc\": ", "\"a0\": ", "\"a3\": ", "\"sp\": ", "\"status\": ", "\"config\": ",
                                "\"instructions\": ", "\"cache_ops\": ", "\"console_bytes\": "})
            EXPECT_NE(json.find(key), std::string::npos) << key;
        EXPECT_EQ(json.find("\"fault\"") != std::string::npos, c.status == 2 || c.status == 3) << json;
    }
}

TEST_F(Cli, ArgumentsMapStopDumpAndCacheTrace) {
    std::string map = path("handoff.map");
    std::ofstream(map) << "80060000 80 routine entry\n80060080 8 routine kernel\n";
    std::string report = path("r.json"), dump = path("d.bin"), trace = path("cache.txt");
    Command r = run(programs + "/handoff.elf --args 1 2 3 4 --map " + map + " --stop-at kernel --run-kernel" +
                " --report " + report + " --dump 81800100:0x8:" + dump);
    EXPECT_EQ(r.status, 0);
    std::string json = slurp(report);
    EXPECT_NE(json.find("\"outcome\": \"stopped\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"pc\": 2147876992"), std::string::npos) << json;  // 0x80060080
    EXPECT_NE(json.find("\"a0\": 1, \"a1\": 2, \"a2\": 3, \"a3\": 4"), std::string::npos) << json;
    EXPECT_NE(json.find("\"routine\": \"kernel\""), std::string::npos) << json;
    EXPECT_EQ(slurp(dump), slurp(programs + "/handoff.bin").substr(0x100, 8));

    r = run(programs + "/cp0.elf --trace-cache " + trace + " --status ffffffff --report " + report);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slurp(trace),
              "0x15 81800000\n0x10 81800000\n0x15 81800020\n0x10 81800020\n0x15 81800060\n");
    EXPECT_NE(slurp(report).find("\"cache_ops\": 5"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Cli, StrictNeedsTheMapAndReportsAViolation) {
    std::string map = path("strict.map");
    std::ofstream(map) << "81800000 0 constant LOADER_LINK_ADDR\n81800600 0 constant LOADER_STREAM_START\n"
                          "8180061d 0 constant LOADER_STREAM_END\n81800620 0 constant LOADER_VARS_START\n"
                          "81800640 0 constant LOADER_VARS_END\n81802640 0 constant LOADER_STACK_TOP\n"
                          "81802640 0 constant LOADER_WORKSPACE_ADDR\n81800000 e0 routine startup\n"
                          "818000e0 520 routine loader_run\n";
    std::string report = path("r.json");
    EXPECT_EQ(run(programs + "/strict.elf --strict --args 1 0 0 0").status, 4);
    EXPECT_EQ(run(programs + "/strict.elf --args 1 0 0 0 --map " + map).status, 1);
    EXPECT_EQ(run(programs + "/strict.elf --strict --args 1 0 0 0 --map " + map + " --report " + report).status, 2);
    std::string json = slurp(report);
    EXPECT_NE(json.find("\"fault\": \"memory map: 4-byte write of 00000000 to 8005fffc"), std::string::npos) << json;
    EXPECT_NE(json.find("\"routine\": \"loader_run\""), std::string::npos) << json;
}

}  // namespace
