#pragma once
// The player's trained attributes, pools and running potions.
class TSendClass;
class TUserObject;

class TAttribClass {
public:
    TAttribClass(TUserObject& owner, TSendClass& sender) : owner_(owner), sender_(sender) {}

private:
    [[maybe_unused]] TUserObject& owner_;
    [[maybe_unused]] TSendClass& sender_;
};
