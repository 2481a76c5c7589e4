#pragma once
// A translation table built in memory, laid out as the translation file is, for tests that
// install it with ScopedTranslation.
#include "frame/uVyrString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One 200-byte text of a translation file: each byte with its 4-bit halves exchanged.
inline std::string ScrambledTranslationText(std::string_view text) {
    std::string field(TVyrStringClass::kTextSize, '\0');
    field.replace(0, text.size(), text);
    for (char& c : field) c = char(((uint8_t(c) & 0x0F) << 4) | (uint8_t(c) >> 4));
    return field;
}

// The table of (source, translated) pairs, CP949 bytes.
inline std::unique_ptr<TVyrStringClass> Translation(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string bytes = "ACSFILE1";
    for (int k = 0; k < 4; ++k) bytes += char((entries.size() >> (8 * k)) & 0xFF);
    for (const auto& [source, translated] : entries)
        bytes += ScrambledTranslationText(translated) + ScrambledTranslationText(source);
    auto table = std::make_unique<TVyrStringClass>();
    table->LoadFromBytes(bytes);
    return table;
}
