#pragma once
// Gates: squares of cells that send the players stepping in to another cell, another map or
// the battle server. Entry conditions (martial arts, energy, age, items, a quest) refuse with
// a line and push the player back to the eject cell; timed gates open for a while every
// interval, clock gates at set times, battle gates while the battle server is connected.
// One table for the whole server, ".\Setting\CreateGate.SDB", one global list.
#include "gamedata/svTypes.h"
#include "world/BasicObj.h"
#include "world/ObjectList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TManager;
class TTableReader;
struct TItemData;

struct TCreateGateData {
    FixedText<65> GateName;
    FixedText<21> ViewName;
    uint8_t boShow = 0;
    int32_t MapID = 0;
    int32_t X = 0, Y = 0, TX = 0, TY = 0, EX = 0, EY = 0;
    int32_t ServerId = 0;
    uint8_t Kind = 0;
    int32_t Shape = 0, Width = 0;
    int32_t LimitAge = 0, NeedAge = 0, BelowEnergy = 0, OverEnergy = 0, AgeNeedItem = 0;
    TCheckItem NeedItem[5], DelItem[5];
    uint8_t boRemainItem = 0;
    int32_t Quest = 0;
    FixedText<129> QuestNotice;
    int32_t RegenInterval = 0, ActiveInterval = 0;
    FixedText<129> EjectNotice;
    uint8_t RandomPosCount = 0;
    int16_t RandomX[10] = {}, RandomY[10] = {};
    double OpenClock[5] = {};  // local date-times; 0 ends the list
    uint8_t boAlarmRemainTime = 0;
    std::string AlarmNotice;
};

// What both gate kinds share: the timing, the square, and the refusals and admissions that
// read the same for both.
class TGateCommon : public TBasicObject {
public:
    uint8_t boGateOpen = 0;
    uint32_t OpenTick = 0;
    uint16_t RemainHour = 0, RemainMin = 0, RemainSec = 0;

    static constexpr uint8_t kWarp = 0, kBattle = 1, kClock = 3;

    // What the checks across gates read of the row: its name, the square's side, the eject
    // cell, and the cells the square may stand on (the gate's own, or each a roaming gate takes).
    struct TSquare {
        std::string_view Row;
        int32_t Width = 0, EX = 0, EY = 0;
        std::vector<std::pair<int32_t, int32_t>> Sites;
    };
    virtual TSquare Square() const = 0;

    // The basic data from the row, a new id, open or not, OpenTick now.
    virtual void Initial() = 0;
    // Kind pattern of start and end, with no create or destroy effect.
    void StartProcess() override;
    void EndProcess() override;

protected:
    TGateCommon();
    void InitialLook(std::string_view name, std::string_view viewName, int32_t x, int32_t y, int32_t nextX,
                     int32_t nextY, int32_t shape, bool open);
    // The mover on (x, y) in the square: the player, or null for anyone else.
    // It also notes the cell for the push back.
    TBasicObject* PlayerInSquare(const TBasicData& sender, int32_t width, int32_t x, int32_t y);
    // The player goes to the eject cell, unless he stands or steps on it already (an eject cell
    // inside the square would otherwise send him there again with each arrival), or it lies in
    // the square of another gate of the map, which would push him on, and back, for ever.
    void PushBack(TBasicObject& user, int32_t ex, int32_t ey) const;
    static void SendLine(TBasicObject& user, std::string_view text);
    // The closed line of warp and battle gates ("" for the other kinds).
    std::string ClosedLine(uint8_t kind) const;
    // The age exception: false when the player is too young and cannot pay with the items.
    // The items he is to hand over go to `take` (taken only once admission is certain).
    static bool AgeAdmits(TBasicObject& user, int32_t needAge, int32_t ageNeedItem, const TCheckItem (&needItem)[5],
                          bool atLeastOne, std::vector<TItemData>& take);
    // The quest condition on the gate's map; on failure the notice and the test's text go out.
    bool QuestAdmits(TBasicObject& user, int32_t quest, std::string_view questNotice, int32_t ex, int32_t ey) const;
    // The age refusal: pushed back only with an eject cell, then the notice or the fixed line.
    void AgeRefused(TBasicObject& user, int32_t ex, int32_t ey, std::string_view ejectNotice) const;
    // The move to NextX, NextY on the map of that server id, through the hub.
    void SendMoveSpace(TBasicObject& user, int32_t serverId);
    static void TakeItems(TBasicObject& user, const std::vector<TItemData>& take);
    // Countdown, reopening and closing, and a roaming gate's move to a new cell under a new
    // id; true when it moved.
    bool StepTiming(uint32_t curTick, int32_t regenInterval, int32_t activeInterval, bool fixed, bool opensByTime);

private:
    bool InOtherGateSquare(int32_t x, int32_t y) const;

