// A surface seen through a shifted origin: everything drawn lands dx, dy pixels further on.
#pragma once

#include <vector>

#include "surface/surface.h"

namespace kes {

// Forwards every call to target_ with dx_ and dy_ added to each coordinate, so a routine that
// draws at (0, 0) lands at (dx, dy) on the target. Pen and brush are the target's own, so a pen
// selected through this surface stays selected on the target.
class OffsetSurface : public Surface {
  public:
    OffsetSurface(Surface& target, int dx, int dy) : target_(target), dx_(dx), dy_(dy) {}

    // The room left between the shifted origin and the target's right edge: a 200-pixel-wide
    // target with dx 30 gives 170.
    int Width() const override { return target_.Width() - dx_; }
    int Height() const override { return target_.Height() - dy_; }
    void SelectPen(const Pen& pen) override { target_.SelectPen(pen); }
    Pen CurrentPen() const override { return target_.CurrentPen(); }
    void SelectBrush(const Brush& brush) override { target_.SelectBrush(brush); }
    Brush CurrentBrush() const override { return target_.CurrentBrush(); }
    void FillRect(int l, int t, int r, int b, Color color) override {
        target_.FillRect(l + dx_, t + dy_, r + dx_, b + dy_, color);
    }
    void Line(int x1, int y1, int x2, int y2) override {
        target_.Line(x1 + dx_, y1 + dy_, x2 + dx_, y2 + dy_);
    }
    void Ellipse(int l, int t, int r, int b) override {
        target_.Ellipse(l + dx_, t + dy_, r + dx_, b + dy_);
    }
    void Rectangle(int l, int t, int r, int b) override {
        target_.Rectangle(l + dx_, t + dy_, r + dx_, b + dy_);
    }
    void SetPixel(int x, int y, Color color) override { target_.SetPixel(x + dx_, y + dy_, color); }
    void SetPixels(const PixelPoint* points, size_t count, Color color) override {
        // The caller's points are const, so they are copied and shifted, then passed on in a
        // single call.
        std::vector<PixelPoint> moved(points, points + count);
        for (PixelPoint& p : moved) {
            p.x += dx_;
            p.y += dy_;
        }
        target_.SetPixels(moved.data(), moved.size(), color);
    }
    void Text(int x, int y, std::u16string_view text, const TextFont& font, Color color) override {
        target_.Text(x + dx_, y + dy_, text, font, color);
    }

  private:
    Surface& target_;
    int dx_, dy_;
};

}  // namespace kes
