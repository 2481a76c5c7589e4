#pragma once
// Mirrors: invisible viewpoints on a map cell. A mirror hears what a player standing on its
// cell would hear and passes it on to the players attached to it as viewers, whose clients
// then show that place.
#include "world/HiddenObj.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TCreateMirrorData {
    std::string Name;  // at most 32 characters
    int32_t X = 0, Y = 0;
    int32_t MapID = 0;
    bool boActive = false;  // read and kept; it changes nothing
};

class TMirrorObject : public THiddenObject {
public:
    void Initial(const TCreateMirrorData& data);
    const TCreateMirrorData& GetCreateData() const { return data_; }
    void Update(uint32_t) override {}
    // The base handling, then the same message to every viewer in list order.
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;

    // Attaches a player on a map; false for anything else or one already attached.
    bool AddViewer(TBasicObject& player);
    // Gives a viewer his own map and surroundings again and detaches him; false when he was
    // no viewer (nothing is sent then).
    bool RemoveViewer(TBasicObject& player);
    bool HasViewer(const TBasicObject& player) const;
    size_t ViewerCount() const { return ViewerList.size(); }

private:
    TCreateMirrorData data_;
    uint8_t boActive_ = 0;
    // Not owned: a viewer leaves the list in his own end.
    std::vector<TBasicObject*> ViewerList;
    uint64_t viewerChanges_ = 0;
};

class TMirrorList : public THiddenObjectList {
public:
    static constexpr const char* kFileName = ".\\Setting\\CreateMirror.SDB";

    TMirrorList() : THiddenObjectList("TMirrorList", "CreateMirror.SDB", Columns()) {}
    // The columns read besides the row name.
    static const std::vector<std::string_view>& Columns();

    TMirrorObject* MirrorAt(int32_t i) const { return static_cast<TMirrorObject*>(At(i)); }
    // Attaches the player to the first mirror of that name, unless a mirror holds him already:
    // a player watches one mirror at a time, so that his end detaches him for good.
    bool AddViewer(std::string_view mirrorName, TBasicObject& player);
    // The first mirror holding the player detaches him; true when one did.
    bool RemoveViewer(TBasicObject& player);
    // The mirror the player watches, if any.
    TMirrorObject* Holding(const TBasicObject& player) const;

private:
    void LoadRows(TTableReader& table) override;
};

extern TMirrorList* MirrorList;
