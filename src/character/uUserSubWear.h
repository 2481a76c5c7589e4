#pragma once
// The player's worn equipment and the appearance it gives.
class TAttribClass;
class THaveItemClass;
class TSendClass;
class TUserObject;

class TWearItemClass {
public:
    TWearItemClass(TUserObject& owner, THaveItemClass& items, TAttribClass& attrib, TSendClass& sender)
        : owner_(owner), items_(items), attrib_(attrib), sender_(sender) {}

private:
    [[maybe_unused]] TUserObject& owner_;
    [[maybe_unused]] THaveItemClass& items_;
    [[maybe_unused]] TAttribClass& attrib_;
    [[maybe_unused]] TSendClass& sender_;
};
