// The editor's command ids: the menu ids, the key-only New Page command and the first id of the
// Window menu's list. One table for the command table, the canvas, the frame and the tests.
#pragma once

#include <cstdint>

namespace kes::cmd {

inline constexpr uint32_t kNewProject = 1000;
inline constexpr uint32_t kNewPageKey = 1001;  // Ctrl+Shift+N; no menu item
inline constexpr uint32_t kOpenProject = 1002;
inline constexpr uint32_t kSave = 1003;
inline constexpr uint32_t kSaveAs = 1004;
inline constexpr uint32_t kExit = 1005;
inline constexpr uint32_t kCloseProject = 1006;
inline constexpr uint32_t kPrintPage = 1007;
inline constexpr uint32_t kPrintPdf = 1008;
inline constexpr uint32_t kUndo = 1100;
inline constexpr uint32_t kRedo = 1101;
inline constexpr uint32_t kCut = 1102;
inline constexpr uint32_t kCopy = 1103;
inline constexpr uint32_t kPaste = 1104;
inline constexpr uint32_t kDelete = 1105;
inline constexpr uint32_t kSelectAll = 1106;
inline constexpr uint32_t kFindPart = 1204;
inline constexpr uint32_t kListParts = 1205;
inline constexpr uint32_t kSymbolPalette = 1206;
inline constexpr uint32_t kCreateNetlistText = 1301;
inline constexpr uint32_t kCreateNetlistDatabase = 1302;
inline constexpr uint32_t kBillOfMaterials = 1306;
inline constexpr uint32_t kCascade = 1500;
inline constexpr uint32_t kTileHorizontally = 1501;
inline constexpr uint32_t kTileVertically = 1502;
inline constexpr uint32_t kCloseAll = 1503;
inline constexpr uint32_t kAbout = 1600;
inline constexpr uint32_t kNewPage = 1750;
inline constexpr uint32_t kWireTool = 1751;
inline constexpr uint32_t kJunctionTool = 1752;
inline constexpr uint32_t kPlaceLabel = 1753;
inline constexpr uint32_t kPageConnector = 1754;
inline constexpr uint32_t kSelectTool = 1755;
inline constexpr uint32_t kPanTool = 1756;
inline constexpr uint32_t kPageProperties = 1757;
inline constexpr uint32_t kOpenPage = 1758;
inline constexpr uint32_t kPlaceComponent = 1759;
inline constexpr uint32_t kEditSelected = 1760;
inline constexpr uint32_t kRotate = 1761;
inline constexpr uint32_t kBusTool = 1762;
inline constexpr uint32_t kZoomIn = 1850;
inline constexpr uint32_t kZoomOut = 1851;
inline constexpr uint32_t kZoomToFit = 1852;
inline constexpr uint32_t kShowGrid = 1853;
inline constexpr uint32_t kShowStatusBar = 1854;
inline constexpr uint32_t kPartsPalette = 1855;
inline constexpr uint32_t kSimulationSetup = 1800;
inline constexpr uint32_t kComponentModels = 1801;
inline constexpr uint32_t kOperatingPoint = 1802;
inline constexpr uint32_t kAcSweep = 1803;
inline constexpr uint32_t kTransient = 1804;
inline constexpr uint32_t kRunSimulation = 1808;
inline constexpr uint32_t kViewWaveforms = 1809;
inline constexpr uint32_t kSelectPartLibrary = 1900;
inline constexpr uint32_t kFirstPlaceholder = 1002;
inline constexpr uint32_t kLastPlaceholder = 1903;
// The Window menu's list of page windows: ids from here on, one per entry shown, and the entry
// that opens the list of all page windows.
inline constexpr uint32_t kFirstWindowListId = 50000;
inline constexpr uint32_t kMoreWindows = 50009;

}  // namespace kes::cmd
