#include "gamedata/svMagic.h"

TMagicClass::TMagicClass() {}
TMagicClass::~TMagicClass() = default;
