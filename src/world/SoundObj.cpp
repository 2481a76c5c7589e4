/*
 * Loads ambient sounds from a table and lets each send its sound to the surroundings on a timer.
 * LoadRows sets up one object a row and hands it to Place with its map and cell; from then on
 * Update decides by the elapsed ticks when to send FM_SOUND.
 */
#include "world/SoundObj.h"

#include "frame/uUtil.h"
#include "gamedata/svTableReader.h"
#include "gamedata/svTypes.h"

#include <memory>
#include <vector>

TSoundObjList* SoundObjList = nullptr;

const std::vector<std::string_view>& TSoundObjList::Columns() {
    static const std::vector<std::string_view> columns{"SoundName", "MapID", "X", "Y", "PlayInterval"};
    return columns;
}

void TSoundObj::Initialize(std::string_view name, std::string_view soundName, uint16_t x, uint16_t y,
                           int32_t playInterval) {
    InitialHidden(name, "", x, y);
    SoundName = soundName;
    PlayInterval = playInterval;
    LastUpdateTick = LastPlayTick = 0;
}

void TSoundObj::Update(uint32_t curTick) {
    // This gate comes first, so PlayInterval is in effect rounded up to the next check: with an
    // update every 100 ticks, an interval of 250 plays every 300.
    if (!boReg || TickElapsed(curTick, LastUpdateTick) < kCheckInterval) return;
    LastUpdateTick = curTick;
    // An interval of 0 or less plays at every check.
    if (PlayInterval > 0 && TickElapsed(curTick, LastPlayTick) < uint32_t(PlayInterval)) return;
    TSubData sub;
    sub.SetText(SoundName + ".wav");
    SendLocalMessage(0, FM_SOUND, sub, BasicData);
    // Counted from the actual play, so a late update delays later plays instead of bunching them.
    LastPlayTick = curTick;
}

void TSoundObjList::LoadRows(TTableReader& t) {
    t.ForEachRow([&](const std::string& row) {
        FixedText<21> name, soundName;
        t.SetText(name, row, "Name", row);
        t.SetText(soundName, row, "SoundName");
        const auto x = uint16_t(t.Int(row, "X")), y = uint16_t(t.Int(row, "Y"));
        const int32_t mapId = t.Int(row, "MapID");
        auto sound = std::make_unique<TSoundObj>();
        sound->Initialize(name.View(), soundName.View(), x, y, t.Int(row, "PlayInterval"));
        Place(std::move(sound), mapId, x, y, t.Name() + " row " + row);
    });
}
