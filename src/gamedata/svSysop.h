#pragma once
// Game-master levels by character name, from ".\Sysop.SDB".
#include "frame/UserSdb.h"

#include <cstdint>
#include <string_view>
#include <vector>

class TSysopClass {
public:
    TSysopClass();  // loads ".\Sysop.SDB" when it exists
    TSysopClass(const TSysopClass&) = delete;
    TSysopClass& operator=(const TSysopClass&) = delete;

    void LoadFromBytes(std::string_view bytes);
    // 0 for a name without a row or a cell that is not a number.
    int32_t GetSysopScope(std::string_view name);

    static const std::vector<std::string_view>& Columns();

private:
    void CheckColumn();

    TUserStringDb db_;
    bool haveColumn_ = false;
};
