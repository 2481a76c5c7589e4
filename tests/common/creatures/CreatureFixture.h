#pragma once
// The smallest creature world: a real map and message hub from the world fixture, a manual
// clock, and a plain creature kind on the life object that starts and ends as the real kinds
// do and keeps a log of the messages it receives.
#include "creatures/uAttackSkill.h"
#include "creatures/uLifeObj.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svMagic.h"
#include "gamedata/svMagicParam.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "world/ObjectIds.h"
#include "common/world/WorldFixture.h"
#include "common/world/WorldTables.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A creature that starts and ends on its map as the real kinds do.
class PlacedCreature : public TLifeObject {
public:
    PlacedCreature(TManager* map, int32_t id, uint16_t x, uint16_t y, uint8_t race = RACE_MONSTER,
                   const std::string& name = "MOB") {
        Initial(name, name);
        BasicData.Id = id;
        BasicData.Race = race;
        BasicData.X = x;
        BasicData.Y = y;
        BasicData.ClassKind = race == RACE_NPC ? CLASS_NPC : CLASS_MONSTER;
        SetManagerClass(map);
        ActionWidth = 10;
        Life = MaxLife = 1000;
    }
    void StartProcess() override {
        TLifeObject::StartProcess();
        RegisterOnMap();
    }
    void EndProcess() override {
        if (!boReg) return;
        UnregisterFromMap();
        TLifeObject::EndProcess();
    }
    // Gives the creature an AI of its own, as the kinds do at their start.
    TAttackSkill* WithAttackSkill() {
        SetAttackSkill(std::make_unique<TAttackSkill>(this));
        return GetAttackSkill();
    }
};

// A placed creature that keeps a log of the messages it receives.
class TestCreature : public PlacedCreature {
public:
    using PlacedCreature::PlacedCreature;
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& sub) override {
        received.push_back({receiver, msg, s.Id});
        if (onMessage) onMessage(receiver, msg, s, sub);
        return TLifeObject::FieldProc(receiver, msg, s, sub);
    }
    size_t CountOf(uint16_t msg) const {
        size_t n = 0;
        for (const auto& r : received) n += r.msg == msg;
        return n;
    }

    std::vector<ReceivedMessage> received;
    std::function<void(int32_t, uint16_t, TBasicData&, TSubData&)> onMessage;
};

// Collects the trace window's lines while alive.
class ScopedTraceCapture {
public:
    ScopedTraceCapture() : wasEnabled_(WindowOutputEnabled()), previous_(CurrentLogWindows().trace) {
        SetWindowOutputEnabled(true);
        CurrentLogWindows().trace = [this](const std::string& line) { lines_.push_back(line); };
    }
    ~ScopedTraceCapture() {
        CurrentLogWindows().trace = previous_;
        SetWindowOutputEnabled(wasEnabled_);
    }
    ScopedTraceCapture(const ScopedTraceCapture&) = delete;
    ScopedTraceCapture& operator=(const ScopedTraceCapture&) = delete;
    const std::vector<std::string>& Lines() const { return lines_; }
    // True when a line ends with `text` (the window puts the time in front).
    bool Has(const std::string& text) const {
        for (const auto& l : lines_)
            if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0) return true;
        return false;
    }
    void Clear() { lines_.clear(); }

private:
    bool wasEnabled_;
    std::function<void(const std::string&)> previous_;
    std::vector<std::string> lines_;
};

// Binds the named events of every script number to that number and records each call; the
// answer of an event is `answer(event name)` (empty when unset). Restores the seam at the end.
class ScopedEventScripts {
public:
    struct Call {
        std::string Event;
        TBasicObject* Self;
        TBasicObject* Sender;
        std::string Argument;
    };
    explicit ScopedEventScripts(std::vector<std::string> events)
        : saved_(WorldScriptSeam()), events_(std::move(events)) {
        WorldScriptSeam().checkFunction = [this](int32_t script, std::string_view name) {
            for (const auto& e : events_)
                if (e == name) return script;
            return 0;
        };
        WorldScriptSeam().callEvent = [this](int32_t, TBasicObject* self, TBasicObject* sender, std::string_view arg,
                                             std::string_view name) -> std::string {
            calls.push_back({std::string(name), self, sender, std::string(arg)});
            return answer ? answer(name) : std::string();
        };
    }
    ~ScopedEventScripts() { WorldScriptSeam() = saved_; }
    ScopedEventScripts(const ScopedEventScripts&) = delete;
    ScopedEventScripts& operator=(const ScopedEventScripts&) = delete;
    size_t CountOf(std::string_view event) const {
        size_t n = 0;
        for (const auto& c : calls) n += c.Event == event;
        return n;
    }

