// The reset of the process-wide state, and the frame's and the platform's parts of it (the
// platform sits below the frame and knows nothing of it).
#include "frame/ProcessState.h"

#include "frame/FrameGlobals.h"
#include "frame/SVLog.h"
#include "frame/ServerSettings.h"
#include "frame/uCodec.h"
#include "frame/uGConnect.h"
#include "frame/uKeptFiles.h"
#include "frame/uLinkSocket.h"
#include "frame/uNameCheck.h"
#include "platform/DateTime.h"
#include "platform/EventLoop.h"
#include "platform/Random.h"

void ResetFrameGlobals() {
    ProcessListCount = 40;
    GameDayCount = 0;
    IsMorning = false;
    MaxConnectionCount = 0;
    SaveUserDataChecked = true;
    WeatherChecked = true;
    CheckDataMode = false;
    DiagnosticMaxima = TDiagnosticMaxima{};
}

void ResetProcessState() {
    // The world first: emptying the graveyard may log, and runs the objects' destructors.
    ResetWorldProcessState();
    ResetCreatureProcessState();
    ResetPlayerProcessState();
    ResetCharacterProcessState();
    ResetScriptProcessState();
    ResetGameDataProcessState();

    ResetFrameGlobals();
    ServerSettings = TServerSettings{};
    SetNameCheckMode(0);
    InitLinkCodec(LinkCodecSettings{});
    SetLinkSocketFactory(nullptr);
    SetGateWindowLogSink(nullptr);
    ForgetKeptFiles();
    ClearDataFaults();
    ResetDumpWriter();
    CurrentLogWindows() = LogWindows{};
    SetLogFilesEnabled(true);
    SetWindowOutputEnabled(false);

    EventLoop::SetErrorSink(nullptr);
    SetDateTimeForms(DateTimeForms{});
    SetManualNow(std::nullopt);
    SeedRandom(kStartRandomSeed);
}
