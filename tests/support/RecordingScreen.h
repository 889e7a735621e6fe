/*
 * Implements core::Screen in memory, recording every call in public fields that tests read
 * directly. MostraMensagem appends to the message log and also updates the shown text, the PIN,
 * the hide flag and the message time, which the other overrides return.
 */
#pragma once

#include "core/Screen.h"

#include <QMap>
#include <QStringList>

namespace testing_support {

// A screen that keeps what it was told, for tests of the code that talks to the main window.
class RecordingScreen : public core::Screen
{
public:
    struct Message
    {
        QString text;
        QString style;
        bool noDevice;
        bool keepPin;
    };

    void MostraMensagem(const QString &text, const QString &style = {}, bool noDevice = false,
                        bool keepPin = false) override
    {
        messages.append({text, style, noDevice, keepPin});
        // Only the style given as this literal keeps the text as written; every other style,
        // including the empty default, is stored upper-cased.
        shown = style == QLatin1String("14211288") ? text : text.toUpper();
        // The PIN is cleared unless this message asks to keep it or holdPin(true) is in force.
        if (!keepPin && !pinHeld)
            pinText.clear();
        // Each message resets the time to 1; a later setHoraMensagem overwrites it.
        horaMensagem = 1;
        messageHidden = false;
    }
    QString mensagem() const override { return shown; }
    void hideMensagem() override { messageHidden = true; }
    void setHoraMensagem(int secondsOfDay) override { horaMensagem = secondsOfDay; }
    void setLabel(Label which, const QString &text) override { labels[which] = text; }
    QString label(Label which) const override { return labels.value(which); }
    QString pin() const override { return pinText; }
    void setPin(const QString &text) override { pinText = text; }
    void holdPin(bool held) override { pinHeld = held; }
    bool logBoxesVisible() const override { return logVisible; }
    // Newest line first: box 1 goes to log1 and any other number goes to log2.
    void addLogLine(int box, const QString &line) override { (box == 1 ? log1 : log2).prepend(line); }

    // The texts of the messages shown, oldest first.
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const Message &message : messages)
            texts.append(message.text);
        return texts;
    }

    QList<Message> messages;
    QString shown;
    bool messageHidden = false;
    int horaMensagem = 0;
    QMap<Label, QString> labels;
    QString pinText;
    bool pinHeld = false;
    bool logVisible = false;
    QStringList log1;
    QStringList log2;
};

} // namespace testing_support
