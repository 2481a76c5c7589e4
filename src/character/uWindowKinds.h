#pragma once
// The kinds of the client windows the server opens, their sub-kinds, the count requests and the
// confirm kinds: the numbers the client and the server agree on.
#include <cstdint>

// Window kinds.
constexpr uint8_t WK_NONE = 0;
constexpr uint8_t WK_EXCHANGE = 1;
constexpr uint8_t WK_SEARCH = 2;
constexpr uint8_t WK_COUNT = 3;
constexpr uint8_t WK_GUILDMAGIC = 4;
constexpr uint8_t WK_ALLIANCE = 5;
constexpr uint8_t WK_ITEMLOG = 6;
constexpr uint8_t WK_ALERT = 7;
constexpr uint8_t WK_HELP = 8;
constexpr uint8_t WK_TRADE = 9;
constexpr uint8_t WK_SHOP = 10;
constexpr uint8_t WK_NOWINDOW = 11;
constexpr uint8_t WK_MARKET = 12;
constexpr uint8_t kWindowKindCount = 13;

// Sub-kinds that mean something.
constexpr uint8_t WS_ALERTINFO = 2;
constexpr uint8_t WS_ALERTAGREE = 3;
constexpr uint8_t WS_ALLIANCE = 4;
constexpr uint8_t WS_TRADESELLS = 5;
constexpr uint8_t WS_TRADEBUYS = 6;
constexpr uint8_t WS_SHOPSTOCK = 7;
constexpr uint8_t WS_SHOPSELL = 8;

// A count window accepts at most this many pieces.
constexpr int32_t kMaxCountAnswer = 10000;

// Count request kinds, sent in SM_COUNTWINDOW and echoed by CM_SELECTCOUNT.
constexpr uint32_t CR_DROP = 2;
constexpr uint32_t CR_EXCHANGEADD = 15;
constexpr uint32_t CR_ITEMLOGIN = 16;
constexpr uint32_t CR_ITEMLOGOUT = 17;
constexpr uint32_t CR_TRADESELL = 18;
constexpr uint32_t CR_TRADEBUY = 19;
constexpr uint32_t CR_JOBIN = 20;
constexpr uint32_t CR_JOBOUT = 21;
constexpr uint32_t CR_SHOPSELL = 22;
constexpr uint32_t CR_SHOPBUY = 23;
constexpr uint32_t CR_SMELT = 24;
constexpr uint32_t CR_EXCHANGERECIPE = 25;
constexpr uint32_t CR_MARKETBUY = 26;

// Confirm kinds of SM_SHOWWINDOW and CM_WINDOWCONFIRM.
constexpr uint8_t CK_ITEMLOG = 7;
constexpr uint8_t CK_ALERT = 8;
constexpr uint8_t CK_ALLIANCE = 9;
constexpr uint8_t CK_GUILDMAGICFORM = 14;
constexpr uint8_t CK_TRADE = 18;
constexpr uint8_t CK_SHOP = 23;
constexpr uint8_t CK_MARKET = 26;
