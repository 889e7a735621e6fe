#pragma once

#include <QString>

namespace prescription {

class WorkTable;

// The header values of a text sheet, as the text-sheet run hands them over.
struct TextSheetInput
{
    qint64 CodAluno = 0;
    QString DataPrescricao; // "dd-mm-yyyy" or ""
    QString NomeProfessor;
    QString ObjetivoTreino;
    QString ObsPrescricao; // "@" joins its parts
    QString SessaoTexto;   // "03/12"
    QString NomeTreino;
};

// What sets the two text layouts and their variants apart.
struct TextSheetOptions
{
    bool cfg = false;          // the "CFG" sheet; otherwise "NOVO"
    bool Exemplo = false;      // a sample sheet without member data
    bool SemCabecalho = false; // "NOVO" only: no header, 44 columns
};

// Breaks a text into lines of the width at the last blank that fits (a longer word is cut),
// each padded to the width and ending with CR LF.
QString QuebraLinhas(const QString &text, int width);
// The text trimmed, or "" for "-".
QString LimpaTraco(const QString &text);
// "" for exactly "-", otherwise the text.
QString TracoParaVazio(const QString &text);

// MontaTextoTreino / MontaTextoTreinoCfg: today's workout in ListET as the text sheet, upper
// case without accents, CR LF after every line; "" when the member does not exist. Reads the
// settings and member fresh. Throws DatabaseError, and std::invalid_argument for a width too
// narrow for the header.
QString MontaTextoTreino(const TextSheetInput &input, const WorkTable &ListET, const TextSheetOptions &options);

} // namespace prescription
