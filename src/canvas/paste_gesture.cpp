#include "canvas/paste_gesture.h"

#include <algorithm>
#include <string>

#include "canvas/canvas_input.h"
#include "canvas/canvas_paint.h"
#include "canvas/page_tool.h"
#include "platform/csv_text.h"
#include "platform/platform.h"
#include "symbols/symbol_catalog.h"

namespace kes {
namespace {

std::u16string Number(uint64_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

std::u16string Text(const char16_t* field, size_t capacity) {
    size_t n = 0;
    while (n < capacity && field[n] != 0) {
        ++n;
    }
    return std::u16string(field, n);
}

// A cell a spreadsheet would run as a formula gets the apostrophe the CSV files give it.
std::u16string Cell(std::u16string text) {
    if (platform::CsvCellRunsAsFormula(text)) {
        text.insert(text.begin(), u'\'');
    }
    return text;
}

bool Taken(const std::vector<SchematicObject>& group, size_t self, const char16_t* reference,
           const std::vector<bool>& settled) {
    for (size_t j = 0; j < group.size(); ++j) {
        if (j != self && settled[j] && ReferencesEqual(group[j].reference, reference)) {
            return true;
        }
    }
    return false;
}

class PasteTool final : public PageTool {
  public:
    PasteTool(std::vector<SchematicObject> objects, std::vector<ClipboardField> fields)
        : relative_(std::move(objects)), fields_(std::move(fields)) {}

    // The preview shows the references the group would receive now, from the clipboard's own
    // references: the project may change while the group follows the pointer (another page
    // window edited, a reference freed or taken), so they are given again whenever the
    // project's references differ from those they were given for. The drop gives them once more
    // against the project as it is then.
    void Name(const Project& project) {
        std::u16string key;
        for (uint32_t i = 0; i < project.objectCount; ++i) {
            const SchematicObject& o = project.objects[i];
            if (IsKind(o, ObjectKind::Component)) {
                key.append(o.reference, platform::TextLength(o.reference, kReferenceUnits));
                key.push_back(u'\0');
            }
        }
        if (named_.size() == relative_.size() && key == namedFor_) {
            return;
        }
        named_ = relative_;
        for (SchematicObject& o : named_) {
            o.id = 0;  // no object of a project has id 0, so every component counts
        }
        if (!AssignPastedReferences(project, named_)) {
            named_ = relative_;  // no free reference: the drop will say so
        }
        namedFor_ = std::move(key);
    }

    void Move(CanvasView& v) override { Place(v); }

    // A click drops the group as one edit; a refused drop leaves the paste running.
    bool Press(CanvasView& v, const CanvasEvent& /*event*/) override {
        Project& p = *v.project;
        const uint32_t n = uint32_t(relative_.size());
        if (n > kMaxObjects - p.objectCount) {
            v.window->ShowNotice(PasteRoomMessage(n, kMaxObjects - p.objectCount), u"Paste");
            return false;
        }
        if (!Place(v)) {
            v.window->ShowNotice(kPasteOutsideText, u"Paste");
            return false;
        }
        if (p.nextObjectId > 0xFFFFFFFFu - n) {
            ShowEditFailure(v);
            return false;
        }
        std::vector<SchematicObject> group = placed_;
        for (uint32_t i = 0; i < n; ++i) {
            group[i].id = p.nextObjectId + i;
            group[i].pageId = v.pageId;
        }
        if (!FieldsFit(p)) {
            v.window->ShowNotice(kPasteFieldRoomText, u"Paste");
            return false;
        }
        if (!AssignPastedReferences(p, group) || !Drop(p, v.history, group)) {
            ShowEditFailure(v);
            return false;
        }
        // The dropped group is what the user works on next: it is selected.
        ClearSelection(v);
        for (const SchematicObject& o : group) {
            v.selection[v.selectionCount++] = o.id;
        }
        MarkChanged(v);
        v.window->Invalidate();
        NotifyProjectChanged(v);
        return true;
    }

    bool Rotate(CanvasView& v) override {
        // A quarter turn clockwise on screen about the anchor, as a symbol turns about its own.
        for (SchematicObject& o : relative_) {
            const int32_t x1 = o.x1, x2 = o.x2;
            o.x1 = -o.y1;
            o.y1 = x1;
            o.x2 = -o.y2;
            o.y2 = x2;
            if (IsKind(o, ObjectKind::Component)) {
                o.rotation = (o.rotation + 1) % 4;
            }
        }
        Place(v);
        return true;
    }

    void Paint(const CanvasView& v, Surface& dc) const override {
        if (!valid_) {
            return;  // like a move, a group that cannot be dropped there is not drawn
        }
        for (const SchematicObject& o : placed_) {
            if (o.pageId == v.pageId) {
                DrawObject(v, dc, o);
            }
        }
    }

    const char16_t* StatusName(const CanvasView& /*view*/) const override {
        return kPasteStatusName;
    }

    // Whether the project's block has room for the fields beside what it holds.
    bool FieldsFit(const Project& p) const {
        size_t needed = 0;
        for (const ClipboardField& f : fields_) {
            needed += kFieldEntryHeader + f.bytes.size();
        }
        return needed <= kExtensionBytes - std::min<size_t>(p.extensionUsed, kExtensionBytes);
    }

    // The objects and their fields on the new ids as one step of the history.
    bool Drop(Project& p, EditHistory& history, const std::vector<SchematicObject>& group) {
        const uint32_t n = uint32_t(group.size());
        if (fields_.empty()) {
            return CommitAddRemove(p, history, 1, group.data(), n);
        }
        std::vector<EditTransaction*> parts;
        parts.push_back(MakeAddRemove(1, group.data(), n));
        for (const ClipboardField& f : fields_) {
            const std::string_view bytes = f.bytes;
            parts.push_back(f.index < n ? MakeFieldEdit(p, group[f.index].id, f.tag, &bytes)
                                        : nullptr);
        }
        return CommitGroup(p, history, parts.data(), uint32_t(parts.size()));
    }

    // The group at the pointer; false when some object would leave the coordinate limits.
    bool Place(const CanvasView& v) {
        Name(*v.project);
        placed_ = relative_;
        valid_ = true;
        for (size_t i = 0; i < placed_.size(); ++i) {
            SchematicObject& o = placed_[i];
            std::copy(std::begin(named_[i].reference), std::end(named_[i].reference), o.reference);
            // Relative positions lie within +-2,000,000 and the cursor within +-1,000,000.
            o.x1 += v.cursorX;
            o.x2 += v.cursorX;
            o.y1 += v.cursorY;
            o.y2 += v.cursorY;
            o.id = 1;  // stand-ins for the check; the drop gives the real ones
            o.pageId = v.pageId;
            if (!ValidateObject(o)) {
                valid_ = false;
            }
        }
        return valid_;
    }

  private:
    std::vector<SchematicObject> relative_;  // as the clipboard gave them, turned by R
    std::vector<SchematicObject> named_;     // with the references the preview shows
    std::u16string namedFor_;  // the project's component references named_ was given for
    std::vector<ClipboardField> fields_;
    std::vector<SchematicObject> placed_;
    bool valid_ = false;
};

}  // namespace

std::vector<SchematicObject> CanvasSelectedObjects(const PageWindow* window) {
    std::vector<SchematicObject> out;
    const CanvasView* v = window ? window->canvas : nullptr;
    if (v == nullptr) {
        return out;
    }
    const Project& p = *v->project;
    for (uint32_t i = 0; i < p.objectCount; ++i) {
        if (p.objects[i].pageId == v->pageId && IsSelected(*v, p.objects[i].id)) {
            out.push_back(p.objects[i]);
        }
    }
    return out;
}

std::u16string ClipboardTextList(const std::vector<SchematicObject>& objects) {
    std::u16string text = u"Reference\tValue\tType\n";
    for (const SchematicObject& o : objects) {
        if (IsKind(o, ObjectKind::Component) && o.symbol < kSymbolCount) {
            text += Cell(Text(o.reference, kReferenceUnits)) + u'\t' +
                    Cell(Text(o.value, kValueUnits)) + u'\t' +
                    std::u16string(SymbolDisplayName(o.symbol)) + u'\n';
        } else if (IsKind(o, ObjectKind::Label)) {
            text += u'\t' + Cell(Text(o.value, kValueUnits)) + u"\tNet label\n";
        }
    }
    return text;
}

bool AssignPastedReferences(const Project& project, std::vector<SchematicObject>& group) {
    std::vector<SchematicObject> out = group;
    // First the references that stay, so that a renumbered one never takes one of them.
    std::vector<bool> settled(out.size(), false);
    for (size_t i = 0; i < out.size(); ++i) {
        settled[i] =
            !IsKind(out[i], ObjectKind::Component) ||
            (IsReferenceUnique(project, out[i]) && !Taken(out, i, out[i].reference, settled));
    }
    for (size_t i = 0; i < out.size(); ++i) {
        if (settled[i]) {
            continue;
        }
        SchematicObject& o = out[i];
        if (o.symbol >= kSymbolCount) {
            return false;
        }
        const std::u16string_view prefix = SymbolReferencePrefix(o.symbol);
        // The project and the group hold at most 2 x 2048 references of one prefix.
        bool found = false;
        for (uint32_t n = 1; n <= 2 * kMaxObjects + 1 && !found; ++n) {
            std::u16string candidate = std::u16string(prefix) + Number(n);
            candidate.resize(std::min<size_t>(candidate.size(), kReferenceUnits - 1));
            std::fill(std::begin(o.reference), std::end(o.reference), u'\0');
            candidate.copy(o.reference, kReferenceUnits - 1);
            found = IsReferenceUnique(project, o) && !Taken(out, i, o.reference, settled);
        }
        if (!found) {
            return false;
        }
        settled[i] = true;
    }
    group = std::move(out);
    return true;
}

std::u16string PasteRoomMessage(uint32_t needed, uint32_t left) {
    return u"The paste needs " + Number(needed) + u" objects, but the project has room for " +
           Number(left) + u" more (a project holds at most 2048 objects).";
}

bool CanvasBeginPaste(PageWindow& window, const std::vector<SchematicObject>& objects,
                      std::u16string& message) {
    return CanvasBeginPaste(window, objects, {}, message);
}

bool CanvasBeginPaste(PageWindow& window, const std::vector<SchematicObject>& objects,
                      const std::vector<ClipboardField>& fields, std::u16string& message) {
    message.clear();
    CanvasView* view = window.canvas;
    if (view == nullptr || objects.empty()) {
        return false;
    }
    CanvasView& v = *view;
    const uint32_t left = kMaxObjects - v.project->objectCount;
    if (objects.size() > left) {
        message = PasteRoomMessage(uint32_t(objects.size()), left);
        return false;
    }
    auto* gesture = new PasteTool(objects, fields);
    if (!gesture->FieldsFit(*v.project)) {
        delete gesture;
        message = kPasteFieldRoomText;
        return false;
    }
    CancelGesture(v);
    ClearSelection(v);
    v.tool = cmd::kSelectTool;
    gesture->Place(v);
    v.gesture = gesture;
    window.SetFocus();
    window.Invalidate();
    NotifyViewChanged(v);
    return true;
}

}  // namespace kes
