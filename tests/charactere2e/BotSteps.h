#pragma once
// What the end-to-end tests of items and windows ask of a bot: the records of one kind it got
// since a point, waiting for one, the lines it heard (for a failure's message), and the
// drags and records they build.
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/ClientMessages.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"
#include "player/uDBRecord.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace steps {

// The records of one code and shape that a bot got from index `from` on.
template <class T>
std::vector<T> Since(const harness::Bot& bot, size_t from, uint8_t code) {
    std::vector<T> out;
    const auto& records = bot.Records();
    for (size_t i = from; i < records.size(); ++i)
        if (harness::CodeOf(records[i]) == code)
            if (const T* t = harness::As<T>(records[i])) out.push_back(*t);
    return out;
}

// Pumps until the bot has a record of the code and shape from index `from` on that `match`
// takes (any, without one); the first such record, or nothing at the timeout.
template <class T>
std::optional<T> WaitFor(harness::BotNet& net, const harness::Bot& bot, size_t from, uint8_t code,
                         const std::function<bool(const T&)>& match = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::optional<T> found;
    net.WaitUntil(
        [&] {
            for (const T& t : Since<T>(bot, from, code))
                if (!match || match(t)) {
                    found = t;
                    return true;
                }
            return false;
        },
        timeout);
    return found;
}

// Chat lines (SM_CHATMESSAGE) a bot got from index `from` on.
inline std::vector<std::string> ChatSince(const harness::Bot& bot, size_t from) {
    std::vector<std::string> lines;
    for (const auto& c : Since<harness::SmChatMessage>(bot, from, harness::sm::ChatMessage)) lines.push_back(c.Text);
    return lines;
}

// The codes a bot got from index `from` on, for a failure's message.
inline std::string CodesSince(const harness::Bot& bot, size_t from) {
    std::string out;
    for (size_t i = from; i < bot.Records().size(); ++i) {
        const uint8_t code = harness::CodeOf(bot.Records()[i]);
        if (code != harness::sm::KeepAlive) out += std::to_string(code) + " ";
    }
    return out;
}

// The chat lines, in UTF-8, for a failure's message.
inline std::string HeardSince(const harness::Bot& bot, size_t from) {
    std::string out;
    for (const std::string& line : ChatSince(bot, from)) out += "[" + Utf8FromCp949(line) + "] ";
    return out;
}

inline bool WaitForLine(harness::BotNet& net, const harness::Bot& bot, size_t from, const std::string& text) {
    return WaitFor<harness::SmChatMessage>(net, bot, from, harness::sm::ChatMessage,
                                           [&](const harness::SmChatMessage& c) { return c.Text == text; })
        .has_value();
}

inline TDBRecord AsRecord(const std::vector<uint8_t>& bytes) {
    TDBRecord r{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), r.size()), r.begin());
    return r;
}

inline harness::FullCharacter Standing(std::string_view name, int32_t life) {
    harness::FullCharacter c = harness::DemoCharacter(name);
    // A fresh character's pools at their maxima, life as asked.
    c.Pools = {0, 1100, 1100, 600, life, 2100, 2100, 2100, 2100, 2100, 2100};
    return c;
}

inline harness::DragData Drag(uint8_t from, uint8_t to, uint16_t sourceSlot, uint16_t targetSlot) {
    harness::DragData d;
    d.SourceWindow = from;
    d.TargetWindow = to;
    d.SourceSlot = sourceSlot;
    d.TargetSlot = targetSlot;
    return d;
}

}  // namespace steps
