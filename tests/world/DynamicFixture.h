#pragma once
// A map with real players and a monster kind for guardians, on a manual clock, where the test
// builds dynamic objects from placement rows written in code.
#include "character/uUserSub.h"
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "creatures/uMonster.h"
#include "frame/uGlobal.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svMonster.h"
#include "gamedata/svRandom.h"
#include "harness/CharacterRecord.h"
#include "harness/ItemLedger.h"
#include "platform/Cp949.h"
#include "world/DragDropEvent.h"
#include "world/DynamicObj.h"
#include "world/Geometry.h"
#include "world/ItemObj.h"
#include "common/world/WorldTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct DynamicWorld : PlayerWorld {
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TMonsterClass> monsters{MonsterClass, std::make_unique<TMonsterClass>()};
    // An empty chance registry grants every gift and drop.
    ScopedGlobal<TRandomClass> chances{RandomClass, std::make_unique<TRandomClass>()};
    ScopedWorldTables tables;
    TManager* map = AddMap(2, 200, 200);
    uint32_t nextId = 0;

    DynamicWorld() {
        auto row = [](std::string name) {
            return FixtureRow{std::move(name),
                              {{"ViewName", "v"}, {"Kind", "0"}, {"boDouble", "TRUE"}, {"Price", "1"}}};
        };
        items->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(),
                                            {row("GOLD"),
                                             row("SANSAM"),
                                             row("HERB"),
                                             row("KEY"),
                                             row("STONE"),
                                             {"ROCK", {{"ViewName", "v"}, {"Kind", "0"}, {"Price", "1"}}}}));
        monsters->LoadFromBytes(MakeTable("Name", TMonsterClass::Columns(), {{"BANDIT", {{"Life", "1500"}}}}));
    }
    ~DynamicWorld() {
        // Objects leave before the tables they were built from.
        map->ClearLists();
        EmptyGraveyard();
    }
    TDynamicObjectList& List() { return *map->DynamicObjectList(); }

    // A placement row of a definition: one step, hit open, at (100, 100).
    static TCreateDynamicObjectData Row(std::string name = "CHEST", uint8_t kind = 1, int32_t life = 100) {
        TCreateDynamicObjectData r{};
        r.ObjectData.Name.Set(name);
        r.ObjectData.ViewName.Set("v" + name);
        r.ObjectData.Kind = kind;
        r.ObjectData.Life = life;
        r.ObjectData.SStep[0].Set("1");
        r.ObjectData.EStep[0].Set("1");
        r.X[0] = 100;
        r.Y[0] = 100;
        return r;
    }
    static void Slot(TCheckItem& slot, std::string name, int32_t count) {
        slot.Name.Set(name);
        slot.Count = count;
    }

    TUser* Player(std::string name, uint16_t x, uint16_t y, const std::vector<harness::RecordItem>& have = {}) {
        harness::FullCharacter c;
        c.Login.Name = std::move(name);
        c.Login.ServerId = 2;
        c.Login.X = x;
        c.Login.Y = y;
        c.Sex = K("남");
        for (size_t i = 0; i < have.size(); ++i) c.Have[i] = have[i];
        TUser* u = LoginLoaded(++nextId, harness::BuildFullRecord(c));
        EXPECT_NE(u, nullptr);
        AllGatePackets();
        return u;
    }
    // Every inventory slot but the first filled with a piece that does not stack.
    static std::vector<harness::RecordItem> FullBut(harness::RecordItem first) {
        std::vector<harness::RecordItem> have{std::move(first)};
        while (have.size() < 30) have.push_back({"ROCK", 1});
        return have;
    }
    int32_t Held(const TUser* u, std::string_view name) const {
        int32_t n = 0;
        for (const auto& s : u->HaveItem->Slots())
            if (s.Count > 0 && s.Name.View() == name) n += s.Count;
        return n;
    }
    // Ground items of that name on the map, by cell.
    std::vector<std::pair<uint16_t, uint16_t>> GroundCells(std::string_view name) {
        std::vector<std::pair<uint16_t, uint16_t>> cells;
        TItemList* ground = map->ItemList();
        for (int32_t i = 0; i < ground->Count(); ++i)
            if (auto* g = dynamic_cast<TItemObject*>(ground->At(i)); g && g->Item().Name.View() == name)
                cells.emplace_back(g->BasicData.X, g->BasicData.Y);
        return cells;
    }
    // A swing of the player at the object, facing it.
    void Strike(TUser* u, TDynamicObject* o, int32_t damage) {
        u->BasicData.Dir = uint16_t(GetViewDirection(u->BasicData.X, u->BasicData.Y, o->BasicData.X, o->BasicData.Y));
        TSubData hit;
        hit.HitData.DamageBody = damage;
        hit.HitData.AttackKind = 0;
        o->FieldProc(o->BasicData.Id, FM_HIT, u->BasicData, hit);
    }
    // An item dropped on the object by the player, as the inventory offers it.
    int32_t Drop(TUser* u, TDynamicObject* o, std::string_view name) {
        TSubData gift;
        EXPECT_TRUE(ItemClass->GetItemData(name, gift.ItemData));
        gift.ItemData.Count = 1;
        return o->FieldProc(o->BasicData.Id, FM_ADDITEM, u->BasicData, gift);
    }
    void Tick(uint32_t ticks, uint32_t step = 10) {
        for (uint32_t t = 0; t < ticks; t += step) {
            TickClock::SetTicks(TickClock::Ticks() + step);
            map->Update(CurTick());
            EmptyGraveyard();
        }
    }
    std::vector<std::string> Said(TUser* u) {
        std::vector<std::string> out;
        for (const auto& r : Records(u->Connector->ConnectionId()))
            if (auto* s = harness::As<harness::SmSay>(r)) out.push_back(s->Text);
        return out;
    }
};
