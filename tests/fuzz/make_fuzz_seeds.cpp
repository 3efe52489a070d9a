// Writes the fuzzers' seed corpora: small valid inputs for each harness,
// the LZMA ones compressed by liblzma or written by the symbol encoder.
//   make-fuzz-seeds OUTPUT_DIR   (creates OUTPUT_DIR/<fuzzer>/<seed>)
#include <lzma.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/lzma_symbols.h"
#include "tests/support/symbol_scripts.h"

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
    const auto decoder_seed = [&](const char* name, std::uint8_t properties,
                                  std::uint32_t output_size, const Bytes& data) {
        Bytes seed{properties, static_cast<std::uint8_t>(output_size),
                   static_cast<std::uint8_t>(output_size >> 8), 0xC0};
        seed.insert(seed.end(), data.begin(), data.end());
        write(out + "/lzma-decode", name, seed);
    };
    for (const Stream& s : streams) {
        const auto properties = static_cast<std::uint8_t>((s.pb * 5 + s.lp) * 9 + s.lc);
        decoder_seed(s.name, properties, s.output_size,
                     compress(sample(s.size), s.lc, s.lp, s.pb, s.end_marker));
    }

    // Streams no real encoder writes, from the symbol encoder (shipped
    // properties unless said).
    using test_support::LzmaSymbolEncoder;
    struct Symbols {
        const char* name;
        std::uint8_t properties;  // the harness's byte: 225 stands for lc 8, lp 4, pb 4
        unsigned lc, lp, pb;
        void (*script)(LzmaSymbolEncoder&);
        int output_extra;  // output size: the bytes produced and this
        int cut;           // bytes taken off the end of the data
        std::uint8_t first;
    };
    const Symbols symbol_streams[] = {
        {"every-kind", 93, 3, 0, 2,
         [](LzmaSymbolEncoder& e) {
             test_support::every_symbol_kind(e);
             e.rep(0, 273);
             e.end_marker();
         },
         50, 0, 0x00},
        {"marker-then-symbols", 109, 1, 2, 2,
         [](LzmaSymbolEncoder& e) {
             e.literals(sample(40));
             e.end_marker(273);
             e.literals(sample(10));
         },
         50, 0, 0x00},
        {"rep-first", 109, 1, 2, 2, [](LzmaSymbolEncoder& e) { e.rep(1, 5); }, 10, 0, 0x00},
        {"distance-beyond", 109, 1, 2, 2,
         [](LzmaSymbolEncoder& e) {
             e.literals(sample(128));
             e.match(129, 10);
         },
         10, 0, 0x00},
        {"first-byte-ff", 109, 1, 2, 2, [](LzmaSymbolEncoder& e) { e.literals(sample(100)); }, 0,
         0, 0xFF},
        {"cut-inside-match", 0, 0, 0, 0,
         [](LzmaSymbolEncoder& e) {
             e.literals(sample(20));
             e.match(20, 273);
             e.literals(sample(30));
         },
         -100, 0, 0x00},
        {"truncated", 109, 1, 2, 2,
         [](LzmaSymbolEncoder& e) {
             e.literals(sample(20));
             e.match(20, 273);
             e.literals(sample(30));
         },
         0, 3, 0x00},
        {"largest-coders", 225, 8, 4, 4,
         [](LzmaSymbolEncoder& e) {
             e.literals(sample(300));
             e.match(250, 100);
             e.short_rep();
         },
         0, 0, 0x00},
    };
    for (const Symbols& s : symbol_streams) {
        LzmaSymbolEncoder e(s.lc, s.lp, s.pb);
        s.script(e);
        const auto output_size = static_cast<std::uint32_t>(int(e.output().size()) + s.output_extra);
        Bytes data = e.finish();
        data.resize(data.size() - s.cut);
        data[0] = s.first;
        decoder_seed(s.name, s.properties, output_size, data);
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
