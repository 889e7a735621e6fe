#pragma once

#include <QString>
#include <array>
#include <functional>

namespace handoff {

// The device families the station drives, named where the release dispatch drives each.
enum class DeviceFamily {
    Intelbras,
    ControlId,
    Toletus,
    Passo,
    Tupa,
    Tecnibra,
    Topdata,
    Actuar,
    Henry,
    SystemTech,
};

// What the release dispatch knows of the access it opens (or, for a denial, refuses).
struct ReleaseRequest
{
    enum class PersonKind { None, Member, Staff, Trainer, Outsourced, Dependant };
    enum class Direction { Entry, Exit };
    using DisplayLines = std::array<QString, 2>;

    // CodigoPessoaAtual, "AVULSO" for a release without a person: the key of the day's parity file.
    QString personCode;
    PersonKind kind = PersonKind::None;
    // By the day's parity file: out when the person is inside, in otherwise.
    Direction direction = Direction::Entry;
    // MensagemCatraca fitted to the turnstile displays: 16 characters each, upper case, no accents.
    DisplayLines displayLines;
    // TextoLiberacao, the name and the release reason in 16 characters each ("" for releases
    // without a person); for a denial, the denial text.
    QString text;
    bool manual = false;               // the toolbar button, the UDP command or a remote release
    bool semRespostaControlID = false; // the toolbar's external release: no Control iD answer

    // The kind a CodigoPessoa names by its letter.
    static PersonKind kindOf(const QString &personCode);
};

// How long a release may take to reach its turnstile: its command written out on a live link
// and, where the family's protocol answers a release, that answer read. One bound for every
// family; tests shorten it.
class ReleaseBound
{
public:
    static constexpr int DefaultMs = 3000;
    static int ms();
    static void setMs(int ms);

    // Runs the window's events until reached() holds or the bound passes; true when it held.
    static bool waitFor(const std::function<bool()> &reached);
};

// A device as the release dispatch drives it. Every device family implements it through the
// device contract.
class ReleaseTarget
{
public:
    virtual ~ReleaseTarget() = default;
    // Returns once the command reached the turnstile within the release bound; throws a
    // core::StationError naming the reason when it did not (not connected, not written out,
    // unanswered). The dispatch logs the reason with the family's name and goes on.
    virtual void release(const ReleaseRequest &request) = 0;
    // The families that show the decision's refusals answer them here.
    virtual void deny(const ReleaseRequest &) {}
};

} // namespace handoff
