/*
 * Queues delayed work sorted by priority, with the front entry as the current one. AddWork sorts
 * new work in, IsDue tells the owner when a work's delay has passed, and FinishWork drops the
 * front entry once the owner has set State to WS_RUN.
 */
#include "world/WorkBox.h"

#include "frame/uUtil.h"
#include "world/BasicData.h"

std::string_view WorkKindWord(uint8_t kind) {
    static const char* const kWords[] = {"",         "ATTACK",      "GOTOXY",        "SAY",        "SOUND",
                                         "SELFKILL", "CHANGESTATE", "SENDCENTERMSG", "CHANGESTEP", "MOVESPACE",
                                         "MAPREGEN", "MOVEATTACK",  "ALLOWHIT",      "REGEN"};
    return kind <= 13 ? kWords[kind] : "";
}

TWorkSet::TWorkSet() : StartTick(CurTick()) {}

void TWorkSet::AddInteger(int32_t value) { args_.push_back(TWorkArg{0, value, {}}); }

void TWorkSet::AddString(std::string_view text) {
    args_.push_back(TWorkArg{1, 0, std::string(CutCp949(text, kMaxText))});
}

const TWorkArg& TWorkSet::GetArg(size_t i) const {
    // One shared empty argument, so the returned reference stays valid for an index past the end.
    static const TWorkArg kNone;
    return i < args_.size() ? args_[i] : kNone;
}

bool TWorkSet::IsDue(uint32_t tick) const {
    if (Delay <= 0) return true;
    // A Delay of 500 set at tick 1000 is due from tick 1500 on.
    return TickElapsed(tick, StartTick) >= uint32_t(Delay);
}

bool TWorkBox::AddWork(std::unique_ptr<TWorkSet> work) {
    if (!work || works_.size() >= kMaxWorks) return false;
    // Searching from the back puts equal priorities in order of arrival: 3 added to 5, 3, 1 gives
    // 5, 3, 3, 1.
    for (size_t i = works_.size(); i-- > 0;) {
        if (works_[i]->Priority >= work->Priority) {
            works_.insert(works_.begin() + std::ptrdiff_t(i) + 1, std::move(work));
            return true;
        }
    }
    works_.insert(works_.begin(), std::move(work));
    // The new work is now the current one and has yet to start; this also wakes a box left in
    // WS_IDLE.
    State = WS_WAIT;
    return true;
}

void TWorkBox::FinishWork() {
    if (State != WS_RUN) return;
    State = WS_IDLE;
    if (!works_.empty()) works_.erase(works_.begin());
    if (!works_.empty()) State = WS_WAIT;
}

void TWorkBox::Clear() {
    works_.clear();
    State = WS_WAIT;
}
