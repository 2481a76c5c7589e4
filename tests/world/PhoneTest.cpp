/*
 * Drives a field hub through probe handlers that write their ids to one shared log, so a test can
 * compare both who was reached and in what order. The fixture registers probes at cells, fills in
 * a message record and clears the log before each send. The expectations rest on sectors 16 cells
 * wide: a message covers the three-by-three block of sectors around a cell. Later tests move,
 * refuse and remove handlers, some of them while a broadcast is still running.
 */
#include "frame/SVLog.h"
#include "world/FieldPhone.h"
#include "common/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A bare handler for hub tests: logs who got what, and may act while being called.
struct Probe : TFieldHandler {
    Probe(std::vector<int32_t>& log, int32_t id) : log(log), id(id) {}
    int32_t FieldProc(int32_t, uint16_t msg, TBasicData&, TSubData&) override {
        // The sign tells the two rounds of an FM_CREATE apart in one log. The entry is written
        // before acting or throwing, so a probe that fails still shows up.
        log.push_back(msg == FM_ONCREATE ? -id : id);
        if (act) act();
        if (fail) throw std::runtime_error("probe failure");
        return id;
    }
    std::vector<int32_t>& log;
    int32_t id;
    std::function<void()> act;
    bool fail = false;
};

struct Hub {
    // The phone is built from *maper, so maper has to stay declared above phone: members are
    // initialised in declaration order.
    explicit Hub(int32_t w = 100, int32_t h = 100) : maper(MakeMaper(w, h)), phone(nullptr, *maper, "Hub") {}
    Probe& Add(int32_t id, int32_t x, int32_t y) {
        // Each probe is allocated on its own because the phone gets a raw pointer and the caller a
        // reference; both must survive the vector growing.
        probes.push_back(std::make_unique<Probe>(log, id));
        phone.RegisterUser(id, x, y, probes.back().get());
        return *probes.back();
    }
    int32_t Send(int32_t receiver, uint16_t msg, int32_t senderId, int32_t x, int32_t y, int32_t nx = -1,
                 int32_t ny = -1) {
        TBasicData s;
        s.Id = senderId;
        s.X = uint16_t(x);
        s.Y = uint16_t(y);
        // A negative next coordinate means the sender stays on its cell, so NextX and NextY then
        // repeat X and Y.
        s.NextX = uint16_t(nx < 0 ? x : nx);
        s.NextY = uint16_t(ny < 0 ? y : ny);
        TSubData sub;
        log.clear();
        return phone.SendMessage(receiver, msg, sub, s);
    }
    std::unique_ptr<TMaper> maper;
    TFieldPhone phone;
    std::vector<std::unique_ptr<Probe>> probes;
    std::vector<int32_t> log;
};

// The count is size / 16 + 1: 100 gives 6 + 1 = 7, and 96, an exact multiple, also gives 7. An
// empty map still has one sector.
TEST(FieldPhone, SectorGridSize) {
    struct Case {
        int32_t w, h, cols, rows;
    } cases[] = {{100, 100, 7, 7}, {96, 96, 7, 7}, {15, 1, 1, 1}, {16, 16, 2, 2}, {0, 0, 1, 1}};
    for (const Case& c : cases) {
        auto m = MakeMaper(c.w, c.h);
        TFieldPhone p(nullptr, *m, "");
        EXPECT_EQ(p.Columns(), c.cols) << c.w;
        EXPECT_EQ(p.Rows(), c.rows) << c.h;
    }
}

