#pragma once

#include "prescription/SheetPrinter.h"

#include <QString>
#include <QTemporaryDir>

namespace prescription_tests {

// A PDF file as the sheet printer's target, read back with poppler's tools.
class PdfSheet
{
public:
    prescription::SheetPrinter::TargetFactory target() const;
    // pdftotext -layout of the file: pages end with a form feed.
    QString text() const;
    // pdffonts of the file.
    QString fonts() const;
    QString path() const { return m_dir.filePath(QStringLiteral("sheet.pdf")); }

private:
    QTemporaryDir m_dir;
};

// What printing the lines came to: the failure met at once, or the one told (through the event
// loop, for a PDF file) once the sheet landed.
std::optional<prescription::SheetPrinter::Failure> landedPrint(const prescription::SheetPrinter &printer,
                                                               const QStringList &lines,
                                                               const prescription::SheetFont &font = {});

} // namespace prescription_tests
