#pragma once
// A bot's hunt for the end-to-end tests: walk up to a monster, strike it until it goes, and
// pick up what it dropped.
#include "harness/Bot.h"
#include "harness/ClientMessages.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"
#include "world/Geometry.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace harness {

// One bot's hunt, a step at a time so that two run side by side: walk up to the nearest
// monster of a view name, hit it until it goes, then pick up every item that showed around
// it after it went. Sends of one kind keep the server's gap between them.
struct Hunt {
    using Clock = std::chrono::steady_clock;
    static constexpr uint8_t kMonsterRace = 3, kScreenWindow = 3;
    static constexpr int kPickReach = 3;   // cells from which a click takes a ground item
    static constexpr int kDropSpread = 5;  // cells around a dead monster its drop may lie on
    static int Cells(int x1, int y1, int x2, int y2) { return std::max(std::abs(x1 - x2), std::abs(y1 - y2)); }

    harness::Bot* Bot = nullptr;
    std::string Prey;
    enum class Phase { Idle, Hunting, Looting, Done } Now = Phase::Idle;
    uint32_t PreyId = 0;
    uint16_t DiedX = 0, DiedY = 0;
    Clock::time_point DiedAt{}, LastHit{}, LastStep{}, LastClick{};
    std::set<uint32_t> Before;  // ground items in view when the hunt began
    std::set<uint32_t> Drop;    // its drop as shown
    std::vector<std::string> DropNames;
    // Monsters not to pick as prey, such as the corpse of the last one, still in view.
    std::set<uint32_t> Spared;

    template <class T>
    size_t CountOf(uint8_t code, uint32_t id) const {
        size_t n = 0;
        for (const auto& r : Bot->Records())
            if (const T* m = As<T>(r); m && m->Code == code && m->Id == id) ++n;
        return n;
    }
    // Where the hunt stands, for a failure's message.
    std::string Describe() const {
        const harness::Bot::SeenObject* prey = Bot->Sees(PreyId);
        std::string out = "phase " + std::to_string(int(Now)) + " bot at " + std::to_string(Bot->X()) + "," +
                          std::to_string(Bot->Y()) + " set back " + std::to_string(Bot->CountOf(sm::SetPosition)) +
                          " times, prey " + std::to_string(PreyId);
        if (prey) out += " at " + std::to_string(prey->X) + "," + std::to_string(prey->Y);
        out += ", " + std::to_string(Drop.size()) + " dropped items; own swings " +
               std::to_string(CountOf<SmMotion>(sm::Motion, Bot->ObjectId())) + ", prey life reports " +
               std::to_string(CountOf<SmLifePercent>(sm::LifePercent, PreyId)) + ", texts:";
        for (const auto& r : Bot->Records())
            if (const auto* t = As<SmText>(r)) out += " [" + Utf8FromCp949(t->Text) + "]";
        for (const auto& r : Bot->Records())
            if (const auto* v = As<SmAttribValues>(r)) out += " life " + std::to_string(v->Life);
        return out;
    }
    void Start(harness::Bot& bot, std::string prey) {
        Bot = &bot;
        Prey = std::move(prey);
        Now = Phase::Hunting;
        for (const auto& [id, o] : bot.Seen())
            if (o.Code == sm::ShowItem) Before.insert(id);
    }
    void StepToward(int x, int y, Clock::time_point now) {
        if (now - LastStep < std::chrono::milliseconds(300)) return;
        Bot->Step(uint8_t(GetViewDirection(Bot->X(), Bot->Y(), x, y)));
        LastStep = now;
    }
    void Tick() {
        const auto now = Clock::now();
        if (Now == Phase::Hunting) {
            if (PreyId == 0) {
                const harness::Bot::SeenObject* best = nullptr;
                for (const auto& [id, o] : Bot->Seen())
                    if (o.Race == kMonsterRace && o.Name == Prey && o.Code == sm::Show && !Spared.count(id) &&
                        (!best || Cells(o.X, o.Y, Bot->X(), Bot->Y()) < Cells(best->X, best->Y, Bot->X(), Bot->Y())))
                        best = &o;
                if (best) PreyId = best->Id;
                return;
            }
            const harness::Bot::SeenObject* prey = Bot->Sees(PreyId);
            if (!prey) {
                Now = Phase::Looting;
                DiedAt = now;
                return;
            }
            DiedX = prey->X;
            DiedY = prey->Y;
            // The drop falls at the death; the corpse stays in view a while longer.
            for (const auto& [id, o] : Bot->Seen())
                if (o.Code == sm::ShowItem && !Before.count(id) && Cells(o.X, o.Y, DiedX, DiedY) <= kDropSpread) {
                    Now = Phase::Looting;
                    DiedAt = now;
                    return;
                }
            if (Cells(prey->X, prey->Y, Bot->X(), Bot->Y()) > 1) return StepToward(prey->X, prey->Y, now);
            if (now - LastHit < std::chrono::milliseconds(700)) return;
            Bot->Send(
                WriteHit(uint16_t(GetViewDirection(Bot->X(), Bot->Y(), prey->X, prey->Y)), PreyId, Bot->X(), Bot->Y()));
            LastHit = now;
            return;
        }
        if (Now != Phase::Looting) return;
        const harness::Bot::SeenObject* item = nullptr;
        for (const auto& [id, o] : Bot->Seen())
            if (o.Code == sm::ShowItem && !Before.count(id) && Cells(o.X, o.Y, DiedX, DiedY) <= kDropSpread) {
                if (Drop.insert(id).second) DropNames.push_back(o.Name);
                item = &o;
            }
        if (!item) {
            // The drop shows with the death; a while without one left ends the looting.
            if (now - DiedAt > std::chrono::seconds(3)) Now = Phase::Done;
            return;
        }
        if (Cells(item->X, item->Y, Bot->X(), Bot->Y()) > kPickReach) return StepToward(item->X, item->Y, now);
        if (now - LastClick < std::chrono::milliseconds(700)) return;
        ClickData click;
        click.Window = kScreenWindow;
        click.ObjectId = item->Id;
        Bot->Send(WriteClick(click));
        LastClick = now;
    }
};

}  // namespace harness
