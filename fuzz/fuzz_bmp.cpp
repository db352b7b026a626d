// Fuzzes DecodeBmp: any input either throws EInvalidGraphic or gives a bitmap that survives an
// encode-decode round trip unchanged.
#include "platform/BmpCodec.h"
#include "platform/Exceptions.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace skarnel;
    TBitmap bitmap;
    try {
        bitmap = DecodeBmp({data, size});
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    if (!(DecodeBmp(EncodeBmp(bitmap)) == bitmap)) std::abort();
    return 0;
}
