// The player's anti-bot roads: input reports to the collector and the checker, and the speed
// watch over keep-alive answers.
#include "frame/uConnect.h"
#include "frame/uReadCursor.h"
#include "frame/uUdpReport.h"
#include "player/UUser.h"

#include <fmt/format.h>

namespace {

// An answer this many ticks after the keep-alive it echoes came too late to say anything.
constexpr uint32_t kLateKeepAliveAnswer = 50;
// Two answers in a row whose client ticks lie this far apart: the client's clock runs fast.
constexpr int64_t kSpeedHackClientTicks = 600;

struct TKeepAliveAnswer {
    int32_t Sequence = 0;
    uint32_t ServerTick = 0;
    int32_t ClientTick = 0;
};

TKeepAliveAnswer ReadKeepAliveAnswer(const std::array<uint8_t, 13>& bytes) {
    TReadCursor r(bytes.data(), bytes.size());
    r.Skip(1);
    TKeepAliveAnswer a;
    a.Sequence = r.I32();
    a.ServerTick = r.U32();
    a.ClientTick = r.I32();
    return a;
}

}  // namespace

void TUser::SendMouseInfo(std::string_view text) { UdpReporter->Report(TUdpTarget::MouseEvent, text); }

void TUser::MouseEvent(const TMacroCounters& counters, uint32_t now) {
    // Once his close is asked, whatever else he sends tells the collector nothing new.
    if (!boMacroReported) {
        std::string text = Name + ",";
        for (int32_t c : counters) text += fmt::format("{},", c);
        SendMouseInfo(text);
    }
    MacroChecker.AddReport(counters, now);
    if (boMacroReported) {
        if (MacroChecker.Rule() != mcNone) CloseAsMacro(mcNone);
    } else if (MacroChecker.Check(Name)) {
        CloseAsMacro(mcNone);
    }
}

void TUser::KeepAliveAnswered(const std::array<uint8_t, 13>& answer, uint32_t now) {
    const TKeepAliveAnswer fresh = ReadKeepAliveAnswer(answer);
    // An echoed tick not yet reached is as useless as an old one.
    if (TickElapsed(now, fresh.ServerTick) >= kLateKeepAliveAnswer) {
        KeepAliveAnswer.fill(0);
        return;
    }
    const TKeepAliveAnswer stored = ReadKeepAliveAnswer(KeepAliveAnswer);
    // Client numbers are hostile: their differences are taken in 64 bits.
    if (stored.Sequence != 0 && int64_t(fresh.Sequence) - stored.Sequence <= 1 &&
        int64_t(fresh.ClientTick) - stored.ClientTick >= kSpeedHackClientTicks && boSpeedWatch)
        CloseAsMacro(mcSpeedHack);
    KeepAliveAnswer = answer;
}

void TUser::CloseAsMacro(int32_t caseNo) {
    if (!boMacroReported && caseNo != mcNone) TMacroChecker::WriteLog(Name, caseNo);
    boMacroReported = 1;
    ConnectorList->CloseByName(Name);
}
