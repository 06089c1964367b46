// Views that record what the logic tells them: a channel window's panes, a
// DCC transfer window and a DCC receive prompt. The DCC ones take the
// interface they stand for, so that the windows the DCC service makes
// (which add Open and Show) record the same way as a bare view.
// Header-only: the fakes library does not link the core.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frames/chan_services.h"
#include "frames/dcc_receive_prompt.h"
#include "frames/dcc_transfer.h"
#include "frames/nick_list_model.h"

// The input line has the focus unless the test says otherwise.
class RecordingPanes : public ChanPanes {
  public:
    bool InputHasFocus() const override { return inputFocused; }
    void FocusNickList() override { calls.push_back("FocusNickList"); }
    void NickListReplaced(NickListModel& model) override { shown = &model; }
    bool inputFocused = true;
    NickListModel* shown = nullptr;
    std::vector<std::string> calls;
};

// Every state line, byte count line and progress value in order.
template <typename Base = DccTransferView>
struct RecordingTransferView : Base {
    void SetCaption(std::string_view c) override { caption = c; }
    void SetPath(std::string_view p) override { path = p; }
    void SetStateLine(std::string_view t) override { states.emplace_back(t); }
    void SetByteCountLine(std::string_view t) override { counts.emplace_back(t); }
    void SetProgress(int p) override { progress.push_back(p); }
    void SetCancelLabel(std::string_view l) override { cancelLabel = l; }
    void RequestDestroy() override { ++destroyRequests; }
    // The state line shown now; empty before the first.
    std::string state() const { return states.empty() ? std::string() : states.back(); }
    // The progress shown now; -1 before the first.
    int lastProgress() const { return progress.empty() ? -1 : progress.back(); }

    std::string caption, path, cancelLabel = "Cancel";
    std::vector<std::string> states, counts;
    std::vector<int> progress;
    int destroyRequests = 0;
};

// The Browse dialog answers chosen, the replace question replaceAnswer.
template <typename Base = DccReceivePromptView>
struct RecordingReceivePromptView : Base {
    void SetFrom(std::string_view t) override { from = t; }
    void SetAddress(std::string_view t) override { address = t; }
    void SetFileName(std::string_view t) override { fileName = t; }
    void SetFileSize(std::string_view t) override { fileSize = t; }
    void SetSaveAs(std::string_view t) override { saveAs = t; }
    std::string SaveAs() override { return saveAs; }
    void SetAutoReceive(bool on) override { autoReceive = on; }
    void SetCountdown(int s) override { countdown.push_back(s); }
    void ShowCountdown(bool v) override { countdownVisible = v; }
    std::optional<std::string> ChooseSaveAs(const std::string& start) override {
        chooserStarts.push_back(start);
        return chosen;
    }
    bool AskReplace(const std::string& path) override {
        questions.push_back(path);
        return replaceAnswer;
    }
    void RequestDestroy() override { ++destroyRequests; }

    std::string from, address, fileName, fileSize, saveAs;
    bool autoReceive = false, countdownVisible = false;
    std::vector<int> countdown;
    std::optional<std::string> chosen;
    std::vector<std::string> chooserStarts;
    bool replaceAnswer = false;
    std::vector<std::string> questions;
    int destroyRequests = 0;
};
