#pragma once

#include <QDialog>
#include <array>

namespace widgets {
class ComboFlat;
class eCheckFX;
} // namespace widgets

namespace checkin {

// The check-in and scheduling settings: the minutes before and after a booked time, the
// only-scheduled mode and the free passage after a check-in. Every change is written to
// "acesso.ini" when it is made; nothing is saved on closing. Esc and the Fecha button close.
class FormCfgAG : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MaxTolerance = 90;

    // Loads the settings at once, centred on mainWindow.
    explicit FormCfgAG(QWidget *mainWindow);

    widgets::ComboFlat &comboT(int index) const { return *m_comboT.at(index); }
    widgets::eCheckFX &chkSoAg() const { return *m_chkSoAg; }
    widgets::eCheckFX &chkLivre() const { return *m_chkLivre; }

private:
    void buildTitle();
    void buildBody();
    // The form centred on the main window, its controls set from the settings.
    void Form_Load(QWidget *mainWindow);
    // Each control's change, written back to its setting.
    void ChkSoAg_CheckClick();
    void ChkLivre_CheckClick();
    void ComboT_Click(int index);
    // The list index a tolerance key opens on: its minutes rounded; 15 when it is not a
    // number, 0 when it is negative.
    static int toleranceIndex(int index);

    std::array<widgets::ComboFlat *, 2> m_comboT{};
    widgets::eCheckFX *m_chkSoAg = nullptr;
    widgets::eCheckFX *m_chkLivre = nullptr;
};

} // namespace checkin
