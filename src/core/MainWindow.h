#pragma once

#include "core/DeviceTick.h"
#include "core/LayoutScale.h"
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
class QTextEdit;
class QToolBar;

namespace core {

class ConnectionPanel;
class LedBanner;
class MessageForwarder;
class ScreenMessage;

// The window that faces the people passing the turnstile (formPrincipal): the title strip
// with its status labels and toolbar, the LED banner, the clock, the big screen message,
// the photo, the PIN asterisks, the device labels and the hidden PIN box that keeps the
// focus. Every control carries its name as objectName; a control without an accessor is
// found with findChild<>() by that name.
// The window is designed for a 1440 by 900 screen and laid out at the scale that fits the
// available area of its screen, centred in it.
class MainWindow : public QWidget, public Screen
{
    Q_OBJECT
public:
    static constexpr int DesignWidth = 1440;
    static constexpr int DesignHeight = 900;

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
    QTextEdit *rich(int box) const { return box == 1 ? m_rich1 : m_rich2; }  // Rich1, Rich2
    QAction *fechaButton(int button) const { return m_fechaButtons.at(button - 1); }  // 1 to 6
    QAction *faceButton(int button) const { return m_faceButtons.at(button - 1); }    // 1 to 2
    QTimer *timer3() { return &m_timer3; }
    // What Timer3 runs; the device families register their steps here.
    DeviceTick &deviceTick() { return m_deviceTick; }
    QTimer *timerHora() { return &m_timerHora; }
    QTimer *timerNegado() { return &m_timerNegado; }
    QLabel *lblHora() const { return m_clock; }
    QLabel *lblData() const { return m_date; }
    ConnectionPanel &toletusPanel() const { return *m_toletusPanel; }  // PicToletus

    // The date as lblData shows it: "QUINTA-FEIRA, 10 DE DEZEMBRO DE 2026".
    static QString dataPorExtenso(const QDate &date);

    // Turns the design's pixel positions and font sizes into this window's.
    const LayoutScale &layoutScale() const { return m_scale; }

signals:
    void fechaButtonClicked(int button);  // the title-bar toolbar Fecha
    void faceButtonClicked(int button);   // the face toolbar ToolbarVs1 of Picture3

public slots:
    void TimerHora_Timer();
    void TimerNegado_Timer();
    void Timer3_Timer();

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
    QLabel *m_negada = nullptr;
    QLabel *m_clock = nullptr;
    QLabel *m_date = nullptr;
    ConnectionPanel *m_toletusPanel = nullptr;
    QTextEdit *m_rich1 = nullptr;
    QTextEdit *m_rich2 = nullptr;
    QList<QAction *> m_fechaButtons;
    QList<QAction *> m_faceButtons;
    DeviceTick m_deviceTick{*this};
    QTimer m_timer3;
    QTimer m_timerHora;
    QTimer m_timerNegado;
};

} // namespace core
