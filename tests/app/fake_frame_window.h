// The frame's window without a screen: page windows are plain objects, and everything the frame
// shows is recorded. Questions go to the scripted dialogs.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/frame.h"
#include "canvas/canvas_fixture.h"

namespace kes::test {

// Stands in for the frame's window without a screen. Each page window is a FakePageWindow owned
// through a unique_ptr in `windows`, with its title kept in `titles` under the same pointer.
// `active` holds the window most recently created or activated. Every other call from the frame
// only stores its argument (title, status text, menu states, arrangements, palette state) so that
// tests can read it back. The fixtures destroy each page window, newest first, before the frame
// goes.
class FakeFrameWindow : public FrameWindow {
  public:
    PageWindow* CreatePageWindow(uint32_t pageId, std::u16string_view title) override {
        // With failPageWindows set, creation fails before anything is stored, so the frame gets a
        // null window and nothing is recorded.
        if (failPageWindows)
            return nullptr;
        auto w = std::make_unique<FakePageWindow>();
        w->pageId = pageId;
        titles[w.get()] = std::u16string(title);
        // A new window becomes active at once, so after several pages are opened in a row the last
        // one created is active.
        active = w.get();
        windows.push_back(std::move(w));
        return active;
    }
    void DestroyPageWindow(PageWindow* window) override {
        for (auto it = windows.begin(); it != windows.end(); ++it) {
            if (it->get() == window) {
                // The canvas is detached while the window is still alive, before erasing the
                // unique_ptr frees it.
                CanvasDetach(**it);
                titles.erase(window);
                windows.erase(it);
                break;
            }
        }
        // `window` is only compared here, never dereferenced, because it may already be freed. If
        // it was active, the newest remaining window takes over, or null when none is left.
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
    bool PaletteVisible() override { return paletteVisible; }
    void ShowPalette(bool show) override { paletteVisible = show; }
    bool PaletteListEnabled() override { return paletteEnabled; }
    void SetPaletteList(bool enabled, std::u16string_view hint) override {
        paletteEnabled = enabled;
        paletteHint = hint;
    }
    int PaletteSelection() override { return paletteSelection; }
    void SetPaletteSelection(int index) override { paletteSelection = index; }
    void DestroyMainWindow() override { mainWindowDestroyed = true; }

    // script
    bool failPageWindows = false;
    // record
    std::vector<Arrangement> arrangements;
    std::u16string title, status;
    // Keyed by command id. A test that reads an id never set through operator[] gets false.
    std::map<uint32_t, bool> enabled, checked;
    std::vector<std::unique_ptr<FakePageWindow>> windows;
    std::map<PageWindow*, std::u16string> titles;
    PageWindow* active = nullptr;
    bool mainWindowDestroyed = false;
    bool paletteVisible = false, paletteEnabled = false;
    // Starts at -1, which no list index takes, until the frame sets a selection.
    int paletteSelection = -1;
    std::u16string paletteHint;
};

}  // namespace kes::test
