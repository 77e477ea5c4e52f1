// The heaviest page the editor must paint: 2048 objects in view at the smallest zoom.
#pragma once

#include "canvas/canvas_view.h"
#include "document/project.h"

namespace kes::bench {

inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;

// 1,400 wires (rails with drops forming T junctions), 500 components of every symbol with
// references and values, 148 labels, all on page 1.
void BuildWorstCasePage(Project& project);

// The view of that page: scale 4 (25 %), grid on, everything inside 1920 x 1080 pixels.
void SetWorstCaseView(CanvasView& view);

}  // namespace kes::bench
