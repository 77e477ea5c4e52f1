// Project life: New, Open, Save and Close Project, the save question, the start-up's first
// project and the close path of the main window and the session.
#include "app/frame.h"

#include <cstring>

#include "app/frame_text.h"
#include "app/message_text.h"
#include "document/atomic_save.h"
#include "document/project_file.h"
#include "platform/platform.h"

namespace kes {

void Frame::OnDestroy() {
    simulation_->ProjectClosing();
    CleanRecovery();  // a normal exit, whatever the save question's answer was
    if (state_->partsDbConnected) {
        PartsDb_Close(&state_->partsDb);
        state_->partsDbConnected = false;
    }
}

bool Frame::OnCloseRequest() {
    sessionAnswered_ = false;  // an answer for a session end that did not come counts no more
    if (!QuerySaveChanges()) {
        return false;
    }
    window_.DestroyMainWindow();
    return true;
}

bool Frame::OnQueryEndSession(bool mayAsk) {
    const bool ok = !mayAsk || QuerySaveChanges();
    sessionAnswered_ = ok;
    return ok;
}

void Frame::OnEndSession() {
    if (sessionAnswered_) {
        window_.DestroyMainWindow();
        return;
    }
    OnCloseRequest();
}

bool Frame::QuerySaveChanges() {
    if (!state_->projectOpen || !state_->modified) {
        return true;
    }
    switch (dialogs_.ShowMessage({u"Save changes to the current project?", u"Kestrine",
                                  MessageIcon::Question, MessageButtons::YesNoCancel,
                                  MessageAnswer::Yes})) {
        case MessageAnswer::Cancel:
            return false;
        case MessageAnswer::No:
            return true;
        default:
            return SaveProjectCommand(false);
    }
}

void Frame::CloseProject() {
    // The findings belong to the project that goes: the list forgets them and says so.
    if (designCheck_.HasRun()) {
        designCheck_.Clear();
        if (DesignCheckWindow* list = window_.DesignCheckList()) {
            list->ShowListing(
                {u"The project was closed. Run the check again on the next one.", {}});
        }
    }
    simulation_->ProjectClosing();
    CleanRecovery();
    CloseAllPageWindows();
    std::memset(&state_->project, 0, sizeof state_->project);
    state_->modified = false;
    state_->projectOpen = false;
    SetPath(*state_, u"");
    RefreshFrameUi();
}

void Frame::NewProjectCommand() {
    if (!QuerySaveChanges()) {
        return;
    }
    if (!ProjectCreateNew(*work_)) {
        ShowError(u"Cannot create a new project identifier.", u"Kestrine");
        return;
    }
    CloseProject();
    std::memcpy(&state_->project, work_, sizeof *work_);
    state_->modified = true;
    state_->projectOpen = true;
    OpenPageWindow(0);
    RefreshFrameUi();
}

void Frame::OpenProjectCommand() {
    FileChoice choice = dialogs_.ChooseFileToOpen();
    if (choice.status != FileChoice::Chosen) {
        if (choice.status == FileChoice::Failed) {
            ShowError(u"The Open dialog could not be opened.", u"Kestrine");
        }
        return;
    }
    OpenProjectFile(choice.path, true);
}

void Frame::Start(std::u16string_view file) {
    NewProjectCommand();
    // Work left by an editor that ended abnormally is offered before a file given to the
    // program is opened, since the copy may be that very file's unsaved state.
    std::u16string restored;
    const bool recovered = OfferRecovery(restored);
    if (!file.empty()) {
        std::u16string full;
        size_t nameStart = 0;
        const std::u16string_view path =
            platform::FullPath(file, full, nameStart) ? std::u16string_view(full) : file;
        std::u16string restoredFull;
        const bool same = recovered && !restored.empty() &&
                          platform::FullPath(restored, restoredFull, nameStart) &&
                          restoredFull == path;
        // The untitled project of the start holds nothing of the user's yet: no question. The
        // restored work is unsaved, so another file is not opened over it (a save question at
        // once, whose No would throw it away); the status line says so.
        if (!recovered) {
            OpenProjectFile(path, false, path);
        } else if (!same) {
            SetStatusNote(Bounded(ShownName(std::u16string(path)) +
                                      u" was not opened: the restored work is open in its place",
                                  kMessageUnits));
            RefreshFrameUi();
        }
    }
    ShowPaletteWindow(true);
}

void Frame::OpenProjectFile(std::u16string_view file, bool ask, std::u16string_view shownName) {
    const std::u16string path(file);
    char16_t message[kMessageUnits];
    // Read once to refuse a bad file before asking anything, and again after the question: the
    // answer Yes may just have rewritten that very file.
    for (int pass = 0; pass < (ask ? 2 : 1); ++pass) {
        if (!ReadProjectFile(path.c_str(), *work_, message, kMessageUnits)) {
            if (shownName.empty()) {
                ShowError(message, u"Open Project");
            } else {
                ShowError(NamedFileMessage(shownName, message), u"Open Project");
            }
            return;
        }
        if (pass == 0 && ask && !QuerySaveChanges()) {
            return;
        }
    }
    CloseProject();
    std::memcpy(&state_->project, work_, sizeof *work_);
    state_->projectOpen = true;
    SetPath(*state_, Bounded(path, kPathUnits));
    for (uint32_t i = 0; i < state_->project.pageCount; ++i) {
        OpenPageWindow(i);
    }
    RefreshFrameUi();
}

bool Frame::SaveProjectCommand(bool saveAs) {
    if (!state_->projectOpen) {
        return false;
    }
    std::u16string path(PathOf(*state_));
    if (saveAs || path.empty()) {
        FileChoice choice = dialogs_.ChooseFileToSave(path);
        if (choice.status != FileChoice::Chosen) {
            if (choice.status == FileChoice::Failed) {
                ShowError(u"The Save dialog could not be opened.", u"Kestrine");
            }
            return false;
        }
        path = Bounded(choice.path, kPathUnits);
    }
    char16_t message[kMessageUnits];
    if (!SaveProjectAtomically(path.c_str(), state_->project, message, kMessageUnits)) {
        ShowError(message, u"Save Project");
        return false;
    }
    SetPath(*state_, path);
    state_->modified = false;
    CleanRecovery();
    RefreshFrameUi();
    return true;
}

}  // namespace kes