// Slots number the nine sectors row by row. With the sender in (2,2) the block spans cells 16 to
// 63 on both axes, so x = 70 falls outside. The ids are out of numeric order so that sorting by id
// or by registration could not pass.
TEST(FieldPhone, BroadcastGoesToSenderFirstThenSectorsInReadingOrder) {
    Hub hub;
    // Sender in sector (2, 2); others spread over its nine sectors and beyond.
    hub.Add(9, 40, 40);  // sector (2,2), the sender
    hub.Add(5, 60, 60);  // (3,3) = slot 8
    hub.Add(1, 20, 20);  // (1,1) = slot 0
    hub.Add(4, 35, 45);  // (2,2) = slot 4, after the sender
    hub.Add(3, 55, 33);  // (3,2) = slot 5
    hub.Add(2, 40, 20);  // (2,1) = slot 1
    hub.Add(7, 70, 40);  // (4,2): outside
    hub.Add(6, 20, 60);  // (1,3) = slot 6
    EXPECT_EQ(hub.Send(0, FM_SAY, 9, 40, 40), 5) << "the result of the last handler";
    EXPECT_EQ(hub.log, (std::vector<int32_t>{9, 1, 2, 4, 3, 6, 5}));
    // FM_CREATE is followed by a second full round of FM_ONCREATE in the same order, seen here as
    // negative ids.
    hub.Send(0, FM_CREATE, 9, 40, 40);
    EXPECT_EQ(hub.log, (std::vector<int32_t>{9, 1, 2, 4, 3, 6, 5, -9, -1, -2, -4, -3, -6, -5}));
    EXPECT_EQ(hub.Send(0, FM_SAY, 99, 40, 40), -1) << "an unregistered sender reaches nobody";
    EXPECT_TRUE(hub.log.empty());
}

TEST(FieldPhone, AddressedMessagesReachOnlyNearbyIds) {
    Hub hub;
    hub.Add(1, 40, 40);
    hub.Add(2, 70, 40);  // two sectors east
    EXPECT_EQ(hub.Send(2, FM_SAY, 1, 40, 40), -1);
    EXPECT_TRUE(hub.log.empty());
    // Reach is measured from the cell in the message: x = 50 is column 3, next to column 4 where
    // receiver 2 stands, although sender 1 is still registered at x = 40.
    EXPECT_EQ(hub.Send(2, FM_SAY, 1, 50, 40), 2) << "from one sector nearer it arrives";
    TManagerList maps;
    ScopedManagerList mapScope(&maps);
    EXPECT_EQ(hub.Send(1, FM_SAY, 1, 40, 40), -1) << "receiver 1 is the map list, which takes no FM_SAY";
}

TEST(FieldPhone, MoversChangeSectorBeforeDelivery) {
    Hub hub;
    hub.Add(11, 15, 40);
    hub.Add(12, 40, 40);  // sector column 2: two columns from x = 15, one from x = 16
    EXPECT_EQ(hub.Send(11, FM_SAY, 12, 40, 40), -1);
    // x = 15 is column 0, so its block ends at column 1 and misses id 12 in column 2. The sender
    // is refiled under column 1, row 2.
    hub.Send(0, FM_MOVE, 11, 15, 40, 16, 40);
    EXPECT_EQ(hub.log, (std::vector<int32_t>{11})) << "delivery still covers the old cell's sectors";
    EXPECT_EQ(hub.phone.SectorOf(11), 1 + 2 * hub.phone.Columns());
    EXPECT_EQ(hub.Send(11, FM_SAY, 12, 40, 40), 11) << "now within reach";
    int32_t before = hub.phone.SectorOf(11);
    hub.Send(0, FM_MOVE, 11, 16, 40, 17, 40);
    EXPECT_EQ(hub.phone.SectorOf(11), before);
    hub.Add(13, 70, 40);  // column 4: beyond the sectors around x = 17
    hub.Send(0, FM_REPOSITION, 11, 17, 40, 30, 40);
    EXPECT_EQ(hub.log, (std::vector<int32_t>{11, 12})) << "a jump that stays within its old sectors' reach";
    // Columns 1 to 3: the old block covers 0 to 2 and the new one 2 to 4, so id 13 in column 4 now
    // hears it too.
    hub.Send(0, FM_REPOSITION, 11, 30, 40, 50, 40);
    EXPECT_EQ(hub.log, (std::vector<int32_t>{11, 12, 13})) << "a jump whose new window reaches past them";
    hub.Send(0, FM_SAY, 11, 50, 40);
    EXPECT_EQ(hub.log, (std::vector<int32_t>{11, 12, 13}));
}

