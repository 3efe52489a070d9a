// Output files that appear all together or not at all.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Each output goes to a temporary name beside its target; commit() renames
// them all into place.  Whatever has not been committed when the object
// goes away is removed.  Failures throw FileError naming the target.
class OutputFiles {
public:
    OutputFiles() = default;
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;
    ~OutputFiles();

    // Before any work: the target is no folder and a file can be created
    // beside it (the trial file is removed at once).
    static void check(const std::string& path);

    void write(const std::string& path, const void* data, std::size_t size);
    void commit();

private:
    struct Pending {
        std::string temp, path;
    };
    std::vector<Pending> pending_;
};
