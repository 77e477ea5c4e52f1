/*
 * Holds the editor's whole menu bar and its Ctrl-key accelerators as constant tables and hands
 * them out as spans. Each popup array is named in kMenuBar in display order. An item's fields
 * follow MenuItem's order: id, label with its '&' mnemonic, the shortcut shown, then greyed,
 * checkable, checked and separatorAfter, and last a submenu span that is empty for a plain
 * command. The arrays are static, so the spans returned stay valid for the whole run.
 */
#include "app/commands.h"

namespace kes {
namespace {

using namespace cmd;

// Separators follow New Project, Close Project and Print Page to PDF, splitting the popup into
// three groups.
constexpr MenuItem kFile[] = {
    {kNewProject, u"New &Project", u"Ctrl+N", false, false, false, true, {}},
    {kOpenProject, u"&Open Project...", u"Ctrl+O", false, false, false, false, {}},
    {kSave, u"&Save", u"Ctrl+S", false, false, false, false, {}},
    {kSaveAs, u"Save Project &As...", nullptr, false, false, false, false, {}},
    {kCloseProject, u"&Close Project", nullptr, false, false, false, true, {}},
    {kPrintPage, u"&Print Page...", u"Ctrl+P", false, false, false, false, {}},
    {kPrintPdf, u"Print Page to P&DF...", nullptr, false, false, false, true, {}},
    {kExit, u"E&xit", nullptr, false, false, false, false, {}},
};

// Every Edit item starts greyed (fourth field true), the only popup where any does, so the frame
// must enable these when they apply.
constexpr MenuItem kEdit[] = {
    {kUndo, u"&Undo", u"Ctrl+Z", true, false, false, false, {}},
    {kRedo, u"&Redo", u"Ctrl+Y", true, false, false, true, {}},
    {kCut, u"Cu&t", u"Ctrl+X", true, false, false, false, {}},
    {kCopy, u"&Copy", u"Ctrl+C", true, false, false, false, {}},
    {kPaste, u"&Paste", u"Ctrl+V", true, false, false, false, {}},
    {kDelete, u"&Delete", u"Del", true, false, false, true, {}},
    {kSelectAll, u"Select &All", u"Ctrl+A", true, false, false, false, {}},
};

// Show Grid and Show Status Bar are checkable and start checked; Parts Palette is checkable but
// starts clear. The zoom items show no shortcut.
constexpr MenuItem kView[] = {
    {kZoomIn, u"Zoom &In", nullptr, false, false, false, false, {}},
    {kZoomOut, u"Zoom &Out", nullptr, false, false, false, false, {}},
    {kZoomToFit, u"Zoom to &Fit", nullptr, false, false, false, true, {}},
    {kShowGrid, u"Show &Grid", nullptr, false, true, true, false, {}},
    {kShowStatusBar, u"Show &Status Bar", nullptr, false, true, true, false, {}},
    {kPartsPalette, u"&Parts Palette", nullptr, false, true, false, false, {}},
};

// These items use bare numbers, 1700 to 1703, as ids rather than named cmd constants.
constexpr MenuItem kBlocks[] = {
    {1700, u"&New Block...", nullptr, false, false, false, false, {}},
    {1701, u"&Edit Block...", nullptr, false, false, false, false, {}},
    {1702, u"&Connect Blocks", nullptr, false, false, false, false, {}},
    {1703, u"&Navigate to Block...", nullptr, false, false, false, false, {}},
};

// Of these shortcuts only Ctrl+Shift+N is in kAccelerators, and there under kNewPageKey, not
// kNewPage; the single letters and F2 are only shown here. The six tool items are checkable and
// start clear.
constexpr MenuItem kSchematic[] = {
    {kNewPage, u"New &Page", u"Ctrl+Shift+N", false, false, false, false, {}},
    {kOpenPage, u"&Open Page...", nullptr, false, false, false, true, {}},
    {kSelectTool, u"&Select Tool", u"S", false, true, false, false, {}},
    {kWireTool, u"&Wire Tool", u"W", false, true, false, false, {}},
    {kBusTool, u"&Bus Tool", u"B", false, true, false, false, {}},
    {kJunctionTool, u"&Junction Tool", u"J", false, true, false, false, {}},
    {kPlaceComponent, u"Place &Component...", u"C", false, true, false, false, {}},
    {kPlaceLabel, u"Place &Label...", u"L", false, true, false, false, {}},
    {kEditSelected, u"&Edit Selected Component/Label...", u"F2", false, false, false, false, {}},
    {kRotate, u"&Rotate Component", u"R", false, false, false, false, {}},
    {kPageConnector, u"Page &Connector...", nullptr, false, false, false, false, {}},
    {kPanTool, u"&Pan Tool", u"P", false, true, false, true, {}},
    {kPageProperties, u"Page &Properties...", nullptr, false, false, false, false, {}},
};

// Separators follow Symbol Palette and Edit Part; the part items between use bare numeric ids 1200
// to 1203.
constexpr MenuItem kParts[] = {
    {kSymbolPalette, u"&Symbol Palette", nullptr, false, false, false, true, {}},
    {1200, u"&Create Part...", nullptr, false, false, false, false, {}},
    {1201, u"&Import Part...", nullptr, false, false, false, false, {}},
    {1202, u"&Export Part...", nullptr, false, false, false, false, {}},
    {1203, u"&Edit Part...", nullptr, false, false, false, true, {}},
    {kFindPart, u"&Find Part...", nullptr, false, false, false, false, {}},
    {kListParts, u"&List Parts...", nullptr, false, false, false, false, {}},
};

constexpr MenuItem kDatabase[] = {
    {kSelectPartLibrary, u"&Select Part Library...", nullptr, false, false, false, true, {}},
    {1901, u"&Initialize Database...", nullptr, false, false, false, false, {}},
    {1902, u"Run Schema &Migrations...", nullptr, false, false, false, false, {}},
    {1903, u"&Backup Database...", nullptr, false, false, false, false, {}},
};

// Reached only as the submenu of Design's Create Netlist item.
constexpr MenuItem kNetlist[] = {
    {1301, u"Text Format...", nullptr, false, false, false, false, {}},
    {1302, u"Database Format...", nullptr, false, false, false, false, {}},
};

// Create Netlist has id 0 and kNetlist as its submenu, which makes it a nested popup, not a
// command. 1300 is the value of cmd::kRunDesignCheck, written here as a bare number.
constexpr MenuItem kDesign[] = {
    {1300, u"Run Design &Check", nullptr, false, false, false, false, {}},
    {0, u"Create &Netlist", nullptr, false, false, false, false, kNetlist},
    {kBillOfMaterials, u"Bill of &Materials...", nullptr, false, false, false, true, {}},
    {1303, u"Trace &Impedance Analysis...", nullptr, false, false, false, false, {}},
    {1304, u"Magnetic &Emission Analysis...", nullptr, false, false, false, false, {}},
    {1305, u"&Signal Integrity Analysis...", nullptr, false, false, false, false, {}},
};

// Separators follow Manage Component Models and 3D EM Analysis, splitting setup, analyses and
// running.
constexpr MenuItem kSimulation[] = {
    {kSimulationSetup, u"Simulation &Setup...", nullptr, false, false, false, false, {}},
    {kComponentModels, u"Manage Component &Models...", nullptr, false, false, false, true, {}},
    {kOperatingPoint, u"&DC Operating Point", nullptr, false, false, false, false, {}},
    {kAcSweep, u"&AC Sweep...", nullptr, false, false, false, false, {}},
    {kTransient, u"&Transient Analysis...", nullptr, false, false, false, false, {}},
    {1805, u"&Noise Analysis...", nullptr, false, false, false, false, {}},
    {1806, u"S-&Parameter Analysis...", nullptr, false, false, false, false, {}},
    {1807, u"3D E&M Analysis...", nullptr, false, false, false, true, {}},
    {kRunSimulation, u"&Run Simulation", nullptr, false, false, false, false, {}},
    {kViewWaveforms, u"View &Waveforms and Results...", nullptr, false, false, false, false, {}},
};

// The ids do not follow menu order: 1401 and 1402 sit after 1408 and 1409 respectively. Separators
// follow Board and Layer Setup and AI-Assisted Layout.
constexpr MenuItem kLayout[] = {
    {1400, u"Start Layout from &Netlist...", nullptr, false, false, false, false, {}},
    {1403, u"&Board and Layer Setup...", nullptr, false, false, false, true, {}},
    {1404, u"&Place Parts", nullptr, false, false, false, false, {}},
    {1405, u"Route &Traces", nullptr, false, false, false, false, {}},
    {1406, u"Place &Via", nullptr, false, false, false, false, {}},
    {1407, u"Add &Copper Pour", nullptr, false, false, false, false, {}},
    {1408, u"Add &Ground Region", nullptr, false, false, false, false, {}},
    {1401, u"&AI-Assisted Layout...", nullptr, false, false, false, true, {}},
    {1409, u"Run Layout Design &Check", nullptr, false, false, false, false, {}},
    {1402, u"Create &Fabrication Files...", nullptr, false, false, false, false, {}},
};

// The list of open page windows is appended below Close All, the last of these items.
constexpr MenuItem kWindow[] = {
    {kCascade, u"&Cascade", nullptr, false, false, false, false, {}},
    {kTileHorizontally, u"Tile &Horizontally", nullptr, false, false, false, false, {}},
    {kTileVertically, u"Tile &Vertically", nullptr, false, false, false, false, {}},
    {kCloseAll, u"Close &All", nullptr, false, false, false, false, {}},
};

// The only Help item; it has no shortcut and no separator.
constexpr MenuItem kHelp[] = {
    {kAbout, u"&About Kestrine", nullptr, false, false, false, false, {}},
};

// kWindowMenuIndex is 10, the Window entry's position here, so adding or removing a popup before
// it must move that constant too.
constexpr MenuPopup kMenuBar[] = {
    {u"&File", kFile},         {u"&Edit", kEdit},           {u"&View", kView},
    {u"&Blocks", kBlocks},     {u"&Schematic", kSchematic}, {u"&Parts", kParts},
    {u"Data&base", kDatabase}, {u"&Design", kDesign},       {u"Si&mulation", kSimulation},
    {u"&Layout", kLayout},     {u"&Window", kWindow},       {u"&Help", kHelp},
};

// Ten keys, each with Ctrl; only kNewPageKey also needs Shift, and each letter is uppercase.
// Delete and Ctrl+A are shown in the Edit menu but are not listed here.
constexpr Accelerator kAccelerators[] = {
    {kNewProject, false, 'N'}, {kNewPageKey, true, 'N'}, {kOpenProject, false, 'O'},
    {kSave, false, 'S'},       {kPrintPage, false, 'P'}, {kUndo, false, 'Z'},
    {kRedo, false, 'Y'},       {kCut, false, 'X'},       {kCopy, false, 'C'},
    {kPaste, false, 'V'},
};

}  // namespace

// Both spans cover whole static arrays, so their sizes come from the tables themselves.
std::span<const MenuPopup> MenuBar() {
    return kMenuBar;
}
std::span<const Accelerator> Accelerators() {
    return kAccelerators;
}

}  // namespace kes
