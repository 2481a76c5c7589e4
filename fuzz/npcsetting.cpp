// Arbitrary bytes as a dynamic object's setting text, and as the step, end-step and footprint
// cells of a definition built into an object: reading, stepping and speaking stay in bounds.
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "gamedata/svClass.h"
#include "gamedata/svCreateRows.h"
#include "gamedata/svDynamicObject.h"
#include "platform/TickClock.h"
#include "world/DragDropEvent.h"
#include "world/DynamicObj.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetLogFilesEnabled(false);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ScopedManualClock clock(1000);

    TDragDropSettings settings = ParseDragDropSettings(bytes, "FUZZ.TXT");

    // The same bytes as one definition row: its cells become the object's steps and footprint.
    const std::string table =
        "Name,SStep0,EStep0,SStep1,EStep1,SStep2,EStep2,GuardPos,Kind,Life,\r\nFUZZ," + std::string(bytes) + ",\r\n";
    ScopedGlobal<TDynamicObjectClass> kinds(DynamicObjectClass, std::make_unique<TDynamicObjectClass>());
    kinds->LoadFromBytes(table);
    TCreateDynamicObjectData row{};
    kinds->GetDynamicObjectData("FUZZ", row.ObjectData);
    ClearDataFaults();

    TDynamicObject object;
    object.SetDragDrop(std::make_unique<TDragDropEvent>(&object, std::move(settings)));
    object.Initial(row);
    for (const TDynamicStep& step : object.Steps()) (void)step;
    object.TurnOn();
    object.TurnOff();
    for (uint32_t t = 0; t < 2000; t += 100) object.DragDrop()->Update(t);
    TBasicData giver{};
    giver.Race = RACE_USER;
    bool taken = false;
    for (const TDragDropRule& rule : object.DragDrop()->Settings().Rules)
        object.DragDrop()->DropItem(rule.ItemName, giver, taken);
    return 0;
}
