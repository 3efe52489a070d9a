// Linking loader.o with a stream by the cross linker, in a temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "image/constants.h"
#include "image/tool/loader_image.h"
#include "image/tool/process.h"

namespace {

// A directory of its own under TMPDIR, removed with what is in it.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        // An unset TMPDIR and an empty one both fall back to /tmp.
        std::string templ = std::string(base && *base ? base : "/tmp") + "/korvane-image.XXXXXX";
        std::vector<char> name(templ.begin(), templ.end());
        name.push_back('\0');
        // mkdtemp fills in the Xs in place, hence the writable, null-terminated copy. When this
        // throws, the destructor does not run, and there is no folder to remove.
        if (!mkdtemp(name.data())) throw FileError(templ, std::string("mkdtemp: ") + std::strerror(errno));
        path = name.data();
    }
    ~TempDir() {
        // rmdir removes only an empty folder, so a further file put in here has to join this list.
        for (const char* f : {"korvane-stream.bin", "loader.elf"}) unlink((path + "/" + f).c_str());
        rmdir(path.c_str());
    }
    std::string path;
};

std::vector<std::uint8_t> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError(path, "cannot read it");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void need_file(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes and a folder does not.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw FileError(path, "missing: build the loader (the target build) or give --loader-dir");
}

}  // namespace

LinkedLoader link_loader(const LinkSetup& setup, const std::vector<std::uint8_t>& stream) {
    const std::string object = setup.loader_dir + "/loader.o";
    const std::string script = setup.loader_dir + "/loader.ld";
    // Both are looked for before the folder is made and the linker runs, so that the error names
    // the file that is absent.
    need_file(object);
    need_file(script);

    TempDir tmp;
    const std::string stream_file = tmp.path + "/korvane-stream.bin";
    const std::string output = tmp.path + "/loader.elf";
    {
        std::ofstream out(stream_file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        // This one test also catches a failed open or write, since the stream keeps its error
        // state. The block closes the file before the linker reads it.
        if (!out.flush()) throw FileError(stream_file, "cannot write it");
    }
    // The stream goes in as a binary input: its .data lands in .stream.
    const ProgramResult r = run_program({setup.linker, "-EB", "-static", "--build-id=none",
                                         "--gc-sections", "-T", script, "-o", output, object,
                                         "-b", "binary", stream_file, "-b", "elf32-tradbigmips"});
    // A status of -1 comes here too: the linker could not be started, and r.output says why, or a
    // signal ended it.
    if (r.status != 0) {
        std::string text = r.output;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        throw FileError(object, "linking failed: " + (text.empty() ? "no message" : text));
    }
    try {
        // The ELF is read into memory here, because tmp deletes it on return; `output` goes along
        // as a name for messages.
        return read_linked_loader(elf32::File(read_whole(output)), stream, output);
    } catch (const elf32::Elf32Error& e) {
        throw FileError(output, e.what());
    }
}

std::uint32_t loader_code_size(const LinkSetup& setup) {
    // A stream of one zero byte stands in for the real one, at the cost of a full link. With the
    // link address 0x81800000 and a stream placed at 0x81801000, the result is 0x1000, or 4096
    // bytes.
    return link_loader(setup, {0}).stream_start - LOADER_LINK_ADDR;
}
