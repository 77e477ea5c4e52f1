// The Pan Tool: a left click begins the view's pan, as the middle button does under every tool.
#include "canvas/page_tool.h"

namespace kes {
namespace {

class Panning final : public PageTool {
  public:
    bool Press(CanvasView& v, const CanvasEvent& e) override {
        BeginPan(v, e.x, e.y);
        return false;
    }

    CursorShape Cursor() const override { return CursorShape::Hand; }

    const char16_t* StatusName(const CanvasView& /*view*/) const override { return u"Pan"; }
};

}  // namespace

PageTool& PanTool() {
    static Panning tool;
    return tool;
}

}  // namespace kes
