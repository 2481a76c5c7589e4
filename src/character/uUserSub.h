#pragma once
// The player's character state: attributes, martial arts, inventory, worn equipment, the job,
// market slots and quest values. Each sub-object is made by the player object, which loads,
// saves and updates them in a fixed order.
#include "character/uUserSubAttrib.h"
#include "character/uUserSubItem.h"
#include "character/uUserSubJob.h"
#include "character/uUserSubMagic.h"
#include "character/uUserSubMarket.h"
#include "character/uUserSubQuest.h"
#include "character/uUserSubWear.h"