    std::vector<Call> calls;
    std::function<std::string(std::string_view)> answer;

private:
    TWorldScriptSeam saved_;
    std::vector<std::string> events_;
};

// Special abilities as the real tables give them: each row is a magic of type 12 switching
// `kind` on, with its parameters for the creatures named `creature`. A creature takes them with
// MagicTable().SetMagics.
struct SpecialMagic {
    std::string creature, magic;
    int32_t kind;
    std::vector<int32_t> numbers = {};    // P1..P5
    std::vector<std::string> names = {};  // N1..N5
};

class ScopedSpecialMagics {
public:
    explicit ScopedSpecialMagics(const std::vector<SpecialMagic>& rows) {
        std::vector<FixtureRow> arts, params;
        for (const SpecialMagic& r : rows) {
            bool known = false;
            for (const FixtureRow& a : arts) known = known || a.name == r.magic;
            if (!known) arts.push_back({r.magic, {{"MagicType", "12"}, {"Function", std::to_string(r.kind)}}});
            FixtureRow p{std::to_string(params.size() + 1), {{"ObjectName", r.creature}, {"MagicName", r.magic}}};
            for (size_t i = 0; i < r.numbers.size(); ++i)
                p.cells["NumberParam" + std::to_string(i + 1)] = std::to_string(r.numbers[i]);
            for (size_t i = 0; i < r.names.size(); ++i) p.cells["NameParam" + std::to_string(i + 1)] = r.names[i];
            params.push_back(std::move(p));
        }
        TMagicSources sources;
        sources.Magic = MakeTable("Name", TMagicClass::MagicColumns(), arts);
        magic_->LoadAllFromSources(sources);
        params_->LoadFromBytes(MakeTable("Index", TMagicParamClass::Columns(), params));
    }

private:
    ScopedGlobal<TMagicClass> magic_{MagicClass, std::make_unique<TMagicClass>()};
    ScopedGlobal<TMagicParamClass> params_{MagicParamClass, std::make_unique<TMagicParamClass>()};
};

// One map (all cells walkable unless `flags` says otherwise) on a manual clock, with the tables
// and the user list the start-up makes (empty unless the test installed its own first);
// creatures and plain observers placed on it are ended and freed at the end.
struct CreatureWorld {
    explicit CreatureWorld(int32_t w = 64, int32_t h = 64, const std::function<uint8_t(int, int)>& flags = nullptr,
                           uint32_t startTick = 1000)
        : clock(startTick), map(MakeMap(1, w, h, flags)) {}
    ~CreatureWorld() {
        for (auto& o : objects)
            if (o) RetireObject(std::move(o));
        EmptyGraveyard();
    }
    TestCreature* AddCreature(uint16_t x, uint16_t y, uint8_t race = RACE_MONSTER, const std::string& name = "MOB",
                              bool start = true) {
        auto c = std::make_unique<TestCreature>(map.get(), AllocMonsterId(), x, y, race, name);
        TestCreature* raw = c.get();
        objects.push_back(std::move(c));
        if (start) raw->StartProcess();
        return raw;
    }
    // A plain object that logs what the creatures around it send.
    TestObject* AddObserver(uint16_t x, uint16_t y, uint8_t race = RACE_USER, const std::string& name = "WATCHER") {
        auto o = std::make_unique<TestObject>(map.get(), race == RACE_USER ? AllocUserId() : AllocMonsterId(), x, y,
                                              race, name);
        TestObject* raw = o.get();
        objects.push_back(std::move(o));
        raw->StartProcess();
        return raw;
    }
    void Advance(uint32_t ticks) { TickClock::SetTicks(TickClock::Ticks() + ticks); }
    uint32_t Now() const { return TickClock::Ticks(); }

    ScopedWorldTables tables;
    ScopedDefaultGlobal<TUserList> users{UserList};
    ScopedManualClock clock;
    std::unique_ptr<TManager> map;
    std::vector<std::unique_ptr<TBasicObject>> objects;
};
