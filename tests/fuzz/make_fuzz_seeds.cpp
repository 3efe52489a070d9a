// Writes the fuzzers' seed corpora: small valid inputs for each harness,
// the LZMA ones compressed by liblzma.
//   make-fuzz-seeds OUTPUT_DIR   (creates OUTPUT_DIR/<fuzzer>/<seed>)
#include <lzma.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void write(const std::string& dir, const std::string& name, const Bytes& bytes) {
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Range-coded data of `data`, without the 13-byte header.
Bytes compress(const Bytes& data, std::uint32_t lc, std::uint32_t lp, std::uint32_t pb,
               bool end_marker) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = 1 << 16;
    options.lc = lc;
    options.lp = lp;
    options.pb = pb;
    options.ext_flags = end_marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    options.ext_size_low = end_marker ? UINT32_MAX : static_cast<std::uint32_t>(data.size());
    options.ext_size_high = end_marker ? UINT32_MAX : 0;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes out(data.size() + 1024);
    size_t out_pos = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data(), &out_pos,
                               out.size()) != LZMA_OK) {
        std::fprintf(stderr, "make-fuzz-seeds: liblzma could not encode\n");
        std::exit(1);
    }
    out.resize(out_pos);
    return out;
}

Bytes sample(std::size_t size) {
    Bytes data(size);
    std::uint32_t x = 1;
    for (std::size_t i = 0; i < size; i++) {
        x = x * 1103515245 + 12345;
        data[i] = (i % 61 < 30) ? static_cast<std::uint8_t>("kernel "[i % 7]) : x >> 24;
    }
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds OUTPUT_DIR\n");
        return 2;
    }
    const std::string out = argv[1];
    mkdir(out.c_str(), 0755);

    // Decoder: properties byte, output size (16 bits), smaller-size byte, data.
    struct Stream {
        const char* name;
        std::size_t size;
        std::uint32_t lc, lp, pb;
        bool end_marker;
        std::uint32_t output_size;
    };
    const Stream streams[] = {
        {"shipped-props", 3000, 1, 2, 2, false, 3000},
        {"end-marker", 530, 1, 2, 2, true, 630},
        {"lc3-pb2", 1500, 3, 0, 2, false, 1500},
        {"plain", 200, 0, 0, 0, false, 200},
        {"marker-only", 0, 1, 2, 2, true, 100},
        {"lp4-pb4", 800, 0, 4, 4, true, 800},
    };
    for (const Stream& s : streams) {
        const std::uint32_t properties = (s.pb * 5 + s.lp) * 9 + s.lc;
        Bytes seed{static_cast<std::uint8_t>(properties), static_cast<std::uint8_t>(s.output_size),
                   static_cast<std::uint8_t>(s.output_size >> 8), 0xC0};
        const Bytes data = compress(sample(s.size), s.lc, s.lp, s.pb, s.end_marker);
        seed.insert(seed.end(), data.begin(), data.end());
        write(out + "/lzma-decode", s.name, seed);
    }

    // Header step: whole headers, a short stream and refused properties.
    const std::string headers = out + "/stream-header";
    write(headers, "shipped", {0x6D, 0x00, 0x00, 0x80, 0x00, 0x2D, 0x1F, 0x36, 0x01, 0, 0, 0, 0, 0x00});
    write(headers, "largest", {0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x7A, 0x01, 0, 0, 0, 0});
    write(headers, "unknown-size", {0x5D, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    write(headers, "refused", {0xE1, 0, 0, 0x80, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    write(headers, "short", {0x6D, 0x00, 0x00, 0x80, 0x00, 0x2D});

    // Formatter: format, NUL, "s" text, NUL, argument words.
    const std::string formats = out + "/lp-print";
    auto format_seed = [](const std::string& format, const std::string& s, const Bytes& words) {
        Bytes seed = text(format);
        seed.push_back(0);
        seed.insert(seed.end(), s.begin(), s.end());
        seed.push_back(0);
        seed.insert(seed.end(), words.begin(), words.end());
        return seed;
    };
    write(formats, "banner", format_seed("Starting kernel at %08x...\n\n", "", {0, 0, 6, 0x80}));
    write(formats, "mixed", format_seed("%s-%c-%d %-05d %lx %5.3u %b %o %X %10s %-3s] %%", "abc",
                                        {3, 0, 0, 0, 0x43, 0, 0, 0, 0xD6, 0xFF, 0xFF, 0xFF}));
    write(formats, "odd", format_seed("%l%d %i %+d %0-5d %-l5d %.%5.%300% a%-05", "", {1, 0, 0, 0}));
    write(formats, "limits", format_seed("%256d|%0256x|%-256c|%256s|%257d", "abc", {0xBC, 0x0A, 0, 0}));
    write(formats, "long-run", format_seed(std::string(256, 'r') + "%c" + std::string(257, 'q'), "",
                                           {0x41, 0, 0, 0}));
    write(formats, "long-text", format_seed("[%s]", std::string(300, 's'), {0x2C, 0, 0, 0}));

    // Number renderer: value, base, negative, width, left_adjust, pad, upper_case.
    const std::string numbers = out + "/format-number";
    write(numbers, "decimal", {42, 0, 0, 0, 8, 0x80, 0xED, 0x03, 0x00, '0', 0x00});
    write(numbers, "hex", {0xEF, 0xBE, 0xAD, 0xDE, 14, 0x00, 0xF0, 0x03, 0x00, ' ', 0x90});
    write(numbers, "binary-wide", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0x90, 0x1A, 0x05, 0x00, '*', 0x00});
    return 0;
}
