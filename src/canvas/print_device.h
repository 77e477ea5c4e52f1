// A printing device as the canvas sees it: one document of sheets, each drawn through a surface.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "surface/surface.h"

namespace kes {

class PrintDevice {
  public:
    virtual ~PrintDevice() = default;
    // The printable area in dots, and the resolution in dots per inch.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual int Dpi() const = 0;
    // Each true on success. The surface stands for the sheet between StartPage and EndPage.
    virtual bool StartDocument(std::u16string_view name) = 0;
    virtual bool StartPage() = 0;
    virtual Surface* PageSurface() = 0;
    virtual bool EndPage() = 0;
    virtual bool EndDocument() = 0;
    // Drops a started document: nothing of it is printed or kept.
    virtual void Abort() = 0;
};

// What choosing a printer gave.
struct PrinterChoice {
    enum Status { Chosen, Cancelled, Failed, Unavailable } status;
    std::unique_ptr<PrintDevice> device;  // when Chosen
};

// The file that Print Page to PDF writes, as the user named it.
struct PdfFileChoice {
    enum Status { Chosen, Cancelled, Failed } status;
    std::u16string path;  // when Chosen
};

}  // namespace kes
