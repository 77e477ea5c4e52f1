// Cut, Copy and Paste between the active page and the system clipboard.
#include "app/frame.h"

#include "app/commands.h"
#include "canvas/canvas_commands.h"
#include "canvas/canvas_input.h"
#include "canvas/paste_gesture.h"
#include "document/clipboard.h"

namespace kes {

bool Frame::CopyCommand() {
    const std::vector<SchematicObject> objects = CanvasSelectedObjects(window_.ActivePageWindow());
    if (clipboard_ == nullptr || objects.empty()) {
        return false;
    }
    // The components' part links and models go with them.
    const uint32_t count = uint32_t(objects.size());
    clipboard_->Put(EncodeClipboard(objects.data(), count,
                                    ClipboardFieldsOf(state_->project, objects.data(), count)),
                    ClipboardTextList(objects));
    return true;
}

void Frame::CutCommand() {
    // The selection goes only once the clipboard holds it: a cut never loses objects.
    if (CopyCommand()) {
        CanvasOnCommand(window_.ActivePageWindow(), cmd::kDelete);
    }
}

void Frame::PasteCommand() {
    PageWindow* active = window_.ActivePageWindow();
    std::vector<uint8_t> data;
    if (clipboard_ == nullptr || active == nullptr || active->canvas == nullptr ||
        !clipboard_->Objects(data)) {
        return;
    }
    std::vector<SchematicObject> objects;
    std::vector<ClipboardField> fields;
    std::u16string reason;
    if (!DecodeClipboard(data.data(), data.size(), objects, fields, reason)) {
        ShowError(u"The clipboard's contents cannot be pasted: " + reason + u".", u"Paste");
        return;
    }
    std::u16string message;
    if (!CanvasBeginPaste(*active, objects, fields, message) && !message.empty()) {
        ShowNotice(message, u"Paste", MessageIcon::Information);
    }
}

}  // namespace kes
