// A page window without a screen, carrying one canvas on a project of the test's making.
#pragma once

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/canvas_input.h"
#include "canvas/canvas_view.h"
#include "support/fixtures.h"
#include "symbols/symbol_catalog.h"

namespace kes::test {

class FakePageWindow : public PageWindow {
  public:
    void Invalidate() override { ++invalidations; }
    int ClientWidth() const override { return width; }
    int ClientHeight() const override { return height; }
    void SetFocus() override { ++focusRequests; }
    void SetCapture() override { captured = true; }
    void ReleaseCapture() override { captured = false; }
    bool HasCapture() const override { return captured; }
    void ShowError(std::u16string_view text, std::u16string_view caption) override {
        errors.push_back(std::u16string(text));
        errorCaptions.push_back(std::u16string(caption));
    }
    void ShowNotice(std::u16string_view text, std::u16string_view caption) override {
        notices.push_back(std::u16string(text));
        errorCaptions.push_back(std::u16string(caption));
    }
    PrinterChoice ChoosePrinter() override {
        printerRequests.push_back(false);
        if (printers.empty())
            return {PrinterChoice::Cancelled, nullptr};
        PrinterChoice c = std::move(printers.front());
        printers.pop_front();
        return c;
    }
    PdfFileChoice ChoosePdfFile() override {
        printerRequests.push_back(true);
        if (pdfFiles.empty())
            return {PdfFileChoice::Cancelled, {}};
        PdfFileChoice c = std::move(pdfFiles.front());
        pdfFiles.pop_front();
        return c;
    }
    // The next scripted device, given the descriptor; none left: no PDF can be made.
    std::unique_ptr<PrintDevice> MakePdfDevice(int fd) override {
        if (pdfDevices.empty())
            return nullptr;
        auto d = pdfDevices.front()(fd);
        pdfDevices.pop_front();
        return d;
    }
    // The object dialog: each run takes the next scripted answer (an edit of the record and
    // OK, or nullptr for Cancel).
    // With a link, the next scripted link edit (if any) works on the dialog's copy of it, which
    // goes back to the caller only with OK.
    bool RunObjectDialog(SchematicObject& record, bool placing, ObjectDialogLink* link) override {
        dialogRuns.push_back(placing);
        dialogHadLink.push_back(link != nullptr);
        if (dialog.empty())
            return false;
        auto answer = dialog.front();
        dialog.pop_front();
        ObjectDialogLink shown = link != nullptr ? *link : ObjectDialogLink{};
        if (link != nullptr && !linkEdits.empty()) {
            linkEdits.front()(shown);
            linkEdits.pop_front();
        }
        if (!answer || !answer(record))
            return false;
        if (link != nullptr)
            *link = shown;
        return true;
    }

    int invalidations = 0, focusRequests = 0;
    int width = 800, height = 600;
    bool captured = false;
    std::vector<std::u16string> errors, errorCaptions, notices;
    std::deque<PrinterChoice> printers;
    std::deque<PdfFileChoice> pdfFiles;
    std::deque<std::function<std::unique_ptr<PrintDevice>(int)>> pdfDevices;
    std::vector<bool> printerRequests;
    std::vector<bool> dialogRuns, dialogHadLink;
    std::deque<std::function<bool(SchematicObject&)>> dialog;
    std::deque<std::function<void(ObjectDialogLink&)>> linkEdits;
};

class CountingFrame : public FrameNotifications {
  public:
    void ProjectChanged() override { ++projectChanges; }
    void ViewChanged() override { ++viewChanges; }
    int projectChanges = 0, viewChanges = 0;
};

struct CanvasFixture {
    std::unique_ptr<Project> project = NewProject(2);
    FakePageWindow window;
    CountingFrame frame;
    CanvasFixture() {
        if (!CanvasAttach(window, &frame, project.get(), 1))
            throw std::bad_alloc();
        window.pageId = 1;
    }
    ~CanvasFixture() { CanvasDetach(window); }
    CanvasView& view() { return *window.canvas; }

    // Events at grid points of the initial view (16 pixels a unit, origin -1).
    static int Px(int32_t g) { return (g + 1) * 16; }
    void Send(CanvasEventKind kind, int x, int y, bool shift = false, bool ctrl = false) {
        CanvasEvent e{kind, x, y, shift, ctrl};
        CanvasHandleMessage(window, e);
    }
    void Click(int32_t gx, int32_t gy, bool shift = false, bool ctrl = false) {
        Send(CanvasEventKind::LeftDown, Px(gx), Px(gy), shift, ctrl);
        Send(CanvasEventKind::LeftUp, Px(gx), Px(gy), shift, ctrl);
    }
    void Drag(int x1, int y1, int x2, int y2, bool ctrl = false) {
        Send(CanvasEventKind::LeftDown, x1, y1, false, ctrl);
        Send(CanvasEventKind::MouseMove, x2, y2, false, ctrl);
        Send(CanvasEventKind::LeftUp, x2, y2, false, ctrl);
    }
    bool Key(int key, bool ctrl = false) {
        CanvasEvent e{CanvasEventKind::KeyDown};
        e.key = key;
        e.ctrl = ctrl;
        return CanvasHandleMessage(window, e);
    }
};

// The end points of every object, in table order.
inline std::vector<std::array<int32_t, 4>> Segments(const Project& p) {
    std::vector<std::array<int32_t, 4>> out;
    for (uint32_t i = 0; i < p.objectCount; ++i) {
        const auto& o = p.objects[i];
        out.push_back({o.x1, o.y1, o.x2, o.y2});
    }
    return out;
}

// A page with a wire, a resistor and a junction, and a wire on another page.
struct Page : CanvasFixture {
    Page() {
        Append(*project, Wire(1, 1, 0, 0, 10, 0));
        Append(*project, Component(2, 1, 20, 10, kResistor, u"R1"));
        Append(*project, Junction(3, 1, 30, 20));
        Append(*project, Wire(4, 2, 0, 0, 10, 0));  // another page
    }
    std::vector<uint32_t> Selected() {
        std::vector<uint32_t> ids(view().selection, view().selection + view().selectionCount);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

}  // namespace kes::test
