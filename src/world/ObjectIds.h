#pragma once
// Process-wide object ids, one counter a kind for every map and list: 10000 + 10 n + kind. The last digit tells the kind; 0 and 1 are
// the broadcast receivers and never handed out.
#include <cstdint>

enum TIdKind : int32_t {
    ID_USER = 0,
    ID_MONSTER = 1,
    ID_OBJECTITEM = 2,
    ID_CALLMONSTER = 3,
    ID_STATICITEM = 4,
    ID_DYNAMICOBJECT = 5,
};

int32_t AllocUserId();
int32_t AllocMonsterId();
int32_t AllocItemId();
int32_t AllocStaticItemId();
int32_t AllocDynamicObjectId();

bool IsUserId(int32_t id);
bool IsMonsterId(int32_t id);
bool IsItemId(int32_t id);
bool IsCallMonsterId(int32_t id);
bool IsStaticItemId(int32_t id);
bool IsDynamicObjectId(int32_t id);

// An id handed out stays taken until its object gives it back, so that a counter that runs
// out and starts again from its kind's first id never hands out an id still in use.
void ReleaseObjectId(int32_t id);
int32_t LiveObjectIdCount();

// Every counter back at its kind's first id, as at start-up (the world's part of
// ResetProcessState); ids still taken stay taken.
void RestartObjectIdCounters();

// Tests: the next value of a kind's counter.
void SetNextObjectIdForTest(TIdKind kind, int32_t next);
void ResetObjectIdsForTest();
