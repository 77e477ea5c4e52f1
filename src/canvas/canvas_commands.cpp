/*
 * Carries out the canvas's menu commands on the page shown in a PageWindow's CanvasView.
 * CanvasOnCommand hands each id to a helper that cancels any gesture in progress, then changes the
 * view or commits an edit through the project's history, and most paths end in Tail. Edits report
 * through Applied. The key handlers of canvas_input call CanvasOnCommand too, so a key and its
 * menu item take the same path.
 */
#include "canvas/canvas_commands.h"

#include <cstring>
#include <vector>

#include "canvas/canvas_input.h"
#include "canvas/canvas_print.h"
#include "canvas/page_tool.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

using namespace cmd;

// Every handled command ends here: the cursor follows a changed view, the page is redrawn and
// the frame learns of it.
bool Tail(CanvasView& v) {
    // The grid position is worked out again from the last pixel position, so after a zoom or fit
    // the cursor names the grid point now under the pointer.
    UpdateCursor(v, v.cursorPixelX, v.cursorPixelY);
    v.window->Invalidate();
    NotifyViewChanged(v);
    return true;
}

// A failed commit is neither redrawn nor announced to the frame; the user gets an error box
// instead.
void Applied(CanvasView& v, bool ok) {
    if (ok) {
        v.window->Invalidate();
        NotifyProjectChanged(v);
    } else {
        ShowEditFailure(v);
    }
}

bool UndoRedo(CanvasView& v, bool undo) {
    CancelGesture(v);
    // Taken before the call, since undo and redo move the position: with nothing to undo (position
    // 0) or to redo (position at count), a false result is expected and no error is shown.
    const bool nothing = undo ? v.history.position == 0 : v.history.position >= v.history.count;
    const bool ok = undo ? HistoryUndo(*v.project, v.history) : HistoryRedo(*v.project, v.history);
    if (ok) {
        ClearSelection(v);
        v.window->Invalidate();
        NotifyProjectChanged(v);
        return true;
    }
    if (!nothing) {
        ShowEditFailure(v);
    }
    return Tail(v);
}

bool Delete(CanvasView& v) {
    CancelGesture(v);
    std::vector<SchematicObject> gone;
    const Project& p = *v.project;
    // Copies of every selected object on any page, since the selection holds ids and is not
    // filtered by page here; they go to the history as removals with nothing added.
    for (uint32_t i = 0; i < p.objectCount; ++i) {
        if (IsSelected(v, p.objects[i].id)) {
            gone.push_back(p.objects[i]);
        }
    }
    if (!gone.empty()) {
        const bool ok =
            CommitAddRemove(*v.project, v.history, 0, gone.data(), uint32_t(gone.size()));
        if (ok) {
            // Cleared only when the removal is committed, so a failed delete keeps the selection.
            ClearSelection(v);
        }
        Applied(v, ok);
    }
    return Tail(v);
}

bool EditSelected(CanvasView& v) {
    CancelGesture(v);
    if (v.selectionCount != 1) {
        return Tail(v);
    }
    const Project& p = *v.project;
    const SchematicObject* found = nullptr;
    for (uint32_t i = 0; i < p.objectCount && found == nullptr; ++i) {
        if (p.objects[i].id == v.selection[0]) {
            found = &p.objects[i];
        }
    }
    if (found == nullptr ||
        (!IsKind(*found, ObjectKind::Component) && !IsKind(*found, ObjectKind::Label))) {
        return Tail(v);
    }
    // The dialog works on a copy; the project changes only through CommitObjectEdit, which records
    // the step in the history.
    SchematicObject copy = *found;
    const bool component = IsKind(*found, ObjectKind::Component);
    ObjectDialogLink link;
    if (component) {
        link.link = GetPartLink(p, found->id);
        link.db = v.frame != nullptr ? v.frame->PartsDatabase() : nullptr;
    }
    if (!v.window->RunObjectDialog(copy, false, component ? &link : nullptr)) {
        return Tail(v);
    }
    const ObjectEditResult result =
        CommitObjectEdit(*v.project, v.history, copy, component ? &link.link : nullptr);
    // Unchanged is a confirmed dialog with no difference: no redraw, notice or error. Any other
    // result but Applied shows the error.
    if (result != ObjectEditResult::Unchanged) {
        Applied(v, result == ObjectEditResult::Applied);
    }
    return Tail(v);
}

