// libFuzzer target for the place database reader and the conversions it uses: no crash, no
// undefined behaviour, and each record arrives right after its own name.
#include "locations/LocationReader.h"
#include "platform/Exceptions.h"
#include "platform/StrToInt.h"
#include "platform/Utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::string lastName;
    bool namePending = false;
    try {
        skarnel::ReadLocationDatabase(
            bytes,
            [&](const std::string& name) {
                if (namePending) std::abort(); // the previous name never got its record or error
                lastName = name;
                namePending = true;
            },
            [&](skarnel::Location&& record) {
                if (!namePending || record.Name != lastName) std::abort();
                namePending = false;
            });
        if (namePending) std::abort(); // finished normally, so every name had its record
    } catch (const skarnel::EConvertError&) {
        if (!namePending) std::abort(); // a conversion fails only after its record's name
    }

    // Whatever the bytes, the message text is valid UTF-8.
    if (!skarnel::IsValidUtf8(skarnel::Utf8OrWindows1252(bytes))) std::abort();
    try {
        skarnel::StrToInt(bytes);
    } catch (const skarnel::EConvertError& e) {
        if (!skarnel::IsValidUtf8(e.what())) std::abort();
    }
    return 0;
}
