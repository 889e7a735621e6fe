#pragma once

#include "core/window/DeviceTick.h"
#include "core/window/LayoutScale.h"
#include "core/window/LogBox.h"
#include "core/Screen.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QTimer>
#include <QWidget>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;

namespace core {

class ConnectionPanel;
class LedBanner;
class MessageForwarder;
class ScreenMessage;
class StatusLine;

// The window that faces the people passing the turnstile (formPrincipal): the title strip
// with its status labels and toolbar, the LED banner, the clock, the big screen message,
// the photo, the PIN asterisks, the device labels and the hidden PIN box that keeps the
// focus. Every control carries its name as objectName; the rest of the station reaches the
// controls it drives through the accessors below.
// The window is designed for a 1440 by 900 screen and laid out at the scale that fits the
// available area of its screen, centred in it.
class MainWindow : public QWidget, public Screen
{
    Q_OBJECT
public:
    static constexpr int DesignWidth = 1440;
    static constexpr int DesignHeight = 900;
    static constexpr int SensorLabelCount = 4; // LblSensor(0) to LblSensor(3)

    // The buttons of the title-bar toolbar Fecha, numbered from 1.
    enum FechaButton : int {
        LiberarAcessoButton = 1, // manual release
        SalvaPosButton,          // save the window's position
        AttDigitaisButton,       // reload the fingerprint templates
        DispositivosButton,      // the serial ports of this PC
        MinimizarButton,
        FecharButton,
    };
    // The buttons of the face toolbar ToolbarVs1, numbered from 1.
    enum FaceButton : int {
        CadastrarFaceButton = 1,
        ExcluirFaceButton,
    };