TEST(FieldPhone, DuplicatesAndUnknownIdsAreRefusedAnywhere) {
    Hub hub;
    Probe& old = hub.Add(1, 10, 10);
    ScopedLogCapture log;
    Probe other(hub.log, 1);
    hub.phone.RegisterUser(1, 90, 90, &other);  // far away: still refused
    EXPECT_TRUE(log.Contains("TFieldPhone.RegisterUser () failed"));
    EXPECT_EQ(hub.phone.RegisteredCount(), 1u);
    // Cell (90, 90) is out of reach from here, so the single entry shows that the first
    // registration is still in place.
    hub.Send(0, FM_SAY, 1, 10, 10);
    EXPECT_EQ(hub.log, (std::vector<int32_t>{1}));
    // Unregistering finds the entry wherever it is.
    hub.phone.UnRegisterUser(1, 90, 90);
    EXPECT_EQ(hub.phone.RegisteredCount(), 0u);
    hub.phone.UnRegisterUser(1, 10, 10);
    EXPECT_TRUE(log.Contains("TFieldPhone.UnRegisterUser (1) failed"));
    // Seven columns of 16 cells end at 111, so x = 112 has no sector, while 100 below still falls
    // in column 6.
    hub.phone.RegisterUser(5, 112, 100, &old);  // cell in no sector: nothing happens
    hub.phone.RegisterUser(5, -1, 3, &old);
    EXPECT_EQ(hub.phone.RegisteredCount(), 0u);
    hub.phone.RegisterUser(5, 100, 100, &old);  // off the map but inside the last sector row
    EXPECT_EQ(hub.phone.RegisteredCount(), 1u);
}

// Four probes share one cell and the second changes the hub while it is being called. A newcomer
// waits for the next broadcast, a removed handler that has not been reached is skipped, and an
// exception is logged without stopping the rest.
TEST(FieldPhone, HandlersChangingTheHubDuringABroadcast) {
    struct Case {
        const char* what;
        std::function<void(Hub&)> act;  // run by receiver 2
        std::vector<int32_t> expect;
    } cases[] = {
        {"registers a newcomer", [](Hub& h) { h.Add(9, 11, 11); }, {1, 2, 3, 4}},
        {"unregisters a later one", [](Hub& h) { h.phone.UnRegisterUser(3, 0, 0); }, {1, 2, 4}},
        {"unregisters itself", [](Hub& h) { h.phone.UnRegisterUser(2, 0, 0); }, {1, 2, 3, 4}},
        {"moves across an edge",
         [](Hub& h) {
             TBasicData s;
             s.Id = 2;
             s.X = 10;
             s.Y = 10;
             s.NextX = 20;
             s.NextY = 10;
             TSubData sub;
             // This calls the phone directly, since Hub::Send would clear the log in
             // mid-broadcast. The nested round logs 2, 1, 3, 4 between the outer 1, 2 and 3, 4.
             h.phone.SendMessage(0, FM_REPOSITION, sub, s);
         },
         {1, 2, 2, 1, 3, 4, 3, 4}},
        {"throws", nullptr, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        Hub hub;
        hub.Add(1, 10, 10);
        Probe& two = hub.Add(2, 10, 10);
        hub.Add(3, 10, 10);
        hub.Add(4, 10, 10);
        bool once = false;
        if (c.act) {
            two.act = [&] {
                if (!once) {
                    // Set before acting, because the nested send calls probe 2 again and would
                    // otherwise recurse without end.
                    once = true;
                    c.act(hub);
                }
            };
        } else {
            two.fail = true;
        }
        ScopedLogCapture log;
        hub.Send(0, FM_SAY, 1, 10, 10);
        EXPECT_EQ(hub.log, c.expect) << c.what;
        if (!c.act) {
            EXPECT_TRUE(log.Contains("failed, msg: 9")) << c.what;
        }
        // The sector lists together must hold as many entries as are registered, so a change made
        // in mid-broadcast neither loses an entry nor leaves one behind.
        size_t listed = 0;
        for (int32_t s = 0; s < hub.phone.Columns() * hub.phone.Rows(); ++s) listed += hub.phone.SectorSize(s);
        EXPECT_EQ(listed, hub.phone.RegisteredCount()) << c.what;
    }
}

}  // namespace
