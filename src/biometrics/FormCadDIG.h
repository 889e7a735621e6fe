#pragma once

#include "biometrics/EnrolmentTarget.h"

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QToolBar;

namespace core {
class Screen;
class SharedDatabase;
} // namespace core
namespace widgets {
class ComboFlat14;
}

namespace biometrics {

// FormCadDIG: asks the operator which person a face or fingerprint is enrolled for (or deleted
// from) on a terminal: the kind letter and the code, and, where the gym keeps a second
// database, the database she is registered in. The caller fills ComboBaseDados and, for a
// deletion, the captions, then runs the dialog. The window sees every key before its controls.
class FormCadDIG : public QDialog
{
    Q_OBJECT
public:
    static inline const QString Hint = QStringLiteral("Pressione ENTER para confirmar ou ESC para cancelar.");
    static inline const QString DeletionTitle = QStringLiteral("Excluir face ou digital");

    // With an Intelbras controller configured the whole name is taken.
    FormCadDIG(core::Screen &screen, core::SharedDatabase &database, QWidget *parent = nullptr);

    // The captions of a deletion on the title band.
    void setDeletion();
    // Shown modally; the accepted person, or an empty target when cancelled.
    EnrolmentTarget run();

    // Checks the code and finds the person; true when accepted (target() holds her), false with
    // the error on LblInfo.
    bool ValidaCodigoCadastro();
    EnrolmentTarget target() const { return m_result; }

    // Whether the keys and buttons act: off while a check runs.
    bool Habilitado() const { return m_habilitado; }
    void setHabilitado(bool habilitado) { m_habilitado = habilitado; }
    // Button 1 checks and closes on success, button 2 closes.
    void ToolbarVs1_ButtonClick(int button);

    QLineEdit &TxtValor() const { return *m_txtValor; }
    widgets::ComboFlat14 &ComboBaseDados() const { return *m_comboBaseDados; }
    QLabel &LblInfo() const { return *m_lblInfo; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Esc and Enter while the keys act; true when the key was taken.
    bool Form_KeyPress(int key);
    bool fail(const QString &error);
    void showInfo(const QString &text, const QColor &colour);
    void paintBand(const QColor &colour);
    void buildBand();
    void buildFrame();
    void buildToolbar();

    core::Screen &m_screen;
    core::SharedDatabase &m_database;
    QFrame *m_band = nullptr;
    QLabel *m_lblME = nullptr;
    QLabel *m_lblInfoExtra = nullptr;
    QLabel *m_lblInfo = nullptr;
    QLineEdit *m_txtValor = nullptr;
    widgets::ComboFlat14 *m_comboBaseDados = nullptr;
    QToolBar *m_toolbar = nullptr;
    bool m_habilitado = true;
    EnrolmentTarget m_result;
};

} // namespace biometrics