    // The cell of the player being handled: where he showed up or steps to.
    int32_t moverX_ = -1, moverY_ = -1;
};

class TGateObject : public TGateCommon {
public:
    TGateObject();

    TCreateGateData& GetCreateData() { return data_; }
    const TCreateGateData& CreateData() const { return data_; }
    TSquare Square() const override;
    void Initial() override;
    void Update(uint32_t curTick) override;
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;
    std::string GetOpenClockText() const;

    uint32_t ClockCheckTick = 0;

    static constexpr uint32_t kClockCheckInterval = 2000;

private:
    bool Roaming() const { return data_.X == 0 && data_.Y == 0; }
    void OnMove(TBasicObject& user);
    // Checks (a) and (b): the target map's martial-art rules and the energy bounds.
    bool MagicAndEnergyAdmit(TBasicObject& user, const TManager* target);
    void CheckClock();

    TCreateGateData data_;
};

// Both gate lists: one table for the whole server, read whole.
class TGateTableList : public TObjectList {
public:
    // Reads the table; a missing file leaves the list empty, without a line.
    void LoadFromFile();
    // The rows of the table given as bytes (tests, fuzzing).
    void LoadFromBytes(std::string_view bytes);

    TGateCommon* CommonAt(int32_t i) const { return static_cast<TGateCommon*>(At(i)); }

protected:
    TGateTableList(std::string logName, std::string_view file, const std::vector<std::string_view>& columns)
        : TObjectList(std::move(logName)), file_(file), columns_(columns) {}
    virtual void LoadRows(TTableReader& table) = 0;
    // The other gate list of the server, whose squares and eject cells meet this one's.
    virtual const TGateTableList* OtherList() const = 0;
    // Binds a loaded gate to the map of that server id, starts it and keeps it; a gate on no
    // map is dropped.
    void Place(std::unique_ptr<TGateCommon> gate, int32_t mapId);

private:
    // Eject cells off their map's grid, or inside the square of a gate of their map (of either
    // list), are faults of their rows: a push there lands in a corner, or in a push again.
    void ReportEjectCells() const;

    std::string_view file_;
    std::string tableName_;  // as the last load named the table
    const std::vector<std::string_view>& columns_;
};

class TGateList : public TGateTableList {
public:
    static constexpr const char* kFile = ".\\Setting\\CreateGate.SDB";
    TGateList() : TGateTableList("TGateList", kFile, Columns()) {}

    void Update(uint32_t curTick);
    void SetBattleGateOpen(uint8_t open);
    // "ViewName:X:Y" of the shown gates on that map, joined by ",".
    std::string GetGateListText(const TManager* manager) const;

    TGateObject* GateAt(int32_t i) const { return static_cast<TGateObject*>(At(i)); }
    int32_t RotatingIndex() const { return int32_t(position_); }

    static const std::vector<std::string_view>& Columns();

private:
    void LoadRows(TTableReader& table) override;
    const TGateTableList* OtherList() const override;

    uint32_t longestUpdateMs_ = 0;  // the longest single gate update so far, in ms ("MDGT")
};

extern TGateList* GateList;

// Shared loading of both gate tables: a "name:count" list of at most five known items (an
// unknown name leaves its slot empty and is a data fault). With `positiveCounts`, a count that
// is no number above 0 is a data fault too.
void ReadGateItemList(TTableReader& t, std::string_view row, std::string_view column, TCheckItem (&slots)[5],
                      bool positiveCounts);
