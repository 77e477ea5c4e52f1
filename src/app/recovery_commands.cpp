// Recovery copies of unsaved work: written now and then while the project is changed, offered
// at the next start when an editor ended abnormally, and removed once the work is saved or
// closed.
#include "app/frame.h"

#include <cstring>
#include <ctime>

#include "app/frame_text.h"
#include "document/project_file.h"
#include "platform/platform.h"

namespace kes {

void Frame::UseRecovery(recovery::Store* store, int intervalSeconds) {
    recoveryStore_ = store;
    recoveryInterval_ = intervalSeconds;
}

bool Frame::RecoveryTick(double now) {
    const FrameState& s = *state_;
    if (recoveryStore_ == nullptr ||
        !recovery::Due(recoverySchedule_, now, recoveryInterval_, s.projectOpen, s.modified)) {
        return false;
    }
    if (!recoveryStore_->Write(s.project, PathOf(s), int64_t(std::time(nullptr)), recoveryError_)) {
        // Tried again an interval later; the user's work is untouched either way, but a crash
        // now would lose it: the user is told once, and the status line keeps it in view.
        recovery::CopyFailed(recoverySchedule_, now, recoveryInterval_);
        RefreshFrameUi();
        if (!recoveryFailureTold_) {
            recoveryFailureTold_ = true;  // first, as the message may run the event loop
            ShowError(
                u"Unsaved work is not being protected: a recovery copy could not be "
                u"written, so a crash would lose the changes made since the last save. "
                u"Save the project to keep them.\n\n" +
                    Bounded(recoveryError_, kMessageUnits),
                u"Kestrine");
        }
        return false;
    }
    const bool hadFailed = !recoveryError_.empty();
    recoveryError_.clear();
    recovery::CopyWritten(recoverySchedule_);
    if (hadFailed) {
        RefreshFrameUi();
    }
    return true;
}

void Frame::CleanRecovery() {
    recovery::Clean(recoverySchedule_);
    recovered_ = false;
    recoveryError_.clear();  // nothing unsaved is left to protect
    if (recoveryStore_ != nullptr) {
        recoveryStore_->DeleteOwn();
    }
}

bool Frame::OfferRecovery(std::u16string& path) {
    if (recoveryStore_ == nullptr) {
        return false;
    }
    std::vector<recovery::RefusedCopy> refused;
    const std::vector<recovery::LeftCopy> left = recoveryStore_->FindLeft(refused);
    for (const recovery::RefusedCopy& copy : refused) {
        ShowError(recovery::RefusedText(copy), u"Kestrine");
    }
    if (left.empty()) {
        return false;
    }
    const std::u16string text = recovery::QuestionText(left);
    switch (dialogs_.ShowMessage({text, u"Kestrine", MessageIcon::Question,
                                  MessageButtons::RestoreDiscardNotNow, MessageAnswer::Restore})) {
        case MessageAnswer::Restore:
            if (!RestoreCopy(left.front())) {
                return false;
            }
            path = left.front().record.file;
            return true;
        case MessageAnswer::Discard:
            // Only the work the question names: the others are offered again at the next start,
            // as it says.
            recoveryStore_->Discard(left.front());
            return false;
        default:  // Not Now: kept for the next start
            return false;
    }
}

bool Frame::RestoreCopy(const recovery::LeftCopy& copy) {
    std::u16string wide;
    char16_t message[kMessageUnits];
    if (!platform::Utf8ToUtf16(copy.copyPath, wide) ||
        !ReadProjectFile(wide.c_str(), *work_, message, kMessageUnits)) {
        ShowError(NamedFileMessage(wide, message), u"Open Project");
        return false;  // the copy stays where it is, for the next start
    }
    CloseProject();
    std::memcpy(&state_->project, work_, sizeof *work_);
    state_->projectOpen = true;
    state_->modified = true;
    SetPath(*state_, Bounded(copy.record.file, kPathUnits));
    recovered_ = true;
    for (uint32_t i = 0; i < state_->project.pageCount; ++i) {
        OpenPageWindow(i);
    }
    // The old copy goes once this editor holds the work in a copy of its own (or keeps none).
    recovery::NoteChange(recoverySchedule_);
    std::u16string error;
    if (recoveryInterval_ <= 0 || recoveryStore_->Write(state_->project, PathOf(*state_),
                                                        int64_t(std::time(nullptr)), error)) {
        recovery::CopyWritten(recoverySchedule_);
        recoveryStore_->Discard(copy);
    }
    RefreshFrameUi();
    return true;
}

}  // namespace kes
