#pragma once
// Delayed script work of one object, run one at a time in priority order by the owner's update.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum : uint8_t {
    WK_ATTACK = 1,
    WK_GOTOXY = 2,
    WK_SAY = 3,
    WK_SOUND = 4,
    WK_SELFKILL = 5,
    WK_CHANGESTATE = 6,
    WK_SENDCENTERMSG = 7,
    WK_CHANGESTEP = 8,
    WK_MOVESPACE = 9,
    WK_MAPREGEN = 10,
    WK_MOVEATTACK = 11,
    WK_ALLOWHIT = 12,
    WK_REGEN = 13,
};

// The word a work kind is traced with; empty outside 1..13.
std::string_view WorkKindWord(uint8_t kind);

struct TWorkArg {
    uint8_t ArgType = 0;  // 0 integer, 1 text
    int32_t Integer = 0;
    std::string Text;
};

class TWorkSet {
public:
    static constexpr size_t kMaxText = 80;
    TWorkSet();

    uint8_t Kind = 0;
    uint8_t Priority = 0;
    uint32_t StartTick = 0;
    int32_t Delay = 0;

    void AddInteger(int32_t value);
    void AddString(std::string_view text);
    // Argument i; an empty integer argument past the end.
    const TWorkArg& GetArg(size_t i) const;
    size_t ArgCount() const { return args_.size(); }
    bool IsDue(uint32_t tick) const;

private:
    std::vector<TWorkArg> args_;
};

class TWorkBox {
public:
    enum : uint8_t { WS_WAIT = 0, WS_RUN = 1, WS_IDLE = 2 };
    // Boxes that nothing runs (players, static objects) would otherwise grow for as long as a
    // timer script keeps queuing into them.
    static constexpr size_t kMaxWorks = 64;

    // False, with the work dropped, when the box already holds kMaxWorks.
    bool AddWork(std::unique_ptr<TWorkSet> work);
    void FinishWork();
    void Clear();

    TWorkSet* Current() const { return works_.empty() ? nullptr : works_.front().get(); }
    size_t Count() const { return works_.size(); }
    const TWorkSet* At(size_t i) const { return works_[i].get(); }

    uint8_t State = WS_WAIT;
    uint8_t AutoMode = 0;
    // Set by the first refusal, so that its owner reports a full box only once.
    bool RefusalReported = false;

private:
    std::vector<std::unique_ptr<TWorkSet>> works_;  // highest priority first
};
