#include "world/EventClass.h"

#include "creatures/uLifeObj.h"
#include "frame/uUtil.h"
#include "gamedata/svTableReader.h"
#include "platform/Cp949.h"
#include "player/UUser.h"
#include "world/BasicObj.h"
#include "world/uManager.h"

TEventClass* EventClass = nullptr;

const std::vector<std::string_view>& TEventClass::EventColumns() {
    static const std::vector<std::string_view> columns = {"Kind", "NameParam", "NumberParam", "ParamCode"};
    return columns;
}

const std::vector<std::string_view>& TEventClass::ParamColumns() {
    static const std::vector<std::string_view> columns = {
        "Code",         "NameParam1",   "NameParam2",   "NameParam3",   "NameParam4",  "NameParam5",
        "NumberParam1", "NumberParam2", "NumberParam3", "NumberParam4", "NumberParam5"};
    return columns;
}

void TEventClass::LoadFromFile(std::string_view eventFile, std::string_view paramFile) {
    TTableReader table;
    if (!table.Open(eventFile, EventColumns())) return;
    events_.clear();
    params_.clear();
    auto number = [&](std::string_view row, std::string_view column) {
        return CheckedStrToInt(table.Str(row, column));
    };
    table.ForEachRow([&](const std::string& row) {
        TEventData e;
        e.Kind = uint8_t(number(row, "Kind"));
        e.NameParam = std::string(CutCp949(table.Str(row, "NameParam"), kEventNameBytes));
        e.NumberParam = number(row, "NumberParam");
        e.ParamCode = int16_t(number(row, "ParamCode"));
        events_.push_back(std::move(e));
    });
    if (!table.Open(paramFile, ParamColumns())) return;
    table.ForEachRow([&](const std::string& row) {
        TEventParamData p;
        p.Code = int16_t(number(row, "Code"));
        for (int i = 0; i < 5; ++i) {
            const std::string digit(1, char('1' + i));
            p.NameParam[i] = std::string(CutCp949(table.Str(row, "NameParam" + digit), kParamNameBytes));
            p.NumberParam[i] = number(row, "NumberParam" + digit);
        }
        params_.push_back(std::move(p));
    });
}

uint8_t TEventClass::Find(uint8_t kind, std::string_view name) const {
    for (const TEventData& e : events_)
        if (e.Kind == kind && e.NameParam == name) return uint8_t(e.ParamCode);
    return 0;
}

void TEventClass::Run(uint8_t code, bool monsterDeath) {
    const TEventParamData* row = nullptr;
    for (const TEventParamData& p : params_)
        if (p.Code == int32_t(code)) {
            row = &p;
            break;
        }
    if (!row) return;
    const std::string& first = row->NameParam[0];
    const std::string& second = row->NameParam[1];

    // The creature whose map the second step acts on.
    TBasicObject* place = nullptr;
    switch (uint8_t(row->NumberParam[0])) {
    case RACE_MONSTER: {
        // An object's end removes the monster at its list's next pass; a monster death keeps
        // it and only stops its return.
        TBasicObject* m = ManagerList ? ManagerList->FindObjectByName(RACE_MONSTER, first) : nullptr;
        if (m && !monsterDeath) m->boAllowDelete = 1;
        if (auto* life = dynamic_cast<TLifeObject*>(m); life && monsterDeath) life->boRegen = 0;
        place = m;
        break;
    }
    case RACE_NPC: {
        // While the summoned one lives the event has already happened: nothing at all.
        if (ManagerList && ManagerList->FindObjectByName(RACE_MONSTER, second)) return;
        auto* npc = dynamic_cast<TLifeObject*>(ManagerList ? ManagerList->FindObjectByName(RACE_NPC, first) : nullptr);
        if (npc && npc->GetLifeState() != LS_NPCWAIT) {
            npc->SetLifeState(LS_HOLD);
            place = npc;
        }
        break;
    }
    default:
        break;
    }
    if (place && ManagerList && ManagerList->GetManagerByServerId(place->ServerId) &&
        uint8_t(row->NumberParam[1]) == RACE_NPC) {
        auto* npc = dynamic_cast<TLifeObject*>(ManagerList->FindObjectByName(RACE_NPC, second));
        if (npc && npc->GetLifeState() == LS_NPCWAIT) npc->SetLifeState(LS_END);
    }
    // The summon (TMonsterList.AddMonster at the first creature's start cell) waits for the
    // monster list to add single monsters.
    if (monsterDeath) return;
    if (UserList) {
        UserList->SendNoticeMessage("<" + second + ">: " + row->NameParam[2], 15);
        UserList->SendSoundEffect(row->NameParam[3] + ".wav", -1);
    }
}
