#pragma once

#include <QString>

class QTimer;

namespace core {

class DbRow;
class Screen;

// The copies of the settings tables taken once at start-up; nothing reloads them while the
// station runs (the access decision reads the live row through RsConfiguracoes()). The station
// owns one and hands it to the parts that read it.
struct SettingsSnapshot
{
    QString MensagemPrimeiroAcesso;
    bool AcessoLivrePersonal = false;
    int TempoRestante = 0;
    int AcessosNaoMatriculados = 0;
    int DiasNaoMatriculados = 0;
    QString MensagemPendencia;
    bool BarrarSemFoto = false;
    bool MostrarDataVencContAcesso = false;
    int BloqAcessoRepetidoAntesDe = 0;
    bool MostrarUltimaPendencia = false;
    QString MensagemBarradoPendencia = QStringLiteral("Bloqueado");
    QString MensagemMatriculaVencida = QStringLiteral("Matrícula Vencida !");
    bool AcessoTrocaCarga = false;
    bool AcessoTreinoFim = false;
};

// Loads the snapshot from the open database, sets the free-access mark lblFlag, the release
// time label LblTpo and the period of the release timer (Timer2). Start-up order:
// CarregaMensagensBloqueio, TemAcessosSemanaPlano, carregaConfiguracoes, CarregaAvisosTreino.
class SettingsLoader
{
public:
    static inline const QString ErrorTitle = QStringLiteral("Erro de operação");
    // The release period when the settings give none that a timer can use.
    static constexpr int DefaultReleaseMs = 5000;

    SettingsLoader(SettingsSnapshot &snapshot, Screen &screen, QTimer &releaseTimer);

    // Stops at the first unusable column, leaving the rest unread, and returns the text for the
    // error box titled ErrorTitle ("Erro em carregaConfigurações na linha ..."); "" when all
    // loaded. The release timer gets a period in every case.
    QString carregaConfiguracoes(bool planoComAcessosSemana);
    // Pendency and expiry messages; any failure gives the defaults, silently.
    void CarregaMensagensBloqueio();
    // Workout notices of "configurações_2"; each flag that cannot be read stays false.
    void CarregaAvisosTreino();
    // True when the plan table has the column nroAcessosSemana.
    static bool TemAcessosSemanaPlano();

private:
    void loadRow(const DbRow &row, bool planoComAcessosSemana, int &line);
    void setFreeAccessMark(bool livre);
    void giveReleaseTimerAPeriod(const DbRow *row);

    SettingsSnapshot &m_snapshot;
    Screen &m_screen;
    QTimer &m_releaseTimer;
};

} // namespace core
