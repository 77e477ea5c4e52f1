// Printing devices on Qt: a printer chosen in the print dialog, and PDF files written through a
// temporary file that only a finished document replaces the target with.
#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <memory>

#include "canvas/print_device.h"

class QPrinter;

namespace kes {

std::unique_ptr<PrintDevice> MakePrinterDevice(std::unique_ptr<QPrinter> printer);

// A PDF of pages of the given size and orientation at dpi, with the whole sheet printable (the
// margin is the drawing's own). The file is made when the document starts; that fails when it
// cannot be written.
std::unique_ptr<PrintDevice> MakePdfDevice(const QString& path, const QPageSize& paper,
                                           QPageLayout::Orientation orientation, int dpi);

}  // namespace kes
