// console_printf: hands the format and its argument words to lp_Print as
// one array of consecutive 32-bit words.
#include <cstdarg>
#include <cstdint>
#include <type_traits>

#include "console/console.h"

#if defined(__mips__)

// On the o32 ABI a variadic function spills a1..a3 into the argument save
// area its caller reserved, directly below the caller's stack arguments, and
// va_list is a plain pointer into that run of words.  So the words after
// `format` already lie in memory in order: lp_Print reads them there.
static_assert(_MIPS_SIM == _ABIO32, "the argument words are laid out by the o32 ABI");
static_assert(std::is_pointer<va_list>::value, "va_list is a pointer into the argument words");
static_assert(sizeof(void*) == sizeof(std::uint32_t), "every argument is one 32-bit word");

extern "C" void console_printf(const char* format, ...) {
    va_list words;
    va_start(words, format);
    lp_Print(format, reinterpret_cast<const std::uint32_t*>(words));
    va_end(words);
}

#else

#include <vector>

#include "console/directive.h"

// Elsewhere the arguments are not one run of words, so they are copied into
// one, as many as the format's directives will take: every argument, however
// long the format.
namespace {

std::uint32_t argument_words(const char* format) {
    std::uint32_t words = 0;
    const char* p = format;
    while (*p != '\0') {
        if (*p != '%') {
            ++p;
            continue;
        }
        console::Directive directive;
        p = console::read_directive(p, directive);
        if (*p == '\0') {
            break;
        }
        if (console::takes_argument_word(*p)) {
            ++words;
        }
        ++p;
    }
    return words;
}

}  // namespace

extern "C" void console_printf(const char* format, ...) {
    // One spare word, so that lp_Print gets a valid array for a format
    // that takes none.
    std::vector<std::uint32_t> array(argument_words(format) + 1, 0);
    va_list words;
    va_start(words, format);
    for (std::size_t i = 0; i + 1 < array.size(); ++i) {
        array[i] = va_arg(words, std::uint32_t);
    }
    va_end(words);
    lp_Print(format, array.data());
}

#endif
