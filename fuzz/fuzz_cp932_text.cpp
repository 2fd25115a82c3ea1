// Texts between code page 932 and UTF-8 on any bytes. Read as code page 932,
// any bytes give UTF-8 that is whole; what reads exactly writes back to
// bytes that read the same. Read as UTF-8, text that converts comes back
// from its code page 932 bytes as it was.
#include <cstdint>
#include <string>

#include "text/cp932_text.h"
#include "fuzz/fuzz_support.h"

using namespace vorlix;

namespace {

bool WholeUtf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        if (!NextUtf8Character(text, at)) return false;
    }
    return true;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const Utf8Reading reading = Cp932ToUtf8(bytes);
    FUZZ_CHECK(WholeUtf8(reading.utf8));
    if (reading.exact) {
        const Cp932Encoding written = Utf8ToCp932(reading.utf8);
        FUZZ_CHECK(written.Ok());
        const Utf8Reading again = Cp932ToUtf8(written.bytes);
        FUZZ_CHECK(again.exact && again.utf8 == reading.utf8);
    }

    const Cp932Encoding encoded = Utf8ToCp932(bytes);
    FUZZ_CHECK(encoded.Ok() == WholeUtf8(bytes) || encoded.refused.has_value());
    if (encoded.Ok()) {
        const Utf8Reading back = Cp932ToUtf8(encoded.bytes);
        FUZZ_CHECK(back.exact && back.utf8 == bytes);
    } else {
        // What came before the refused character converted, and nothing after it.
        FUZZ_CHECK(encoded.refusedAt < bytes.size());
        FUZZ_CHECK(Cp932ToUtf8(encoded.bytes).utf8 == bytes.substr(0, encoded.refusedAt));
    }
    return 0;
}
