// Runs a program from an argument vector (no shell) and collects what it
// writes on stdout and stderr.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
    // The exit status; -1 when the program could not be started or died of a signal.
    int status;
    // stdout and stderr, interleaved as written; or why it could not start.
    std::string output;
};

ProgramResult run_program(const std::vector<std::string>& argv);
