#pragma once

#include "core/Screen.h"

namespace fingerbench {

// A screen that shows nothing: the benchmarks time the work, not its messages.
class QuietScreen : public core::Screen
{
public:
    void MostraMensagem(const QString &, const QString &, bool, bool) override {}
    QString mensagem() const override { return {}; }
    void hideMensagem() override {}
    void setHoraMensagem(int) override {}
    void setLabel(Label, const QString &) override {}
    QString label(Label) const override { return {}; }
    QString pin() const override { return {}; }
    void setPin(const QString &) override {}
    void holdPin(bool) override {}
    bool logBoxesVisible() const override { return false; }
    void addLogLine(int, const QString &) override {}
};

} // namespace fingerbench
