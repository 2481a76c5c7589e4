#pragma once
// The player's inventory: 30 slots, money in the first GOLD slot.
class TAttribClass;
class TSendClass;
class TUserObject;

class THaveItemClass {
public:
    THaveItemClass(TUserObject& owner, TAttribClass& attrib, TSendClass& sender)
        : owner_(owner), attrib_(attrib), sender_(sender) {}

private:
    [[maybe_unused]] TUserObject& owner_;
    [[maybe_unused]] TAttribClass& attrib_;
    [[maybe_unused]] TSendClass& sender_;
};
