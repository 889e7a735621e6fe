#pragma once

#include "core/window/LayoutScale.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class QFrame;
class QLabel;
class QKeyEvent;

namespace core {

// The codes a message box answers with.
enum MsgBoxAnswer : int { MsgBoxOk = 1, MsgBoxCancel = 2, MsgBoxYes = 6, MsgBoxNo = 7 };

// A message box's style: one icon plus one set of buttons.
enum MsgBoxStyle : int {
    MsgBoxOkOnly = 0,
    MsgBoxOkCancel = 1,
    MsgBoxYesNo = 4,
    MsgBoxCritical = 16,
    MsgBoxQuestion = 32,
    MsgBoxExclamation = 48,
    MsgBoxInformation = 64,
};

// The optional looks of a message box.
struct MsgBoxOptions
{
    bool iconThree = false;   // show icon 3 in place of the style's icon (wins over iconFour)
    bool fullHeight = false;  // keep the designed height instead of the compact box
    bool iconFour = false;    // show icon 4 in place of the style's icon
    bool extraHeight = false; // 3000 twips taller than designed, message in 7 points
    int specialIcon = -1;     // n >= 0 shows the exclusive icon n
};

// The station's own modal message box. The style is an icon (MsgBoxCritical, MsgBoxQuestion,
// MsgBoxExclamation or MsgBoxInformation, the last two alike) plus buttons (MsgBoxOkOnly,
// MsgBoxOkCancel or MsgBoxYesNo); any other code is a critical box with one OK button.
// The box is laid out at the scale of the station's windows.
class FormMsgBox : public QDialog
{
    Q_OBJECT
public:
    enum class Panel { OkOnly, OkOnlyErro, OkCancel, YesNo };
    // The caption of the one button of both OK-only panels.
    static inline const QString OkCaption = QStringLiteral("OK - entendi");

    explicit FormMsgBox(const LayoutScale &scale = {}, QWidget *parent = nullptr);

    // Fills the designed box and lays it out at its scale; once per box.
    void prepare(const QString &message, int style, const QString &title, const MsgBoxOptions &options);

    Panel panel() const { return m_panel; }
    QColor headerColor() const;
    // The icon now shown: 0 to 4, or -1 when none is.
    int shownIcon() const;
    bool specialIconShown() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFrame *buildPanel(Panel panel, const QString &name, const QString &toolbarName,
                       const QList<QPair<QString, int>> &buttons);
    void useCompactHeight();
    void useExtraHeight();

    LayoutScale m_scale;
    bool m_typedDigits = false; // digits went to the receiver since the last Enter
    Panel m_panel = Panel::OkOnlyErro;
    QFrame *m_header = nullptr;
    QLabel *m_title = nullptr;
    QFrame *m_frame = nullptr;
    QFrame *m_shape = nullptr;
    QLabel *m_text = nullptr;
    QList<QLabel *> m_icons;
    QLabel *m_specialIcon = nullptr;
    QList<QFrame *> m_panels; // in the order of Panel
};

// Digits typed while a box is up (a member's PIN) are no answer to it: they go to receiver, and so
// does an Enter that follows them (as key 13), so that what was typed waits its turn as an
// identification typed at the window does. Empty: the box ignores them.
using BoxTypedKeys = std::function<void(int keyCode, const QString &text)>;
void setBoxTypedKeys(BoxTypedKeys receiver);

// Shows the message box modally, centred on the screen, and returns the code of the button pressed.
int MostraMsgBox(const QString &message, int style = 0, const QString &title = {}, const MsgBoxOptions &options = {});

// The same box shown and not waited for (showWithoutWaiting): what called it goes on at once.
void showErrorWithoutWaiting(const QString &message, const QString &title);

// The critical box with one OK button; an empty title reads "Erro de operação".
void MensagemErro(const QString &message, const QString &title = {}, bool iconThree = false, bool fullHeight = false,
                  bool iconFour = false);

} // namespace core