    explicit MainWindow(QWidget *parent = nullptr);
    // Laid out for the given available area of a screen.
    explicit MainWindow(const QRect &available, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Screen
    void MostraMensagem(const QString &text, const QString &style = {}, bool noDevice = false,
                        bool keepPin = false) override;
    QString mensagem() const override;
    void hideMensagem() override;
    void setHoraMensagem(int secondsOfDay) override;
    void setLabel(Label which, const QString &text) override;
    QString label(Label which) const override;
    QString pin() const override;
    void setPin(const QString &text) override;
    void holdPin(bool held) override;
    // Empties the PIN box and hides its asterisks, unless it is held.
    void clearPin();
    bool logBoxesVisible() const override;
    void addLogLine(int box, const QString &line) override;

    void setLogBoxesVisible(bool visible);
    // The turnstile display that repeats every screen message; nullptr when none. Not owned.
    void setMessageForwarder(MessageForwarder *forwarder);
    // Shows LblNegada ("COLISÃO BLOQUEADA") until the next tick of TimerNegado.
    void showLblNegada();

    ScreenMessage &screenMessage() { return *m_message; }
    LedBanner *banner() const { return m_banner; }
    QLineEdit *txtSenha() const { return m_pinBox; }
    QLabel *lblMensagem() const { return m_messageLabel; }
    QLabel *picAsterisco(int index) const { return m_asterisks.at(index); }
    const QList<QLabel *> &picAsteriscos() const { return m_asterisks; }
    QLabel *lblNegada() const { return m_negada; }
    QLabel *statusLabel(Label which) const;
    LogBox *rich(int box) const { return box == 1 ? m_rich1 : m_rich2; }             // Rich1, Rich2
    QAction *fechaButton(int button) const { return m_fechaButtons.at(button - 1); } // a FechaButton
    QAction *faceButton(int button) const { return m_faceButtons.at(button - 1); }   // a FaceButton
    QTimer *deviceTickTimer() { return &m_deviceTickTimer; }                         // Timer3
    // What Timer3 runs; the station hands it its devices.
    DeviceTick &deviceTick() { return m_deviceTick; }
    QTimer *clockTimer() { return &m_clockTimer; }                     // TimerHora
    QTimer *collisionNoticeTimer() { return &m_collisionNoticeTimer; } // TimerNegado, hides LblNegada
    QLabel *lblHora() const { return m_clock; }
    QLabel *lblData() const { return m_date; }
    ConnectionPanel &toletusPanel() const { return *m_toletusPanel; } // PicToletus
    QFrame *picFundo() const { return m_picFundo; }                   // the background under the clock
    QFrame *picEmCad() const { return m_enrolmentCover; }             // the cover shown while enrolling
    QLabel *lblBorda() const { return m_border; }                     // the frame the member window covers
    QLabel *picAniversario() const { return m_birthday; }             // the birthday greeting
    QLabel *lblApenasUsuarios() const { return m_staffOnly; }         // the staff-only notice
    QLabel *lblAvisoL() const { return m_readerWarning; }             // the enrolment-reader warning
    QFrame *imgFundo() const { return m_photoFrame; }                 // the frame around the photo
    QLabel *img() const { return m_photo; }                           // the person's photo
    QLabel *imgMini() const { return m_miniPhoto; }
    QLabel *lblAguarde() const { return m_waiting; }
    QLabel *pictureBioControlID() const { return m_terminalFinger; } // a terminal's fingerprint
    QLabel *lblScore() const { return m_score; }
    QLabel *lblRig() const { return m_rig; }
    QFrame *picture3() const { return m_facePanel; }       // the face toolbar's panel
    QToolBar *toolbarVs1() const { return m_faceToolbar; } // the face toolbar
    QFrame *picGymPass() const { return m_gympassPanel; }
    QLabel *lblPassNumber() const { return m_gympassNumber; }
    QFrame *picTotalPass() const { return m_totalpassPanel; }
    QLabel *lblTotalNumber() const { return m_totalpassNumber; }
    QFrame *picIntelbras() const { return m_intelbrasPanel; }
    QLabel *lblStatusIntelbras() const { return m_intelbrasStatus; }
    QLabel *lblGymPass() const { return m_gympassStatus; }             // the Gympass status line
    QLabel *lblTotalPass() const { return m_totalpassStatus; }         // the TotalPass status line
    QLabel *lblCheckin() const { return m_checkin; }                   // the check-in tolerances
    QLabel *lblLogica() const { return m_lineLogic; }                  // the serial line's logic
    QLabel *lblSensor(int index) const { return m_sensors.at(index); } // 0 to SensorLabelCount - 1
    QLabel *pulsoON() const { return m_pulse; }                        // the serial pulse mark
    QLabel *tpoApaga() const { return m_tpoApaga; }                    // the PIN clearing period
    QPushButton *command1() const { return m_command1; }

    // The date as lblData shows it: "QUINTA-FEIRA, 10 DE DEZEMBRO DE 2026".
    static QString dataPorExtenso(const QDate &date);

    // Turns the design's pixel positions and font sizes into this window's.
    const LayoutScale &layoutScale() const { return m_scale; }

signals:
    void fechaButtonClicked(int button); // a FechaButton of the title-bar toolbar Fecha
    void faceButtonClicked(int button);  // a FaceButton of the face toolbar ToolbarVs1 of Picture3

public slots:
    void TimerHora_Timer();   // the clock and the date
    void TimerNegado_Timer(); // hides the blocked-collision notice
    void Timer3_Timer();      // the periodic device tick

private:
    void buildTitleStrip();
    void buildBanner();
    void buildBackground();
    void buildPhotoArea(QWidget *background);
    void buildStatusBar();
    void buildHiddenControls();
    void buildTimers();

    LayoutScale m_scale;
    ScreenMessage *m_message = nullptr;
    LedBanner *m_banner = nullptr;
    QLineEdit *m_pinBox = nullptr;
    QLabel *m_messageLabel = nullptr;
    QList<QLabel *> m_asterisks;
    QMap<Label, QLabel *> m_statusLabels;
    QMap<Label, StatusLine *> m_statusLines; // LblInfoExtra and LblTempo, also in m_statusLabels
    QLabel *m_negada = nullptr;
    QLabel *m_clock = nullptr;
    QLabel *m_date = nullptr;
    ConnectionPanel *m_toletusPanel = nullptr;
    QFrame *m_picFundo = nullptr;
    QFrame *m_enrolmentCover = nullptr;
    QLabel *m_border = nullptr;
    QLabel *m_birthday = nullptr;
    QLabel *m_staffOnly = nullptr;
    QLabel *m_readerWarning = nullptr;
    QFrame *m_photoFrame = nullptr;
    QLabel *m_photo = nullptr;
    QLabel *m_miniPhoto = nullptr;
    QLabel *m_waiting = nullptr;
    QLabel *m_terminalFinger = nullptr;
    QLabel *m_score = nullptr;
    QLabel *m_rig = nullptr;
    QFrame *m_facePanel = nullptr;
    QToolBar *m_faceToolbar = nullptr;
    QFrame *m_gympassPanel = nullptr;
    QLabel *m_gympassNumber = nullptr;
    QFrame *m_totalpassPanel = nullptr;
    QLabel *m_totalpassNumber = nullptr;
    QFrame *m_intelbrasPanel = nullptr;
    QLabel *m_intelbrasStatus = nullptr;
    QLabel *m_gympassStatus = nullptr;
    QLabel *m_totalpassStatus = nullptr;
    QLabel *m_checkin = nullptr;
    QLabel *m_lineLogic = nullptr;
    QList<QLabel *> m_sensors;
    QLabel *m_pulse = nullptr;
    QLabel *m_tpoApaga = nullptr;
    QPushButton *m_command1 = nullptr;
    LogBox *m_rich1 = nullptr;
    LogBox *m_rich2 = nullptr;
    QList<QAction *> m_fechaButtons;
    QList<QAction *> m_faceButtons;
    DeviceTick m_deviceTick;
    QTimer m_deviceTickTimer;
    QTimer m_clockTimer;
    QTimer m_collisionNoticeTimer;
};

} // namespace core
