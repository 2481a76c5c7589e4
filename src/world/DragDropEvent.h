#pragma once
// The drop rules and the self speech of a dynamic object, read from the object's setting
// file ".\NpcSetting\<Name>.TXT": listed items dropped on the object are counted, and once
// enough of one kind came the giver gets a reward and the object speaks; apart from that the
// object says its speech lines one by one in an endless loop.
#include "world/BasicData.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TBasicObject;

struct TDragDropReward {
    std::string ItemName;  // at most 20 bytes
    int32_t Count = 0;
    std::vector<std::string> SayLines;
};

struct TDragDropRule {
    std::string ItemName;  // at most 20 bytes
    int32_t Needed = 0;
    int32_t Given = 0;
    uint8_t Random = 0;  // read and kept; a reward is picked at random either way
    std::vector<TDragDropReward> Rewards;
};

struct TDragDropSettings {
    static constexpr int32_t kDefaultInterval = 300, kDefaultLoopInterval = 500;
    static constexpr size_t kMaxItemName = 20;
    std::vector<TDragDropRule> Rules;
    std::vector<std::string> SpeechLines;
    int32_t Interval = kDefaultInterval;
    int32_t LoopInterval = kDefaultLoopInterval;
};

// Reads a setting text; `fileName` names the file in the one line that reports an interval
// out of range (INTERVAL below 1 reads 300, LOOPINTERVAL below 0 reads 0).
TDragDropSettings ParseDragDropSettings(std::string_view text, std::string_view fileName);

// The setting file of an object name; empty for a name that would leave the folder.
std::string DragDropFileName(std::string_view objectName);

// Drops an item on the dropper's map at a cell, through the map list; false when nothing was
// placed. The dropper's NextX, NextY are restored afterwards.
bool DropItemAtCell(TBasicObject& dropper, const TItemData& item, uint16_t x, uint16_t y);
// Offers an item to a player in the giver's view; a player who does not take it finds it
// dropped on his own cell. The giver's NextX, NextY are restored afterwards.
void GiveOrDropAtPlayer(TBasicObject& giver, TBasicObject& player, const TItemData& item);

class TDragDropEvent {
public:
    // Reads the setting file of the object name; a missing file leaves no rules and no speech.
    TDragDropEvent(TBasicObject* owner, std::string_view objectName);
    TDragDropEvent(TBasicObject* owner, TDragDropSettings settings);
    TDragDropEvent(const TDragDropEvent&) = delete;
    TDragDropEvent& operator=(const TDragDropEvent&) = delete;

    // True when a rule used the drop. `taken` tells whether one piece already left the giver,
    // so that the owner's own item handling takes no second one.
    bool DropItem(std::string_view itemName, TBasicData& giver, bool& taken);
    void Update(uint32_t curTick);

    const TDragDropSettings& Settings() const { return settings_; }
    int32_t SpeechIndex() const { return speechIndex_; }

private:
    TBasicObject* owner_;
    TDragDropSettings settings_;
    int32_t speechIndex_ = 0;
    uint32_t lastSpeech_ = 0;
};
