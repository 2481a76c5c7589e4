#pragma once
// The field message hub of one map: objects register under their id in the 16 x 16 sector
// where they stand; address 0 reaches the sender and everyone in the 3 x 3 sectors around
// it, 1 the map list, any other id that one object when it is registered near the sender.
#include "world/BasicData.h"
#include "platform/HugePageArena.h"
#include "world/OpenHashMap.h"

#include <cstdint>
#include <string>
#include <vector>

class TManager;
class TMaper;

// How far an object sees: this many columns and rows either side of its cell.
constexpr int32_t kViewRangeX = 10, kViewRangeY = 8;

// What the hub calls: an object's field handler.
class TFieldHandler {
public:
    virtual ~TFieldHandler() = default;
    virtual int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) = 0;
    // True when the handler drops every broadcast sent from beyond its view window (the
    // window of kViewRange around its cell) unless it is FM_NOTICE: the hub
    // then leaves such broadcasts out without calling it. Asked once, at registration.
    virtual bool HearsOnlyItsView() const { return false; }
    // A readable name for log lines.
    virtual std::string HandlerName() const { return std::string(); }
};

class TFieldPhone {
public:
    static constexpr int32_t kSectorSize = 16;
    // Nested sends deeper than this are refused with a log line (runaway scripts).
    static constexpr int32_t kMaxSendDepth = 64;

    TFieldPhone(TManager* manager, const TMaper& maper, std::string mapTitle);

    void RegisterUser(int32_t id, int32_t x, int32_t y, TFieldHandler* handler);
    void UnRegisterUser(int32_t id, int32_t x, int32_t y);
    int32_t SendMessage(int32_t receiver, uint16_t msg, TSubData& subData, TBasicData& senderInfo);
    // Delivers to the object registered under `receiver` wherever it stands (when `handler`
    // is given, only if it is that object). The halves of a view-list exchange know both
    // sides; a mover that just jumped may stand beyond the reach of the one answering it.
    int32_t SendToObject(TFieldHandler* handler, int32_t receiver, uint16_t msg, TSubData& subData,
                         TBasicData& senderInfo);

    int32_t Columns() const { return columns_; }
    int32_t Rows() const { return rows_; }
    const std::string& MapTitle() const { return mapTitle_; }
    TManager* Manager() const { return manager_; }
    // The sector an id is registered in, or -1.
    int32_t SectorOf(int32_t id) const;
    size_t RegisteredCount() const { return index_.Size(); }
    size_t SectorSize(int32_t sector) const { return sectors_[size_t(sector)].size(); }

private:
    struct Entry {
        TFieldHandler* handler;
        int32_t id;
        // Whether the broadcast view test applies, and the cells the object may stand on
        // while it does: the cell of its last move and the cell that move went to (a mover
        // takes its new cell only after the move is delivered), as a box.
        bool viewed;
        uint16_t left, top, right, bottom;
        bool Sees(int32_t x, int32_t y) const {
            return x >= left - kViewRangeX && x <= right + kViewRangeX && y >= top - kViewRangeY &&
                   y <= bottom + kViewRangeY;
        }
        void StandAt(int32_t x, int32_t y, int32_t nextX, int32_t nextY);
    };
    struct Where {
        int32_t sector = -1;
        TFieldHandler* handler = nullptr;  // never null while registered
    };
    struct IdPolicy {
        static uint64_t Mix(int32_t id) { return SpreadBits(uint32_t(id)); }
        static bool IsEmpty(int32_t, const Where& where) { return where.handler == nullptr; }
    };
    int32_t SectorAt(int32_t x, int32_t y) const;
    // The nine sectors around a cell in reading order (-1 for those off the grid).
    void Around(int32_t x, int32_t y, int32_t out[9]) const;
    bool IsNear(int32_t sector, int32_t x, int32_t y) const;
    bool TooDeep(uint16_t msg, const TBasicData& senderInfo) const;
    void RemoveFromSector(int32_t sector, int32_t id);
    int32_t Deliver(TFieldHandler* handler, int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData);
    // The sectors a message to 0 reaches; returns how many were written (at most 18).
    int32_t Reach(uint16_t msg, const TBasicData& senderInfo, int32_t out[18]) const;
    int32_t Broadcast(uint16_t msg, TSubData& subData, TBasicData& senderInfo);
    void MoveEntry(uint16_t msg, const TBasicData& senderInfo);

    TManager* manager_;
    std::string mapTitle_;
    int32_t width_, height_, columns_, rows_;
    std::vector<std::vector<Entry, TWorldArenaAllocator<Entry>>> sectors_;
    OpenHashMap<int32_t, Where, IdPolicy, TWorldArenaAllocator<void>> index_;  // every registered id, wherever it is
    uint64_t unregisters_ = 0;                                                 // grows with every removal
    uint64_t relocations_ = 0;                                                 // grows with every registration and move
    std::vector<std::vector<Entry>> snapshots_;                                // broadcast receivers, by nesting depth
};
