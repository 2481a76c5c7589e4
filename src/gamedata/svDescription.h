#pragma once
// The texts a player reads about a martial art, an item or his combat totals. They only
// build text; the player code sends it. Korean forms pass the translation table first.
// Chat texts are lines ended by "\r"; the tool-tip's lines end with "<br>".
#include "gamedata/svItem.h"
#include "gamedata/svLifeData.h"

#include <cstdint>
#include <string>

struct TMagicData;

// Name with level, then speed, damage, armour and (palm arts) range lines. Empty for an
// unnamed record.
std::string GetMagicDataInfo(const TMagicData& m);
// Title (upgrade, count, gold or price), durability, speed, damage, armour and the added
// attributes. Empty for an unnamed record.
std::string GetItemDataInfo(const TItemData& i);
// The short form appended to each line of the exchange check list. Empty for an unnamed
// record.
std::string GetItemAddAttribInfo(const TItemData& i);
// Sixteen labelled lines, always all of them, values as stored.
std::string GetLifeDataInfo(const TLifeData& l);
// The item information box text for a viewer of the given power grade: added attributes
// that grade does not reach are marked "<c1>". Empty for an unnamed record or a grade below 0.
std::string GetItemToolTip(const TItemData& i, int32_t viewerGrade);
