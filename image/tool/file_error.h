// The failure of a step that concerns one file, reported as "FILE: problem".
#pragma once

#include <stdexcept>
#include <string>

class FileError : public std::runtime_error {
public:
    FileError(std::string file, const std::string& problem)
        : std::runtime_error(problem), file(std::move(file)) {}
    std::string file;
};
