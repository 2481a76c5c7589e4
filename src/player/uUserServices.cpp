#include "player/uUserServices.h"

#include "player/UUser.h"

bool DecUserLifeByPercent(TBasicObject& user, int32_t percent) {
    auto* u = dynamic_cast<TUserObject*>(&user);
    if (!u) return false;
    u->DecLifeByPercent(percent);
    return true;
}