bool Rotate(CanvasView& v) {
    // A paste or a placement turns what follows the pointer; otherwise the selection turns.
    if (ActiveTool(v).Rotate(v)) {
        return Tail(v);
    }
    CancelGesture(v);
    const Project& p = *v.project;
    uint32_t n = 0;
    // Only selected components turn, a quarter turn per command, so rotation 3 wraps to 0;
    // dragMoved holds the turned records for CommitReplace.
    for (uint32_t i = 0; i < p.objectCount; ++i) {
        const SchematicObject& o = p.objects[i];
        if (IsSelected(v, o.id) && IsKind(o, ObjectKind::Component)) {
            v.dragMoved[n] = o;
            v.dragMoved[n].rotation = (o.rotation + 1) % 4;
            ++n;
        }
    }
    if (n > 0) {
        Applied(v, CommitReplace(*v.project, v.history, v.dragMoved, n));
    }
    return Tail(v);
}

bool PlaceCommand(CanvasView& v, bool label) {
    // record{} zeroes every field, so the three characters copied into a label's value are
    // followed by zeros. The id is the project's next one, but nextObjectId is not advanced here.
    SchematicObject record{};
    record.id = v.project->nextObjectId;
    record.pageId = v.pageId;
    record.kind = static_cast<uint32_t>(label ? ObjectKind::Label : ObjectKind::Component);
    if (label) {
        std::memcpy(record.value, u"NET", 3 * sizeof(char16_t));
    }
    // A cancelled dialog is silent; only a confirmed record whose placement cannot begin reports
    // an error.
    if (EditObjectDialog(*v.window, record, true) && !CanvasBeginPlacement(*v.window, record)) {
        ShowEditFailure(v);
    }
    return Tail(v);
}

// Every object of the page, with the Select Tool, so that the page can be copied whole.
bool SelectAll(CanvasView& v) {
    CancelGesture(v);
    v.tool = kSelectTool;
    ClearSelection(v);
    const Project& p = *v.project;
    // Selection stops at kMaxObjects, so on a larger page only the first objects in project order
    // are selected.
    for (uint32_t i = 0; i < p.objectCount && v.selectionCount < kMaxObjects; ++i) {
        if (p.objects[i].pageId == v.pageId) {
            v.selection[v.selectionCount++] = p.objects[i].id;
        }
    }
    MarkChanged(v);
    return Tail(v);
}

}  // namespace

bool EditObjectDialog(PageWindow& window, SchematicObject& record, bool placing) {
    return window.RunObjectDialog(record, placing, nullptr);
}

bool CanvasOnCommand(PageWindow* window, uint32_t id) {
    // A null window or one without a canvas is not handled, so the command can go elsewhere.
    CanvasView* view = window ? window->canvas : nullptr;
    if (view == nullptr) {
        return false;
    }
    CanvasView& v = *view;
    switch (id) {
        case kPrintPage:
        case kPrintPdf:
            PrintPageCommand(v, id == kPrintPdf);
            return Tail(v);
        case kUndo:
            return UndoRedo(v, true);
        case kRedo:
            return UndoRedo(v, false);
        case kDelete:
            return Delete(v);
        case kSelectAll:
            return SelectAll(v);
        case cmd::kWireTool:
        case cmd::kJunctionTool:
        case cmd::kSelectTool:
        case cmd::kPanTool:
        case cmd::kBusTool:
            SelectTool(v, id);
            return Tail(v);
        case cmd::kPlaceLabel:
            return PlaceCommand(v, true);
        case cmd::kPlaceComponent:
            return PlaceCommand(v, false);
        case kEditSelected:
            return EditSelected(v);
        case kRotate:
            return Rotate(v);
        case kZoomIn:
        case kZoomOut:
            CancelGesture(v);
            // 1.25 and 0.8 are reciprocals: zooming in and then out returns to the same scale,
            // about the window's centre.
            ZoomAboutPoint(v, id == kZoomIn ? 1.25 : 0.8, window->ClientWidth() * 0.5,
                           window->ClientHeight() * 0.5);
            return Tail(v);
        case kZoomToFit:
            CancelGesture(v);
            FitView(v, window->ClientWidth(), window->ClientHeight(), true);
            return Tail(v);
        case kShowGrid:
            v.gridVisible = !v.gridVisible;
            MarkChanged(v);
            return Tail(v);
        default:
            return false;
    }
}

}  // namespace kes
