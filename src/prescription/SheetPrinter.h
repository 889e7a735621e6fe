#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <QPrinter>

namespace prescription {

class SheetFiles;

// The font a sheet prints in.
struct SheetFont
{
    QString family = QStringLiteral("courier new");
    int pointSize = 8;
    bool bold = false;
};

// Prints a sheet's lines top to bottom on the workout printer, one page after another.
class SheetPrinter
{
public:
    static inline const QString NoPrinterText = QStringLiteral("Impressora não definida!");
    static constexpr int NoPrinterNumber = -1;
    static constexpr int PrinterFaultNumber = 482;

    struct Failure
    {
        int number = 0;
        QString text;
    };

    // Where a sheet goes; null when there is no printer.
    using TargetFactory = std::function<std::unique_ptr<QPrinter>()>;
    // Told on the caller's thread once a sheet reached its target: no failure, or why it did not.
    using Landed = std::function<void(const std::optional<Failure> &failure)>;

    explicit SheetPrinter(TargetFactory target = configuredPrinter);

    // Writes the lines at the font's line spacing and ends the document. A failure part way
    // through discards the job. A failure met at once is answered and landed is not told;
    // otherwise landed is: before the answer for a printer, which took the job; for a PDF file
    // once the file, replaced off the caller's thread, is whole or kept what it held (the caller's
    // event loop tells it). A file that refused a sheet is shown until one takes a sheet again.
    std::optional<Failure> print(const QStringList &lines, const SheetFont &font, Landed landed = {}) const;

    // "Linhas extras ao final" of "Geral": the lines a sheet ends with; 0 when the value is not a
    // number or below 1. Throws std::overflow_error past 32767.
    static int LinhasExtras();

    // The printer named by "Nome da impressora"; a name ending in ".pdf" is a PDF file, each
    // sheet replacing the last. Null when it names no printer or when there is none.
    static std::unique_ptr<QPrinter> configuredPrinter();

private:
    TargetFactory m_target;
    std::shared_ptr<SheetFiles> m_files; // shared by the copies
};

} // namespace prescription
