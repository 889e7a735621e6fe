#pragma once

#include "core/window/LayoutScale.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QTimer>

class QFrame;
class QLabel;

namespace handoff {

// formInfo: the borderless window shown over the main window's frame after a release, with
// the person's photo, name, kind and warnings. Every text field is a pair of labels (indexes
// 0 and 1) that usually take the same text; one member of each pair lies inside the window,
// the other below its visible area, together with the blinking "ACESSO LIBERADO" labels,
// the workout notice panel and the points. One form serves one access. The form is laid out
// at the main window's scale.
class MemberInfoForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 922;  // 13830 twips, as designed
    static constexpr int ClientHeight = 240; // 3600 twips, as designed
    static constexpr int BlinkMs = 350;

    enum class Pair { Nome, Tipo, Aviso1, Aviso1T, Aviso1A, Treino, Aviso2, Aviso3, AvisoT, Label1 };

    explicit MemberInfoForm(const core::LayoutScale &scale = {}, QWidget *parent = nullptr);

    QLabel *label(Pair pair, int index) const;
    QLabel *lblAtv() const { return m_lblAtv; }
    QLabel *lblPontos() const { return m_lblPontos; }
    QLabel *imgFoto() const { return m_imgFoto; }
    QFrame *pictureAviso() const { return m_pictureAviso; }
    QTimer *blinkTimer() { return &m_blinkTimer; } // Timer2

    // Both members of the pair.
    void setPairText(Pair pair, const QString &text);
    void setPairVisible(Pair pair, bool visible);

    // A workout notice: the blink stops for good, the notice panel shows the text and both
    // "ACESSO LIBERADO" labels stay visible. red turns the front text red.
    void showNotice(const QString &text, bool red);

    static void setTextColour(QLabel &label, const QColor &colour);

    // Centres the window across frame, its top just inside the frame's top.
    void placeOver(const QWidget &frame);

signals:
    // A key that gives a character was pressed while the window had the keyboard.
    void characterTyped(int key, const QString &text);

public slots:
    // The blink of the first notice line.
    void Timer2_Timer();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildVisibleArea();
    void buildBelowArea();

    core::LayoutScale m_scale;
    QMap<Pair, QList<QLabel *>> m_pairs;
    QLabel *m_lblAtv = nullptr;
    QLabel *m_lblPontos = nullptr;
    QLabel *m_imgFoto = nullptr;
    QFrame *m_pictureAviso = nullptr;
    QTimer m_blinkTimer;
};

} // namespace handoff
