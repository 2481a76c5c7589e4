/*
 * Decides chances by counting instead of rolling at each check: every pair has a winning position
 * drawn ahead for its current run. AddChance draws the first one, and CheckChance draws the next
 * when a run ends. The vector owns the entries and the map only points at them, so both must
 * change together.
 */
#include "gamedata/svRandom.h"

#include "frame/SVLog.h"
#include "platform/Random.h"

std::string TRandomClass::Key(std::string_view itemName, std::string_view objectName) {
    // A zero byte cannot occur in either name as the tables give them, so the pair is unique.
    std::string k;
    k.reserve(itemName.size() + objectName.size() + 1);
    k.append(itemName);
    k.push_back('\0');
    k.append(objectName);
    return k;
}

void TRandomClass::AddChance(std::string_view itemName, std::string_view objectName, int32_t chance) {
    if (itemName.empty() || objectName.empty()) return;
    std::string key = Key(itemName, objectName);
    if (index_.count(key)) return;
    auto e = std::make_unique<TRandomData>();
    e->ItemName = itemName;
    e->ObjectName = objectName;
    // A chance below 1 becomes 1, which makes every check a hit.
    e->Range = chance < 1 ? 1 : chance;
    e->HitPosition = RandomInt(e->Range);
    e->DrawCount = 0;
    index_.emplace(std::move(key), e.get());
    entries_.push_back(std::move(e));
}

const TRandomData* TRandomClass::Find(std::string_view itemName, std::string_view objectName) const {
    auto it = index_.find(Key(itemName, objectName));
    return it == index_.end() ? nullptr : it->second;
}

bool TRandomClass::CheckChance(std::string_view itemName, std::string_view objectName) {
    auto it = index_.find(Key(itemName, objectName));
    if (it == index_.end()) {
        WriteLogInfo("Random Chance Not Found  " + std::string(itemName) + " " + std::string(objectName));
        return true;
    }
    TRandomData& e = *it->second;
    // Compared before the count moves: with Range 3 and HitPosition 2, two checks miss, the third
    // hits and a new run starts.
    bool hit = e.DrawCount == e.HitPosition;
    if (++e.DrawCount >= e.Range) {
        e.DrawCount = 0;
        e.HitPosition = RandomInt(e.Range);
    }
    return hit;
}

void TRandomClass::Clear() {
    index_.clear();
    entries_.clear();
}
