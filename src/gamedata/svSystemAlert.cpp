/*
 * Keeps a login notice read from one of two text files and shows it to users in an alert window.
 * Reload chooses the file, which also sets the window's sub-kind, and returns a line telling the
 * outcome. ShowTo builds the window from the stored lines at each call, so a Reload affects the
 * next user shown.
 */
#include "gamedata/svSystemAlert.h"

#include "character/uWindowKinds.h"
#include "frame/FrameGlobals.h"
#include "frame/SVLog.h"
#include "frame/uStartupFiles.h"
#include "gamedata/svLists.h"
#include "platform/Paths.h"
#include "player/uUserServices.h"

#include <fmt/format.h>

namespace {
const char* const kAgreementFile = ".\\GameAgree.TXT";
const char* const kInformationFile = ".\\Information.TXT";
}  // namespace

TSystemAlert::TSystemAlert() { Reload(); }

std::string TSystemAlert::Reload() {
    lines_.clear();
    alertMode_ = 0;
    const char* file = nullptr;
    // The agreement wins when both files exist; the information text is then not read.
    if (FileExists(kAgreementFile)) {
        alertMode_ = 1;
        file = kAgreementFile;
    } else if (FileExists(kInformationFile)) {
        file = kInformationFile;
    }
    if (!file) {
        // The agreement text is the rarer one: the information text is the one to name.
        ReportMissingStartupFile(kInformationFile);
        return "no login notice";
    }
    TStringList list;
    std::string reason;
    // A file can pass the probe and still fail to load; `reason` may then be empty, hence the
    // fallback wording.
    if (ProbeFile(file, &reason) != TFileState::Readable || !list.LoadFromFile(file)) {
        // Nothing is shown rather than half a text.
        const std::string line = fmt::format("{} cannot be read: {}", file, reason.empty() ? "read failed" : reason);
        if (CheckDataMode) ReportDataFault(line);
        else WriteLogInfo(line);
        return fmt::format("{} not read", file);
    }
    lines_ = std::move(list.Strings);
    return fmt::format("{} {} lines", file, lines_.size());
}

uint8_t TSystemAlert::SubKind() const { return alertMode_ == 1 ? WS_ALERTAGREE : WS_ALERTINFO; }

std::string TSystemAlert::Caption() const { return lines_.empty() ? std::string() : lines_.front(); }

std::string TSystemAlert::Text() const {
    std::string text;
    // Starts at 1 because the first line is the caption: lines A, B, C give the caption "A" and
    // the text "B\rC\r".
    for (size_t i = 1; i < lines_.size(); ++i) text += lines_[i] + "\r";
    return text;
}

void TSystemAlert::ShowTo(TUser& user) const {
    if (lines_.empty()) return;
    ShowUserWindowIfNone(user, CK_ALERT, WK_ALERT, SubKind(), Caption(), Text());
}
