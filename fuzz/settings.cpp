// Arbitrary bytes as a settings file: parsing never crashes.
#include "platform/Settings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto entries = SettingsFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    int32_t v;
    for (const auto& e : entries) (void)ParseSettingsInteger(e.value, v);
    return 0;
}
