#pragma once
// The player's character state: attributes, martial arts, inventory, worn equipment and the job.
// Each sub-object is made by the player object, which loads, saves and updates them in a fixed order.
#include "character/uUserSubAttrib.h"
#include "character/uUserSubItem.h"
#include "character/uUserSubJob.h"
#include "character/uUserSubMagic.h"
#include "character/uUserSubWear.h"
