#pragma once
// The lists a gate needs, installed as the globals for one test and removed afterwards
// (the connector list goes first, so its logout steps still find the others).
#include "frame/uConnect.h"
#include "frame/uGConnect.h"
#include "frame/uGlobal.h"
#include "common/PlayerFixture.h"
#include "player/UUser.h"

#include <memory>

struct GateWorld {
    ScopedArtsTable arts;
    ScopedLoginTables loginTables;
    ScopedGlobal<TWaitPlayerList> waitList{WaitPlayerList, std::make_unique<TWaitPlayerList>()};
    ScopedLoginMap loginMap;
    ScopedGlobal<TUserList> users{UserList, std::make_unique<TUserList>()};
    ScopedGlobal<TGateConnectorList> gateList{GateConnectorList, std::make_unique<TGateConnectorList>()};
    ScopedGlobal<TConnectorList> connectorList{ConnectorList, std::make_unique<TConnectorList>()};
    TWaitPlayerList& waits = *waitList;
    TConnectorList* connectors = connectorList.get();
    TGateConnectorList* gates = gateList.get();
};
