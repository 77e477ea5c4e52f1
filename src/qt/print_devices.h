// Printing devices on Qt: a printer chosen in the print dialog, and PDF documents written to a
// descriptor that the caller opened (and keeps): a temporary file, a device or a FIFO.
#pragma once

#include <QPageLayout>
#include <QPageSize>

#include <memory>
#include <string>

#include "canvas/print_device.h"

class QPrinter;

namespace kes {

std::unique_ptr<PrintDevice> MakePrinterDevice(std::unique_ptr<QPrinter> printer);

// A PDF of pages of the given size and orientation at dpi, with the whole sheet printable (the
// margin is the drawing's own), written to fd. Ending the document fails when any of it could
// not be written; writeError, when given, then receives the system's cause.
std::unique_ptr<PrintDevice> MakePdfDevice(int fd, const QPageSize& paper,
                                           QPageLayout::Orientation orientation, int dpi,
                                           std::string* writeError = nullptr);

}  // namespace kes
