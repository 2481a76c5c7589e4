#pragma once
// The smallest world the tests need: maps built from bytes and a plain object kind that
// stands on a map, moves, and records what it is told.
#include "world/BasicObj.h"
#include "world/MapUnit.h"
#include "world/uManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A map file: "YRQMAP2\0", width, height, then the flag bytes.
inline std::string MapFileBytes(int32_t w, int32_t h, const std::function<uint8_t(int, int)>& flags = nullptr,
                                const char* magic = "YRQMAP2") {
    std::string b(16, '\0');
    for (int i = 0; i < 7 && magic[i]; ++i) b[size_t(i)] = magic[i];
    for (int i = 0; i < 4; ++i) {
        b[size_t(8 + i)] = char(uint32_t(w) >> (8 * i));
        b[size_t(12 + i)] = char(uint32_t(h) >> (8 * i));
    }
    if (w > 0 && h > 0)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b.push_back(char(flags ? flags(x, y) : 0));
    return b;
}

inline std::unique_ptr<TMaper> MakeMaper(int32_t w, int32_t h,
                                         const std::function<uint8_t(int, int)>& flags = nullptr) {
    auto m = std::make_unique<TMaper>();
    m->LoadFromBytes(MapFileBytes(w, h, flags), "", false);
    return m;
}

inline std::unique_ptr<TManager> MakeMap(int32_t serverId, int32_t w, int32_t h,
                                         const std::function<uint8_t(int, int)>& flags = nullptr) {
    return std::make_unique<TManager>(serverId, "Map" + std::to_string(serverId), MakeMaper(w, h, flags));
}

struct ReceivedMessage {
    int32_t receiver;
    uint16_t msg;
    int32_t senderId;
};

// A bare map object: starts and ends as every kind does, answers with the base handling.
class PlacedObject : public TBasicObject {
public:
    PlacedObject(TManager* map, int32_t id, uint16_t x, uint16_t y, uint8_t race = RACE_MONSTER,
                 const std::string& name = "OBJ") {
        Initial(name, name);
        BasicData.Id = id;
        BasicData.Race = race;
        BasicData.X = x;
        BasicData.Y = y;
        SetManagerClass(map);
    }
    void StartProcess() override {
        TBasicObject::StartProcess();
        RegisterOnMap();
    }
    void EndProcess() override {
        if (!boReg) return;
        UnregisterFromMap();
        TBasicObject::EndProcess();
    }
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& sub) override {
        int32_t result;
        BaseFieldProc(receiver, msg, s, sub, result);
        return result;
    }
    // A step announced to the sectors around (the occupant grid is the caller's).
    void Announce(uint16_t x, uint16_t y, uint16_t msg = FM_MOVE) {
        BasicData.NextX = x;
        BasicData.NextY = y;
        TSubData sub;
        Phone->SendMessage(0, msg, sub, BasicData);
        BasicData.X = x;
        BasicData.Y = y;
    }
};

// A plain map object that keeps a log of its messages.
class TestObject : public PlacedObject {
public:
    using PlacedObject::PlacedObject;
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& sub) override {
        received.push_back({receiver, msg, s.Id});
        if (onMessage) onMessage(receiver, msg, s, sub);
        if (throwOn == msg) throw std::runtime_error("test handler failure");
        return PlacedObject::FieldProc(receiver, msg, s, sub);
    }
    // One step as movers take it: announce, move the cells, take the new place.
    void MoveTo(uint16_t x, uint16_t y) {
        BasicData.NextX = x;
        BasicData.NextY = y;
        TSubData sub;
        Phone->SendMessage(0, FM_MOVE, sub, BasicData);
        Maper->MapProc(BasicData.Id, TMaper::MP_MOVE, BasicData.X, BasicData.Y, x, y, BasicData);
        BasicData.X = x;
        BasicData.Y = y;
    }
    size_t CountOf(uint16_t msg) const {
        size_t n = 0;
        for (const auto& r : received) n += r.msg == msg;
        return n;
    }

    std::vector<ReceivedMessage> received;
    std::function<void(int32_t, uint16_t, TBasicData&, TSubData&)> onMessage;
    int32_t throwOn = -1;
};
