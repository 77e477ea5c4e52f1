// The window system as a script: message boxes and dialogs answer from queues the test fills,
// and everything the frame shows is recorded.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/frame.h"
#include "canvas/canvas_fixture.h"

namespace kes::test {

struct ShownMessage {
    std::u16string text, caption;
    MessageIcon icon;
    MessageButtons buttons;
};

class FakeFrameWindow : public FrameWindow {
  public:
    MessageAnswer ShowMessage(std::u16string_view text, std::u16string_view caption,
                              MessageIcon icon, MessageButtons buttons) override {
        messages.push_back({std::u16string(text), std::u16string(caption), icon, buttons});
        if (answers.empty())
            return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
        MessageAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    FileChoice ChooseFileToOpen() override { return Next(openChoices, "open"); }
    FileChoice ChooseFileToSave(std::u16string_view initial) override {
        saveDialogInitial.push_back(std::u16string(initial));
        return Next(saveChoices, "save");
    }
    PageWindow* CreatePageWindow(uint32_t pageId, std::u16string_view title) override {
        if (failPageWindows)
            return nullptr;
        auto w = std::make_unique<FakePageWindow>();
        w->pageId = pageId;
        titles[w.get()] = std::u16string(title);
        active = w.get();
        windows.push_back(std::move(w));
        return active;
    }
    void DestroyPageWindow(PageWindow* window) override {
        for (auto it = windows.begin(); it != windows.end(); ++it) {
            if (it->get() == window) {
                CanvasDetach(**it);
                titles.erase(window);
                windows.erase(it);
                break;
            }
        }
        if (active == window)
            active = windows.empty() ? nullptr : windows.back().get();
    }
    void ActivatePageWindow(PageWindow* window) override { active = window; }
    PageWindow* ActivePageWindow() override { return active; }
    std::vector<PageWindow*> PageWindows() override {
        std::vector<PageWindow*> out;
        for (auto& w : windows)
            out.push_back(w.get());
        return out;
    }
    void SetPageWindowTitle(PageWindow* window, std::u16string_view title) override {
        titles[window] = std::u16string(title);
    }
    void ArrangePageWindows(Arrangement a) override { arrangements.push_back(a); }
    void SetTitle(std::u16string_view t) override { title = t; }
    void SetStatusText(std::u16string_view t) override { status = t; }
    void SetMenuEnabled(uint32_t id, bool e) override { enabled[id] = e; }
    void SetMenuChecked(uint32_t id, bool c) override { checked[id] = c; }
    int RunOpenPageDialog(const std::vector<std::u16string>& lines) override {
        openPageLines = lines;
        return openPageAnswer;
    }
    bool RunPagePropertiesDialog(std::u16string& name) override {
        // Like the dialog: a typed name is checked on OK and refused names keep it open; the
        // script gives up (Cancel) once its names run out.
        while (!typedNames.empty()) {
            std::u16string candidate = typedNames.front();
            typedNames.pop_front();
            if (const char16_t* problem = CheckPageName(candidate)) {
                pageNameProblems.push_back(problem);
                continue;
            }
            name = candidate;
            return true;
        }
        return false;
    }
    void DestroyMainWindow() override { mainWindowDestroyed = true; }

    // script
    std::deque<MessageAnswer> answers;
    std::deque<FileChoice> openChoices, saveChoices;
    std::deque<std::u16string> typedNames;
    int openPageAnswer = -1;
    bool failPageWindows = false;
    // record
    std::vector<ShownMessage> messages;
    std::vector<std::u16string> saveDialogInitial, openPageLines, pageNameProblems;
    std::vector<Arrangement> arrangements;
    std::u16string title, status;
    std::map<uint32_t, bool> enabled, checked;
    std::vector<std::unique_ptr<FakePageWindow>> windows;
    std::map<PageWindow*, std::u16string> titles;
    PageWindow* active = nullptr;
    bool mainWindowDestroyed = false;

  private:
    static FileChoice Next(std::deque<FileChoice>& q, const char*) {
        if (q.empty())
            return {FileChoice::Cancelled, {}};
        FileChoice c = q.front();
        q.pop_front();
        return c;
    }
};

}  // namespace kes::test
