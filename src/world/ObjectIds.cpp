/*
 * Hands out object ids that carry their kind in the last digit. Each kind has its own counter,
 * starting at 10000 plus the kind and rising by 10, so two kinds can't produce the same id. An id
 * stays in the live set until ReleaseObjectId, which lets a counter start over without giving out
 * an id still in use.
 */
#include "world/ObjectIds.h"

#include "frame/SVLog.h"

#include <array>
#include <limits>
#include <string>
#include <unordered_set>

namespace {

constexpr int32_t kFirstId = 10000;

struct IdCounters {
    static constexpr std::array<int32_t, 6> kStart = {kFirstId + 0, kFirstId + 1, kFirstId + 2,
                                                      kFirstId + 3, kFirstId + 4, kFirstId + 5};
    std::array<int32_t, 6> next = kStart;
    std::unordered_set<int32_t> live;
};

IdCounters& Counters() {
    static IdCounters* counters = new IdCounters;  // lives for the whole process
    return *counters;
}

int32_t Alloc(TIdKind kind) {
    IdCounters& c = Counters();
    // The margin of 10 keeps id + 10 below from overflowing.
    constexpr int32_t kLast = std::numeric_limits<int32_t>::max() - 10;
    for (;;) {
        int32_t id = c.next[kind];
        if (id > kLast || id < kFirstId) {
            WriteLogInfo("Object id counter of kind " + std::to_string(int(kind)) + " wrapped");
            id = kFirstId + kind;
        }
        c.next[kind] = id + 10;
        // The insert fails for an id still in use, and the loop then tries the next one, 10
        // higher.
        if (c.live.insert(id).second) return id;
    }
}

// For 10013 the remainder is 3. The subtraction is done in 64 bits so that a very low id can't
// overflow.
bool KindIs(int32_t id, int32_t kind) { return (int64_t(id) - kFirstId) % 10 == kind; }

}  // namespace

int32_t AllocUserId() { return Alloc(ID_USER); }
int32_t AllocMonsterId() { return Alloc(ID_MONSTER); }
int32_t AllocItemId() { return Alloc(ID_OBJECTITEM); }
int32_t AllocStaticItemId() { return Alloc(ID_STATICITEM); }
int32_t AllocDynamicObjectId() { return Alloc(ID_DYNAMICOBJECT); }

bool IsUserId(int32_t id) { return KindIs(id, ID_USER); }
bool IsMonsterId(int32_t id) { return KindIs(id, ID_MONSTER); }
bool IsItemId(int32_t id) { return KindIs(id, ID_OBJECTITEM); }
bool IsCallMonsterId(int32_t id) { return KindIs(id, ID_CALLMONSTER); }
bool IsStaticItemId(int32_t id) { return KindIs(id, ID_STATICITEM); }
bool IsDynamicObjectId(int32_t id) { return KindIs(id, ID_DYNAMICOBJECT); }

void ReleaseObjectId(int32_t id) { Counters().live.erase(id); }
int32_t LiveObjectIdCount() { return int32_t(Counters().live.size()); }

// The live set is kept, so restarted counters step over ids still held; ResetObjectIdsForTest
// forgets those as well.
void RestartObjectIdCounters() { Counters().next = IdCounters::kStart; }

void SetNextObjectIdForTest(TIdKind kind, int32_t next) { Counters().next[kind] = next; }
void ResetObjectIdsForTest() { Counters() = IdCounters{}; }
