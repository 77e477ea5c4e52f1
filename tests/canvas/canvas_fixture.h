// A page window without a screen, carrying one canvas on a project of the test's making.
#pragma once

#include <memory>

#include "canvas/canvas_view.h"
#include "support/fixtures.h"

namespace kes::test {

class FakePageWindow : public PageWindow {
  public:
    void Invalidate() override { ++invalidations; }
    int ClientWidth() const override { return width; }
    int ClientHeight() const override { return height; }

    int invalidations = 0;
    int width = 800, height = 600;
};

struct CanvasFixture {
    std::unique_ptr<Project> project = NewProject(2);
    FakePageWindow window;
    CanvasFixture() {
        if (!CanvasAttach(window, nullptr, project.get(), 1))
            throw std::bad_alloc();
    }
    ~CanvasFixture() { CanvasDetach(window); }
    CanvasView& view() { return *window.canvas; }
};

}  // namespace kes::test
