#pragma once

#include "decision/Services.h"

#include <QPointer>
#include <QString>
#include <functional>

namespace core {
class MainWindow;
struct SettingsSnapshot;
} // namespace core

namespace decision {
struct DecisionState;
}

namespace handoff {

class MemberInfoForm;

// EnviaCarteirinha of the real-time broadcast: stamp, name, kind, photo, situation.
using MemberCardSender = std::function<void(const QString &stamp, const QString &name, const QString &kind,
                                            const QString &photo, const QString &situation)>;

// The member-information window as the access decision uses it: fills formInfo for a member,
// staff user or personal trainer (verificaAvisos), for a person found only among the members
// (verificaAvisosVisitante), for a manual release after expiry (verificaAcessoManual) or for a
// passport (fillPassport), then
// shows it modally over the main window's frame until the access ends. A new form is loaded
// for every access; a key on it ends the access, and a digit goes on to the PIN box.
class MemberInfoWindow : public decision::MemberWindow
{
public:
    struct Dependencies
    {
        core::MainWindow &mainWindow; // its LblBorda, PicAniversario and lblMensagem
        const core::SettingsSnapshot &settings;
        const decision::DecisionState &decision; // the decision in progress
        std::function<QString()> photoFolder;    // PastaFotos, ending with "/"
        MemberCardSender sendCard;
        std::function<void()> endAccess; // Fecha_Acesso
        // The digit that closed the window, typed into the PIN box: it begins the next PIN.
        std::function<void(int key, const QString &text)> typeIntoPinBox;
    };

    explicit MemberInfoWindow(Dependencies dependencies);
    ~MemberInfoWindow() override;
    MemberInfoWindow(const MemberInfoWindow &) = delete;
    MemberInfoWindow &operator=(const MemberInfoWindow &) = delete;

    void verificaAvisos(decision::TableRow &pessoa, const QString &tipo) override;
    void verificaAvisosVisitante(decision::TableRow &pessoa, const QString &tipo) override;
    void verificaAcessoManual() override;
    void fillPassport(const decision::PassportWindowText &text) override;
    void showModal() override;

    // The form of this access, loaded on first use.
    MemberInfoForm &form();
    bool isLoaded() const { return !m_form.isNull(); }
    // Closes and unloads the form; the end of the access calls it. Nothing when none is loaded.
    void unload();

private:
    struct DueWarnings
    {
        QString plan; // a trainer's enrolment text too
        QString classes;
        QString mileage;
    };

    void showWorkoutTexts(qint64 codigo);
    void showDebt(qint64 codigo, const QString &kind);
    DueWarnings showMemberKind(const decision::TableRow &pessoa, qint64 codigo);
    QString showTrainerKind(const decision::TableRow &pessoa);
    void showNickname(qint64 codigo);
    QString showBirthdayAndMileage(qint64 codigo);
    void showDueWarnings(const DueWarnings &warnings);
    void showActivity(qint64 codigo);

    void showName(const QString &nome);
    void showPhoto(const QString &foto);
    void sendCard(const QString &nome, const QString &kind, const QString &foto, const QString &situation);
    void clearScreenMessage();
    void endAccessByKey(int key, const QString &text);

    Dependencies m_deps;
    QPointer<MemberInfoForm> m_form;
};

} // namespace handoff
