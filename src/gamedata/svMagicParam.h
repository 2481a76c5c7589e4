#pragma once
// Per-user parameters of a martial art (which item a monster uses with it, a cooldown, an
// effect code and value), by object name and art name, from ".\Init\MagicParam.SDB".
#include "frame/uKeyClass.h"
#include "gamedata/svTypes.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

struct TMagicParamData {
    FixedText<21> ObjectName;  // the monster or NPC
    FixedText<21> MagicName;
    FixedText<21> NameParam[5];
    int32_t NumberParam[5] = {};
};

class TMagicParamClass {
public:
    TMagicParamClass();  // loads ".\Init\MagicParam.SDB"
    TMagicParamClass(const TMagicParamClass&) = delete;
    TMagicParamClass& operator=(const TMagicParamClass&) = delete;

    // False when the file does not exist (the table is then empty).
    bool LoadFromFile(std::string_view path);
    void LoadFromBytes(std::string_view bytes);
    void Clear();
    // The key is the object name followed directly by the art name, so "AB" + "C" and
    // "A" + "BC" are one key: the first row of it answers both. A miss logs its key once per
    // call unless the key is empty.
    bool GetMagicParam(std::string_view objectName, std::string_view magicName, TMagicParamData& out) const;
    int32_t Count() const { return int32_t(params_.size()); }

    static const std::vector<std::string_view>& Columns();

private:
    void Load(class TTableReader& t);

    std::vector<std::unique_ptr<TMagicParamData>> params_;  // file order, later duplicates too
    TStringKeyClass<TMagicParamData> index_{"MagicParam"};
};
