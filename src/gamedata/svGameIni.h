#pragma once
// The game constants and configured names of ".\game.ini". Each setting bears its key's
// name; a reload replaces every value with the file's or the default.
#include <cstdint>
#include <string>
#include <string_view>

// Factors that turn martial-art table columns into combat figures. The rise section lacks
// MUL_ACCURACY, MUL_KEEPRECOVERY, SKILL_DIV_ATTACKSPEED and SKILL_DIV_EVENT; there they hold
// the basic section's defaults and are never read from the file.
struct TMagicValues {
    int32_t MAGIC_DIV_VALUE = 0, ADD_DAMAGE = 0, MUL_ATTACKSPEED = 0, MUL_AVOID = 0, MUL_RECOVERY = 0, MUL_ACCURACY = 0,
            MUL_KEEPRECOVERY = 0, MUL_DAMAGEBODY = 0, MUL_DAMAGEHEAD = 0, MUL_DAMAGEARM = 0, MUL_DAMAGELEG = 0,
            MUL_ARMORBODY = 0, MUL_ARMORHEAD = 0, MUL_ARMORARM = 0, MUL_ARMORLEG = 0, MUL_EVENTENERGY = 0,
            MUL_EVENTINPOWER = 0, MUL_EVENTOUTPOWER = 0, MUL_EVENTMAGIC = 0, MUL_EVENTLIFE = 0, MUL_5SECENERGY = 0,
            MUL_5SECINPOWER = 0, MUL_5SECOUTPOWER = 0, MUL_5SECMAGIC = 0, MUL_5SECLIFE = 0, SKILL_DIV_DAMAGE = 0,
            SKILL_DIV_ARMOR = 0, SKILL_DIV_ATTACKSPEED = 0, SKILL_DIV_EVENT = 0;
};

struct TGameIni {
    // STRINGS
    std::string WHO, SERCHSKILL, SERCHENABLE, SERCHUNABLE, WHITEDRUG, ROPE, SEX_FIELD_MAN, GUILD_STONE,
        GUILD_NPCMAN_NAME, GUILD_NPCWOMAN_NAME, GUILD_NPCWHITE_NAME, GUILD_NPCBLACK_NAME, GOLD;
    // DEFAULT_MAGIC: the basic martial arts every character owns (no second running art)
    std::string DEF_WRESTLING, DEF_FENCING, DEF_SWORDSHIP, DEF_HAMMERING, DEF_SPEARING, DEF_BOWING, DEF_THROWING,
        DEF_RUNNING, DEF_BREATHNG, DEF_PROTECTING;
    std::string DEF_WRESTLING2, DEF_FENCING2, DEF_SWORDSHIP2, DEF_HAMMERING2, DEF_SPEARING2, DEF_BOWING2, DEF_THROWING2,
        DEF_BREATHNG2, DEF_PROTECTING2;
    // DIRECTION_NAMES
    std::string NORTH, NORTHEAST, EAST, EASTSOUTH, SOUTH, SOUTHWEST, WEST, WESTNORTH;
    // ITEM_VALUES (seconds)
    int32_t HIDEPAPER_DELAY = 15;
    int32_t SHOWPAPER_DELAY = 60;
    // MAGIC_VALUES and RISEMAGIC_VALUES
    TMagicValues MagicValues;
    TMagicValues RiseMagicValues;
    // JOB_SYSTEM: job kind names 1..4, grade names 1..6, item processing names 1..4
    std::string DEF_ALCHEMIST, DEF_CHEMIST, DEF_DESIGNER, DEF_CRAFTSMAN;
    std::string DEF_NAMELESSWORKER, DEF_TECHNICIAN, DEF_SKILLEDWORKER, DEF_EXPERT, DEF_MASTER, DEF_VIRTUEMAN;
    std::string DEF_ITEMPROCESS1, DEF_ITEMPROCESS2, DEF_ITEMPROCESS3, DEF_ITEMPROCESS4;

    TGameIni();  // every setting at its default
};

// The process-wide settings.
TGameIni& GameIni();

// Reads every key in order; absent keys (or a missing file) give the defaults. A divisor
// set to 0 or below would divide by zero wherever it is used, so it falls back to its
// default with a data-fault line.
void LoadGameIni(std::string_view path = ".\\game.ini");

// Names of job kinds 1..4 and grades 1..6 as configured now; empty outside the range.
const std::string& GameIniJobName(int kind);
const std::string& GameIniGradeName(int grade);
