// The strict UTF-8 and UTF-16 converters on any input: no crash, and every accepted text converts
// back to exactly the same units.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kes::platform::Utf16ToUtf8;
    using kes::platform::Utf8ToUtf16;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::u16string wide;
    if (Utf8ToUtf16(bytes, wide)) {
        std::string back;
        if (!Utf16ToUtf8(wide, back) || back != bytes)
            std::abort();
    }
    // The same bytes as UTF-16 units.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    std::string narrow;
    if (Utf16ToUtf8(units, narrow)) {
        std::u16string back;
        if (!Utf8ToUtf16(narrow, back) || back != units)
            std::abort();
    }
    // The bounded forms never write past their capacity.
    char16_t out16[8];
    size_t written = 0;
    if (kes::platform::DecodeUtf8(bytes, out16, 8, written) && written > 8)
        std::abort();
    char out8[8];
    if (kes::platform::EncodeUtf8(units, out8, 8, written) && written > 8)
        std::abort();
    return 0;
}
