/*
 * Runs core::Startup over a station folder with its acesso.ini and database, a real MainWindow,
 * four SerialPortLine objects, and RecordingServices in place of the subsystems above the core.
 * Each test changes keys with set() or rows with execute(), then calls DemoStation::run() once. It
 * reads the outcome from StationState, the window's labels and timers, the serial devices, the
 * boxes and error log the folder collects, and the order of the recorded service calls. A fatal
 * path shows as run() returning false, exitCode 1 and exactly one box.
 */
#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/FileAccess.h"
#include "core/window/LedBanner.h"
#include "core/window/MainWindow.h"
#include "core/window/MessageBox.h"
#include "core/ModalSeam.h"
#include "core/ProgramExit.h"
#include "core/SerialPortLine.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsArea.h"
#include "core/database/SettingsSnapshot.h"
#include "core/database/SharedDatabase.h"
#include "core/startup/Startup.h"
#include "core/files/StationFileName.h"
#include "core/startup/StartupServices.h"
#include "core/StationState.h"
#include "core/Twips.h"

#include "support/DemoFolder.h"
#include "support/ForbiddenFile.h"
#include "support/MariaDbServer.h"
#include "support/PseudoTerminal.h"
#include "support/RefusedPort.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

using core::Startup;
using testing_support::PseudoTerminal;
using testing_support::StationFolder;
using testing_support::TestDatabase;

namespace {

// The subsystems above the core, recording what the start-up asked of them.
class RecordingServices : public core::StartupServices
{
public:
    // Each start and load method appends a fixed name to calls. Tests compare that list whole or
    // slice it with mid(), so a new recorded call shifts their indices.
    void startCardProgramPolling() override { calls << QStringLiteral("TimerRegistro"); }
    void startCardReaderPolling() override { calls << QStringLiteral("TimerCartao"); }
    void startKeypadPolling() override { calls << QStringLiteral("TimerTeclado"); }
    // The interval goes into the name, so 10000 reads as "TimerClear 10000".
    void startPinClearing(int intervalMs) override { calls << QStringLiteral("TimerClear %1").arg(intervalMs); }
    void loadMemberWindow() override
    {
        calls << QStringLiteral("formInfo");
        // A null startup gives false. readyWhileStarting starts true, so a false value after run
        // shows both that the member window was loaded and that Startup was not yet ready at that
        // moment.
        readyWhileStarting = startup && startup->ready();
    }
    void startActuarSensors() override { calls << QStringLiteral("TimerActuar"); }
    // The default of 0 lets a PASSO start succeed; tests set PassoPortNotFound or 5 to drive its
    // error boxes.
    int StartCom() override { return startComResult; }
    // Three terminals, which PassoTerminalsStartWhenTheLineOpens reads back as QtdeTerminaisPasso.
    int NTerm() override { return 3; }
    void MostraToleranciaCheckin() override { calls << QStringLiteral("MostraToleranciaCheckin"); }
    // Keeps the account Startup built from the settings, so the other-units test can compare its
    // user, password and database fields.
    bool ConectaDataCenter(const core::DataCenterAccount &used) override
    {
        account = used;
        return true;
    }
    bool ExisteTabelaDigitais() override { return templateTableExists; }
    // 42 comes back as QtdeDigitaisIntegracao and as "Índice do buffer = 42" on the status line
    // when the template table exists.
    int CarregaDigitaisIntegracao() override { return 42; }
    bool otherUnitsPending() const override { return otherUnitsAway; }
    void Liga_Leitor() override { calls << QStringLiteral("Liga_Leitor"); }
    void startReaderWatch() override { calls << QStringLiteral("TimerVerificaLeitor"); }
    void unloadMainWindow() override { calls << QStringLiteral("unload"); }
    bool startProgram(const QString &program, const QStringList &arguments) override
    {
        // The arguments are joined by blanks inside brackets; no arguments give "start <program>
        // []".
        calls << QStringLiteral("start %1 [%2]").arg(program, arguments.join(QLatin1Char(' ')));
        return true;
    }

    QStringList calls;
    bool readyWhileStarting = true;
    // Set by DemoStation::run before Startup::run, so loadMemberWindow can ask the live object for
    // ready().
    const core::Startup *startup = nullptr;
    int startComResult = 0;
    bool templateTableExists = true;
    bool otherUnitsAway = false; // what failed is tried again: the data centre did not answer
    // Stays default-constructed until ConectaDataCenter is called.
    core::DataCenterAccount account;
};

// The demo station folder with the main window, real serial ports and recording services.
class DemoStation : public testing_support::DemoFolder
{
public:
    // Builds a fresh Startup on every call from the station's own members, which must outlive it.
    // The pointer is given to services before run(), so the member-window hook sees the live
    // object.
    bool run()
    {
        m_startup = std::make_unique<Startup>(window, ports, services, releaseTimer, snapshot, state, database);
        services.startup = m_startup.get();
        return m_startup->run();
    }

    // False before run(), so tests can check readiness even when run() failed early.
    bool ready() const { return m_startup && m_startup->ready(); }

    QLabel *label(const char *name) const { return window.findChild<QLabel *>(QString::fromLatin1(name)); }
    QString infoExtra() const { return window.label(core::Screen::Label::InfoExtra); }

    core::MainWindow window;
    core::SerialPortLine turnstileLine;
    core::SerialPortLine keypadLine;
    core::SerialPortLine cardReaderLine;
    core::SerialPortLine actuarLine;
    // Wraps the four lines in the order turnstile, keypad, card reader, sensor line; port() finds
    // them again by StationPorts::Port.
    core::SerialLinePorts ports{turnstileLine, keypadLine, cardReaderLine, actuarLine};

    // The static_cast holds because every line given to ports is one of this station's
    // SerialPortLine members. The returned device tells whether Startup opened it, and with which
    // settings.
    const QSerialPort &port(core::StationPorts::Port which)
    {
        return static_cast<core::SerialPortLine &>(ports.line(which)).device();
    }
    RecordingServices services;
    QTimer releaseTimer;
    core::SettingsSnapshot snapshot;
    core::StationState state;
    core::SharedDatabase database;

private:
    // Owned here so the Startup and everything it was given stay alive together until the test
    // ends.
    std::unique_ptr<Startup> m_startup;
};

} // namespace

TEST(Startup, DemoStationReachesTheReadyState)
{
    DemoStation station;
    ASSERT_TRUE(station.run());

    EXPECT_TRUE(station.ready());
    EXPECT_FALSE(core::programEnded());
    EXPECT_TRUE(station.boxes.isEmpty());
    EXPECT_FALSE(station.services.readyWhileStarting) << "not ready before the database and settings are loaded";
    // With the folder's settings as they are, only these four calls happen, in this order. No card
    // program, card reader, keypad or sensor poller starts.
    EXPECT_EQ(station.services.calls, QStringList({"MostraToleranciaCheckin", "formInfo",
                                                   "TimerClear 10000", "TimerVerificaLeitor"}));

    const core::StationState &state = station.state;
    EXPECT_EQ(state.ArquivoLogHenry, QStringLiteral("LogHenry260310100000.ini"));
    // The release folder comes back as a full path under the station folder with a trailing slash.
    EXPECT_EQ(state.PastaLiberacao, station.folder.path() + QStringLiteral("/liberacao/"));
    EXPECT_EQ(state.PortaCatraca, QStringLiteral("0"));
    EXPECT_EQ(state.ConfiguracaoTeclado, QStringLiteral("2400,N,8,1"));
    EXPECT_TRUE(state.EnterAutomatico);
    EXPECT_TRUE(state.FinalizarNoRebote);
    EXPECT_TRUE(state.ApagaNumerosAtivo);
    EXPECT_TRUE(state.NeonLigado);
    EXPECT_TRUE(state.PlanoComAcessosSemana);
    EXPECT_FALSE(state.UltimaLeituraAceita.isValid());

    // 10 matches "TimerClear 10000": the seconds from the settings row times 1000.
    // LongTimesWorkBeyondSixteenBits checks the same with 33 and 33000.
    EXPECT_EQ(station.label("TpoApaga")->text(), QStringLiteral("PASS 10"));
    EXPECT_EQ(station.window.label(core::Screen::Label::Flag), QStringLiteral("N"));
    EXPECT_EQ(station.window.label(core::Screen::Label::Tpo), QStringLiteral("T 5 PR"));
    EXPECT_EQ(station.window.label(core::Screen::Label::Leitor), QString());
    EXPECT_EQ(station.releaseTimer.interval(), 5000);
    EXPECT_EQ(station.snapshot.MensagemPrimeiroAcesso, QStringLiteral("SEJA BEM-VINDO À ACADEMIA!"));
    EXPECT_EQ(station.window.banner()->text(), core::LedBanner::AdvertisementLine);
    EXPECT_TRUE(station.window.banner()->isOn());
    EXPECT_TRUE(station.window.deviceTickTimer()->isActive());
    // The banner's scroll interval lands unchanged on this timer; LongTimesWorkBeyondSixteenBits
    // sets it to 40000.
    EXPECT_EQ(station.window.deviceTickTimer()->interval(), 30);
    EXPECT_EQ(station.window.txtSenha()->x(), core::twips(-8000));
    EXPECT_EQ(station.window.findChild<QWidget *>(QStringLiteral("PicFundo"))->pos(),
              station.window.layoutScale().point(QPoint(0, core::twips(1725))));
    // Six characters while the card-in-keypad key is off; StationKeysSetTheWindow turns it on and
    // gets 20.
    EXPECT_EQ(station.window.txtSenha()->maxLength(), 6);
    EXPECT_FALSE(station.window.fechaButton(1)->isEnabled());
    EXPECT_FALSE(station.window.logBoxesVisible());
}

namespace {

// The start of a fatal box's text that names the key to fix in the folder's acesso.ini.
QString keyPlace(const QString &key, const StationFolder &folder)
{
    // The parenthesis is left open, and callers close it, as in "{chave}) na linha 0 em Form_Load
    // ". So one prefix matches boxes and log lines alike.
    return QStringLiteral("(chave \"%1\" da seção \"Geral\" em %2").arg(key, folder.iniPath());
}

} // namespace

TEST(Startup, FatalErrorsShowTheirBoxAndEndTheProgram)
{
    // The title shared by most cases' boxes; the card-program and PASSO cases expect their own
    // titles.
    const QString fatal = QStringLiteral("Catraca");
    struct Case
    {
        const char *name;
        QList<QPair<QString, QString>> keys;
        QString sql;
        QString title;
        // The whole text, or its start and end around "..."; {pasta} is the station folder,
        // {chave} the key's place in its acesso.ini, for the key of the first pair.
        QString text;
    };
    // Every fatal box that names a key ends with this text, which closes keyPlace's parenthesis.
    const QString end = QStringLiteral(") na linha 0 em Form_Load ");
    // Each case sets only the keys it lists, or runs its SQL, on a fresh station; the rest of
    // acesso.ini and the database stay as the folder has them.
    const QList<Case> cases = {
        {"missing database",
         {{"Banco de Dados", "{app.path}/vazio/"}},
         {},
         fatal,
         "ERRO 3024 - Banco de dados não encontrado: {pasta}/vazio/database.sqlite {chave}" + end},
        {"empty Fotos", {{"Fotos", ""}}, {}, fatal, "ERRO 0 - Pasta das fotos não informada {chave}" + end},
        {"empty Liberação", {{"Liberação", ""}}, {}, fatal, "ERRO 0 - Pasta de liberação não informada {chave}" + end},
        {"banner interval not a number",
         {{"Intervalo de rolagem do News (1000/x segundos)", "rápido"}},
         {},
         fatal,
         "ERRO 13 - Intervalo do letreiro não é um número de milissegundos: \"RÁPIDO\" {chave}" + end},
        {"banner interval empty",
         {{"Intervalo de rolagem do News (1000/x segundos)", ""}},
         {},
         fatal,
         "ERRO 13 - Intervalo do letreiro não é um número de milissegundos: \"\" {chave}" + end},
        {"banner interval negative",
         {{"Intervalo de rolagem do News (1000/x segundos)", "-5"}},
         {},
         fatal,
         "ERRO 380 - Intervalo do letreiro negativo: \"-5\" {chave}" + end},
        {"keypad port not a number",
         {{"Porta de Leitura do teclado", "teclado"}},
         {},
         fatal,
         "ERRO 13 - Porta do teclado inválida: \"teclado\" não é número de porta COM nem dispositivo /dev {chave}"
             + end},
        {"settings table without a row",
         {},
         "DELETE FROM \"configurações\"",
         fatal,
         "ERRO 3021 - ... na linha 0 em Form_Load "},
        {"inverted logic on port 0",
         {{"Porta de Leitura da Catraca", "0"}, {"Utilizar lógica invertida (SIM/NÃO)", "SIM"}},
         {},
         fatal,
         "ERRO 8002 - Falha na abertura da porta serial COM0: ...{chave}" + end},
        {"missing card program",
         {{"Aplicativo de execução via registro", "/nao/existe/Cartao.exe"}},
         {},
         "Controle de acesso",
         "Erro: falha na localização do arquivo {/nao/existe/Cartao.exe}"},
        {"PASSO line not found",
         {{"Utilizar catraca PASSO (SIM/NÃO)", "SIM"}},
         {},
         "Controle de acesso PASSO",
         "Erro 2 na abertura da porta de comunicação!\r\nPorta não encontrada"},
    };
    for (const Case &c : cases) {
        DemoStation station;
        // Set for every case, but it matters only to the case that turns PASSO on, which expects
        // the "Porta não encontrada" text.
        station.services.startComResult = core::StartupServices::PassoPortNotFound;
        for (const auto &[key, value] : c.keys)
            station.set(key, value);
        // Only the settings-row case has SQL. With the row deleted, the box starts with ERRO 3021.
        if (!c.sql.isEmpty())
            station.execute(c.sql);

        EXPECT_FALSE(station.run()) << c.name;
        EXPECT_EQ(station.exitCode, 1) << c.name;
        EXPECT_FALSE(station.ready()) << c.name;
        ASSERT_EQ(station.boxes.size(), 1) << c.name;
        EXPECT_EQ(station.boxes.at(0).title, c.title) << c.name;
        QString expected = c.text;
        expected.replace(QStringLiteral("{pasta}"), station.folder.path());
        // Cases without keys have no {chave} to fill. The key in the first pair is the one the box
        // names.
        if (!c.keys.isEmpty())
            expected.replace(QStringLiteral("{chave}"), keyPlace(c.keys.first().first, station.folder));
        const QString &text = station.boxes.at(0).text;
        // Text around "..." is compared as a prefix and a suffix. For "ERRO 3021 - ... na linha 0
        // em Form_Load ", the box must start with "ERRO 3021 - " and end with " na linha 0 em
        // Form_Load ", whatever message comes between.
        const qsizetype elided = expected.indexOf(QLatin1String("..."));
        if (elided >= 0) {
            EXPECT_TRUE(text.startsWith(expected.left(elided))) << c.name << ": " << text.toStdString();
            // mid(elided + 3) skips the three dots themselves.
            EXPECT_TRUE(text.endsWith(expected.mid(elided + 3))) << c.name << ": " << text.toStdString();
        } else {
            // Without dots, the box must match exactly once its placeholders are filled.
            EXPECT_EQ(text, expected) << c.name;
        }
    }
}

// Each way the server's database fails to open names, in the box and in the error log, the keys
// that hold what failed.
TEST(StartupOnServer, EachDatabaseFailureNamesItsKeysAndIsLogged)
{
    // The test is skipped, not failed, when TestDatabase reports no MariaDB server for the tests.
    if (!TestDatabase::onServer())
        GTEST_SKIP() << "needs the tests' MariaDB server";
    const testing_support::MariaDbServer server = testing_support::MariaDbServer::fixture();
    // The process id in each name keeps concurrent runs on one server from sharing the database or
    // the account.
    const QString noTables = QStringLiteral("sem_tabelas_%1").arg(QCoreApplication::applicationPid());
    // An account that may use that database only.
    const QString oneDatabase = QStringLiteral("uma_base_%1").arg(QCoreApplication::applicationPid());
    // The IF NOT EXISTS forms let a run reuse what an earlier run left. The grant limits the new
    // account to the empty database, which the fourth case relies on.
    ASSERT_TRUE(server.run({QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + noTables,
                            QStringLiteral("CREATE USER IF NOT EXISTS '%1'@'%' IDENTIFIED BY 'so-uma'").arg(oneDatabase),
                            QStringLiteral("GRANT ALL ON %1.* TO '%2'@'%'").arg(noTables, oneDatabase)}));
    QTcpServer closed; // a port nobody listens on once it is closed
    // Port 0 lets the system pick a free port. Closing it right away leaves an address that
    // refuses connections, which is the "Can't connect" case.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString nobody = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    const QString serverKey = QStringLiteral("Servidor do banco de dados");
    const QString nameKey = QStringLiteral("Nome do banco de dados");
    const QString userKey = QStringLiteral("Usuário do banco de dados");
    const QString passwordKey = QStringLiteral("Senha do banco de dados");
    const QString caKey = QStringLiteral("Certificado CA do banco de dados");
    const struct
    {
        const char *name;
        QList<QPair<QString, QString>> settings;
        QString keys; // as the box names them
        // A fragment of the server's or the station's own message that must appear in both the box
        // and the log.
        QString reason;
    } cases[] = {
        {"no server there", {{serverKey, nobody}}, "chave \"Servidor do banco de dados\"", "Can't connect"},
        {"unknown database", {{nameKey, "nao_existe"}}, "chave \"Nome do banco de dados\"", "Unknown database"},
        {"wrong password",
         {{passwordKey, "errada"}},
         "chaves \"Usuário do banco de dados\" e \"Senha do banco de dados\"",
         "Access denied"},
        {"a database the account may not use",
         {{userKey, oneDatabase}, {passwordKey, "so-uma"}},
         "chaves \"Nome do banco de dados\", \"Usuário do banco de dados\" e \"Senha do banco de dados\"",
         "Access denied"},
        {"missing CA file",
         {{caKey, "/nao/existe/ca.pem"}},
         "chave \"Certificado CA do banco de dados\"",
         "certificado CA não encontrado"},
        {"CA that did not sign", {{caKey, server.otherCaFile}}, "chave \"Certificado CA do banco de dados\"",
         "foi recusado"},
        {"no history table", {{nameKey, noTables}}, "chave \"Nome do banco de dados\"", "não tem a tabela"},
    };
    for (const auto &c : cases) {
        DemoStation station;
        for (const auto &[key, value] : c.settings)
            station.set(key, value);
        EXPECT_FALSE(station.run()) << c.name;
        ASSERT_EQ(station.boxes.size(), 1) << c.name;
        const QString &text = station.boxes.at(0).text;
        // The keys as the box lists them, then the section and the ini's path. Here the
        // parenthesis is closed, unlike in keyPlace.
        const QString place = QStringLiteral(" (%1 da seção \"Geral\" em %2)").arg(c.keys, station.folder.iniPath());
        EXPECT_TRUE(text.startsWith(QStringLiteral("ERRO 3024 - "))) << c.name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(c.reason)) << c.name << ": " << text.toStdString();
        EXPECT_TRUE(text.endsWith(place + QStringLiteral(" na linha 0 em Form_Load "))) << c.name << ": "
                                                                                         << text.toStdString();
        // The wrong password set in the third case must never appear in the box; the check runs in
        // every case.
        EXPECT_FALSE(text.contains(QStringLiteral("errada"))) << c.name;

        // The log keeps the whole line: the reason and the keys.
        const QStringList logged =
            station.folder.errorLog().filter(QRegularExpression(QStringLiteral(":: Form_Load$")));
        // Exactly one Form_Load line per case, since each case uses a fresh station folder.
        ASSERT_EQ(logged.size(), 1) << c.name;
        EXPECT_TRUE(logged.at(0).startsWith(QStringLiteral("(3024) "))) << logged.at(0).toStdString();
        EXPECT_TRUE(logged.at(0).contains(c.reason)) << c.name << ": " << logged.at(0).toStdString();
        EXPECT_TRUE(logged.at(0).endsWith(place + QStringLiteral(" :: Form_Load"))) << logged.at(0).toStdString();
        // The log line is the box text without its 12-character "ERRO 3024 - " and without the
        // Form_Load tail, framed by "(3024) " and " :: Form_Load". So the log drops nothing of the
        // reason or the keys.
        EXPECT_EQ(logged.at(0), QStringLiteral("(3024) ")
                                    + text.mid(12).chopped(QStringLiteral(" na linha 0 em Form_Load ").size())
                                    + QStringLiteral(" :: Form_Load"));
    }
    // Removes the account and the empty database this test created.
    server.run({QStringLiteral("DROP USER '%1'@'%'").arg(oneDatabase), QStringLiteral("DROP DATABASE ") + noTables});
}

// The data folder holds something that is no usable database: the box says in Portuguese what
// is wrong with which file, and which key chose it. The file is refused before anything is
// written to it: it keeps every byte (another program's database keeps its journal mode).
TEST(Startup, UnusableDatabaseFilesNameTheFileAndTheKeyAndStayAsTheyWere)
{
    // A literal "" is an empty but not null QByteArray, so only {} selects the other program's
    // database. The empty file and that database get the same reason.
    const struct
    {
        const char *name;
        QByteArray content; // null: an SQLite database of another program
        QString reason;
    } cases[] = {
        {"not a database", "isto não é um banco de dados, só um texto qualquer que alguém salvou aqui\n",
         "o arquivo não é um banco de dados SQLite"},
        {"an empty file", "", "o banco de dados não tem a tabela \"HISTÓRICO\""},
        {"another program's database", {}, "o banco de dados não tem a tabela \"HISTÓRICO\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DemoStation station;
        // The folder's database is removed first, so each case's file takes its name.
        ASSERT_TRUE(QFile::remove(station.databaseFile()));
        if (c.content.isNull()) {
            station.folder.writeFile(QStringLiteral("notas.sql"),
                                     "CREATE TABLE notas (texto TEXT);\nINSERT INTO notas VALUES ('lista de compras');\n");
            // Builds a real SQLite file whose only table is notas, so it opens as a database but
            // lacks HISTÓRICO.
            ASSERT_TRUE(TestDatabase::runScript(station.databaseFile(), station.folder.file(QStringLiteral("notas.sql"))));
        } else {
            station.folder.writeFile(QStringLiteral("dados/database.sqlite"), c.content);
        }
        // The bytes are taken once the file is in place, to compare with what remains after run().
        const QByteArray before = station.folder.readFile(QStringLiteral("dados/database.sqlite"));

        EXPECT_FALSE(station.run());
        ASSERT_EQ(station.boxes.size(), 1);
        // The box names the full path, the reason, then the Banco de Dados key that chose the
        // file.
        EXPECT_EQ(station.boxes.at(0).text,
                  QStringLiteral("ERRO 3024 - %1: %2 %3) na linha 0 em Form_Load ")
                      .arg(station.folder.path() + QStringLiteral("/dados/database.sqlite"), c.reason,
                           keyPlace(QStringLiteral("Banco de Dados"), station.folder)));
        EXPECT_EQ(station.folder.readFile(QStringLiteral("dados/database.sqlite")), before);
        // No write-ahead log file appears beside it, so nothing switched the file to WAL
        // journaling.
        EXPECT_FALSE(QFile::exists(station.databaseFile() + QStringLiteral("-wal")));
    }
}

// An acesso.ini the station cannot use stops the start-up before any key is read: the box names
// the file, the system's reason and what to do, and the file keeps every byte.
TEST(Startup, AnUnusableSettingsFileIsNamedAndLeftAsItWas)
{
    using testing_support::ForbiddenFile;
    // Appended after the system's reason for both the unreadable and the unwritable file; the
    // missing file gets its own advice instead.
    const QString rights = QStringLiteral(" Dê ao usuário que executa a estação permissão de leitura e gravação nesse "
                                          "arquivo; nada foi gravado nele.");
    // Built by the same core function the station uses, so the expected text follows the system's
    // wording for EACCES.
    const QString denied = core::systemReason(EACCES);
    const struct
    {
        const char *name;
        std::optional<ForbiddenFile::Access> access; // the file is removed when unset
        QString text;                                // {arquivo} is the file's full path
    } cases[] = {
        {"missing", std::nullopt,
         "ERRO 53 - O arquivo de configurações {arquivo} não existe. Copie o acesso.ini da estação para essa pasta, ou "
         "indique a pasta da estação em CONTROLE_ACESSO_DIR."},
        {"unreadable", ForbiddenFile::Access::None,
         "ERRO 70 - O arquivo de configurações {arquivo} não pode ser lido (" + denied + ")." + rights},
        {"unwritable", ForbiddenFile::Access::ReadOnly,
         "ERRO 70 - O arquivo de configurações {arquivo} não pode ser gravado (" + denied + ")." + rights},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DemoStation station;
        const QString ini = station.folder.iniPath();
        // A value the start-up would otherwise write back: the default tolerance.
        station.set(QStringLiteral("Tolerancia checkin e agendamento 0"), QStringLiteral("x"));
        // Read before the file is restricted or removed, for the byte comparison after run().
        const QByteArray before = station.folder.readFile(QStringLiteral("acesso.ini"));
        if (!c.access) {
            // The missing case deletes the file; the other cases keep it and restrict access to
            // it.
            ASSERT_TRUE(QFile::remove(ini));
        }
        bool started = true;
        {
            // ForbiddenFile lives only around run(). Leaving the block restores access, which
            // readFile below needs.
            std::optional<ForbiddenFile> forbidden;
            if (c.access)
                forbidden.emplace(ini, *c.access);
            started = station.run();
        }
        EXPECT_FALSE(started);
        EXPECT_EQ(station.exitCode, 1);
        ASSERT_EQ(station.boxes.size(), 1);
        EXPECT_EQ(station.boxes.at(0).title, QStringLiteral("Catraca"));
        // The whole text is fixed: {arquivo} becomes the ini's path and the Form_Load tail is
        // appended.
        EXPECT_EQ(station.boxes.at(0).text,
                  QString(c.text).replace(QStringLiteral("{arquivo}"), ini) + QStringLiteral(" na linha 0 em Form_Load "));
        EXPECT_TRUE(station.services.calls.isEmpty()) << "no key read, nothing started";
        if (c.access) {
            EXPECT_EQ(station.folder.readFile(QStringLiteral("acesso.ini")), before);
        } else {
            // A missing acesso.ini is not created by the failed start.
            EXPECT_FALSE(QFile::exists(ini));
        }
    }
}

TEST(Startup, PassoFailureUnloadsTheWindowBeforeTheEnd)
{
    DemoStation failing;
    failing.set(QStringLiteral("Utilizar catraca PASSO (SIM/NÃO)"), QStringLiteral("SIM"));
    // 5 selects the busy-port wording, where PassoPortNotFound gives "Porta não encontrada".
    failing.services.startComResult = 5;
    EXPECT_FALSE(failing.run());
    ASSERT_EQ(failing.boxes.size(), 1);
    EXPECT_EQ(failing.boxes.at(0).text, QStringLiteral("Erro 5 na abertura da porta de comunicação!\r\nPorta Ocupada. "
                                                       "Verifique se outra aplicação não está utilizando a porta."));
    // The main window was unloaded through the services on this failure path.
    EXPECT_TRUE(failing.services.calls.contains(QStringLiteral("unload")));
}

TEST(Startup, PassoTerminalsStartWhenTheLineOpens)
{
    DemoStation station;
    station.set(QStringLiteral("Utilizar catraca PASSO (SIM/NÃO)"), QStringLiteral("SIM"));
    // StartCom's default 0 is stored as RetornoPasso, NTerm's 3 becomes the terminal count, and
    // the pending terminal starts at 1.
    ASSERT_TRUE(station.run());
    EXPECT_EQ(station.state.RetornoPasso, 0);
    EXPECT_EQ(station.state.TerminalPassoPendente, 1);
    EXPECT_EQ(station.state.QtdeTerminaisPasso, 3);
}

TEST(Startup, YesNoKeysAndDefaults)
{
    struct Case
    {
        QString value;
        bool on;
    };
    // Both keys read the same way. Only NÃO, in either case and even with blanks around it, turns
    // them off. An empty value, NAO without the tilde, and an unknown word such as talvez all
    // leave them on.
    const QList<Case> cases = {{"", true},       {"SIM", true}, {"NÃO", false},  {"não", false},
                               {" NÃO ", false}, {"NAO", true}, {"talvez", true}};
    for (const Case &c : cases) {
        DemoStation station;
        station.set(QStringLiteral("ENTER automático no sexto dígito (SIM/NÃO)"), c.value);
        station.set(QStringLiteral("Finalizar o acesso no pulso rebote da catraca (SIM/NÃO)"), c.value);
        ASSERT_TRUE(station.run()) << c.value.toStdString();
        EXPECT_EQ(station.state.EnterAutomatico, c.on) << c.value.toStdString();
        EXPECT_EQ(station.state.FinalizarNoRebote, c.on) << c.value.toStdString();
        // The TpoApaga label gains a leading "* " when these keys are off.
        EXPECT_EQ(station.label("TpoApaga")->text(), c.on ? QStringLiteral("PASS 10") : QStringLiteral("* PASS 10"))
            << c.value.toStdString();
    }
}

TEST(Startup, StationKeysSetTheWindow)
{
    DemoStation station;
    // Lets the password box take 20 characters instead of 6.
    station.set(QStringLiteral("cartao em modo teclado (SIM/NÃO)"), QStringLiteral("SIM"));
    station.set(QStringLiteral("Habilitar botão de liberação (SIM/NÃO)"), QStringLiteral("SIM"));
    station.set(QStringLiteral("Controlar somente usuários (SIM/NÃO)"), QStringLiteral("SIM"));
    station.set(QStringLiteral("Mostrar em tela o LOG de comunicação (SIM/NÃO)"), QStringLiteral("SIM"));
    station.set(QStringLiteral("Desativar transmissão Rodozor (SIM/NÃO)"), QStringLiteral("SIM"));
    station.set(QStringLiteral("Utilizar lógica invertida (SIM/NÃO)"), QStringLiteral("SIM"));
    // Y is no port. The turnstile line is skipped, LblLogica shows WINSOCK OFF, and the device
    // stays closed even with inverted logic on.
    station.set(QStringLiteral("Porta de Leitura da Catraca"), QStringLiteral("Y"));
    station.set(QStringLiteral("Top do formPrincipal"), QStringLiteral("1500"));
    // A Left that is not a number leaves x at 0, while a Top of 1500 places the window at
    // twips(1500).
    station.set(QStringLiteral("Left do formPrincipal"), QStringLiteral("abc"));
    // The second code for digit 0 lands at index 9 and the one for digit 1 at index 0.
    station.set(QStringLiteral("Código ASCII da segunda tecla para 0"), QStringLiteral("48"));
    station.set(QStringLiteral("Código ASCII da segunda tecla para 1"), QStringLiteral("49"));
    // livre = 1 turns Flag from N to L. A clearing time of 0 seconds gives "PASS N", no TimerClear
    // call and ApagaNumerosAtivo false.
    station.execute(QStringLiteral("UPDATE \"configurações\" SET livre = 1, Tempoemsegundosparaapagarnumeros = 0"));
    ASSERT_TRUE(station.run());

    EXPECT_EQ(station.window.txtSenha()->maxLength(), 20);
    EXPECT_TRUE(station.window.fechaButton(1)->isEnabled());
    EXPECT_FALSE(station.label("LblApenasUsuarios")->isHidden());
    EXPECT_TRUE(station.window.logBoxesVisible());
    EXPECT_FALSE(station.label("LblLogica")->isHidden());
    EXPECT_EQ(station.label("LblLogica")->text(), QStringLiteral("WINSOCK OFF"))
        << "the turnstile line is skipped on Y";
    EXPECT_FALSE(station.port(core::StationPorts::Port::Turnstile).isOpen());
    EXPECT_EQ(station.window.y(), core::twips(1500));
    EXPECT_EQ(station.window.x(), 0);
    EXPECT_EQ(station.state.CodigosTeclaDigito[0], QStringLiteral("49"));
    EXPECT_EQ(station.state.CodigosTeclaDigito[9], QStringLiteral("48"));
    EXPECT_EQ(station.window.label(core::Screen::Label::Flag), QStringLiteral("L"));
    EXPECT_EQ(station.label("TpoApaga")->text(), QStringLiteral("PASS N"));
    EXPECT_FALSE(station.state.ApagaNumerosAtivo);
    EXPECT_FALSE(station.services.calls.join(' ').contains(QStringLiteral("TimerClear")));
}

TEST(Startup, LongTimesWorkBeyondSixteenBits)
{
    DemoStation station;
    // 40000 ms and 33 s (33000 ms) both exceed 32767, the largest signed 16-bit value, and the
    // timers must take them whole.
    station.set(QStringLiteral("Intervalo de rolagem do News (1000/x segundos)"), QStringLiteral("40000"));
    station.execute(QStringLiteral("UPDATE \"configurações\" SET Tempoemsegundosparaapagarnumeros = 33"));
    ASSERT_TRUE(station.run());
    EXPECT_EQ(station.window.deviceTickTimer()->interval(), 40000);
    EXPECT_TRUE(station.services.calls.contains(QStringLiteral("TimerClear 33000")));
    EXPECT_EQ(station.label("TpoApaga")->text(), QStringLiteral("PASS 33"));

    DemoStation still;
    // 0 leaves the banner timer stopped rather than ticking with a zero interval.
    still.set(QStringLiteral("Intervalo de rolagem do News (1000/x segundos)"), QStringLiteral("0"));
    ASSERT_TRUE(still.run());
    EXPECT_FALSE(still.window.deviceTickTimer()->isActive()) << "0 leaves the banner timer without ticks";
}

TEST(Startup, CardProgramStartsWithoutAShellAfterItsMailboxIsEmptied)
{
    DemoStation station;
    // A blank in the file name checks that the path reaches startProgram as one program and is not
    // split apart.
    station.folder.writeFile(QStringLiteral("Cartao App.sh"), "#!/bin/sh\n");
    const QString program = station.folder.file(QStringLiteral("Cartao App.sh"));
    station.set(QStringLiteral("Aplicativo de execução via registro"), program);
    ASSERT_TRUE(station.run());
    EXPECT_EQ(station.state.AplicativoViaRegistro, program) << "the path keeps its case";
    // Index 0 is MostraToleranciaCheckin. The card-program poller and the program's start follow
    // it directly, with no arguments.
    EXPECT_EQ(station.services.calls.mid(1, 2),
              QStringList({"TimerRegistro", QStringLiteral("start %1 []").arg(program)}));
    // The CARTAO value under CARTAO\CARTAO reads empty after start-up.
    EXPECT_EQ(core::LeRegistro(QStringLiteral("CARTAO\\CARTAO"), QStringLiteral("CARTAO")), QString());
}

TEST(Startup, ClassLogValidationAndFlaggedClasses)
{
    DemoStation station;
    station.set(QStringLiteral("Validação de horarios via log de turmas (SIM/NÃO)"), QStringLiteral("SIM"));
    station.set(QStringLiteral("Tolerância entrada em minutos"), QStringLiteral("15"));
    // A tolerance that is not a number reads as 0.
    station.set(QStringLiteral("Tolerância saida em minutos"), QStringLiteral("muito"));
    station.set(QStringLiteral("Liberar somente turmas sinalizadas (SIM/NÃO)"), QStringLiteral("SIM"));
    station.execute(QStringLiteral("DELETE FROM turmas"));
    // Rows 7 and 3 carry a nonzero SetorM; 5 with 0 and 9 with NULL do not.
    station.execute(
        QStringLiteral("INSERT INTO turmas (\"código\", SetorM) VALUES (7, -1), (3, 1), (5, 0), (9, NULL)"));
    ASSERT_TRUE(station.run());
    EXPECT_TRUE(station.state.ValidarHorarioPorLogTurmas);
    EXPECT_EQ(station.state.ToleranciaEntradaTurma, 15);
    EXPECT_EQ(station.state.ToleranciaSaidaTurma, 0);
    // Only the flagged codes remain, listed as "3,7" although 7 was inserted first.
    EXPECT_EQ(station.state.TurmasSinalizadas, QStringLiteral("3,7"));
}

// Four stations, each with one mix of the two partner services' keys, licence rows and folders,
// then the mask checked on its own.
TEST(Startup, PartnerSetUpChecksTheFolderAndTheServiceKeysAndMasksTheTotalPassKey)
{
    const QString gympass = QStringLiteral("Utilizar a validação online GymPass (SIM/NÃO)");
    const QString totalpass = QStringLiteral("Utilizar a validação online TotalPass (SIM/NÃO)");
    const QString gympassAddress = QStringLiteral("Endereço do serviço GymPass");
    const QString totalpassAddress = QStringLiteral("Endereço do serviço TotalPass");
    const QString gympassToken = QStringLiteral("Token de acesso GymPass");
    const auto missing = [](const QString &what) {
        return what + QStringLiteral(". por favor, contate o suporte técnico trevallinor.");
    };
    {
        // Everything is in place: an https address in mixed case, a token, and both folders.
        DemoStation station;
        station.set(gympass, QStringLiteral("SIM"));
        station.set(totalpass, QStringLiteral("SIM"));
        station.set(gympassAddress, QStringLiteral("https://Validacao.Gympass.example/"));
        station.set(gympassToken, QStringLiteral("eyJ.token.Secreto"));
        station.set(totalpassAddress, QStringLiteral("https://api.totalpass.example"));
        station.execute(QStringLiteral("UPDATE \"licença\" SET GymNumber = '4321', TipoConexaoGympass = 3, "
                                       "TotalPass = 'chave-secreta-9876', TotalPassCodIntegracao = '55'"));
        station.folder.makeDir(QStringLiteral("GymPass"));
        station.folder.makeDir(QStringLiteral("TotalPass"));
        ASSERT_TRUE(station.run());
        EXPECT_EQ(station.state.GymNumber, QStringLiteral("4321"));
        // The licence row holds 3, but the state holds 1 here, while the second station keeps its
        // 2.
        EXPECT_EQ(station.state.TipoConexaoGympass, 1);
        EXPECT_EQ(station.label("LblGymPass")->text(),
                  QStringLiteral("Validação online gympass ativada {4321} conexão em modo xmlhttp"));
        EXPECT_EQ(station.state.ChaveApiTotalPass, QStringLiteral("chave-secreta-9876"));
        // "chave-secreta-9876" has 18 characters, so it shows as 14 asterisks followed by its last
        // 4.
        EXPECT_EQ(station.label("LblTotalPass")->text(),
                  QStringLiteral("Validação online totalpass ativada {55 | **************9876}"));
    }
    {
        DemoStation station;
        station.set(gympass, QStringLiteral("SIM"));
        station.set(totalpass, QStringLiteral("SIM"));
        station.set(gympassAddress, QStringLiteral("http://validacao.gympass.example"));
        station.set(gympassToken, QStringLiteral("eyJ.token"));
        station.execute(QStringLiteral("UPDATE \"licença\" SET GymNumber = '4321', TipoConexaoGympass = 2, "
                                       "TotalPass = 'chave', TotalPassCodIntegracao = '55'"));
        station.folder.makeDir(QStringLiteral("GymPass"));
        ASSERT_TRUE(station.run());
        EXPECT_EQ(station.state.TipoConexaoGympass, 2) << "set whatever the checks find";
        EXPECT_EQ(station.label("LblGymPass")->text(),
                  missing(QStringLiteral("Não foi configurado o endereço do serviço gympass")))
            << "an address that is not https counts as missing";
        // A failed check paints the label red.
        EXPECT_EQ(station.label("LblGymPass")->palette().color(QPalette::WindowText), QColor(Qt::red));
        // With no folder for the second service, its key is not kept in the state.
        EXPECT_EQ(station.label("LblTotalPass")->text(),
                  missing(QStringLiteral("Não foi localizada a pasta de armazenamento totalpass")));
        EXPECT_TRUE(station.state.ChaveApiTotalPass.isEmpty());
    }
    {
        DemoStation station;
        station.set(gympass, QStringLiteral("SIM"));
        station.set(totalpass, QStringLiteral("SIM"));
        // No token this time, and no address for the second service.
        station.set(gympassAddress, QStringLiteral("https://validacao.gympass.example"));
        station.execute(QStringLiteral("UPDATE \"licença\" SET GymNumber = '4321', "
                                       "TotalPass = 'chave', TotalPassCodIntegracao = '55'"));
        station.folder.makeDir(QStringLiteral("GymPass"));
        station.folder.makeDir(QStringLiteral("TotalPass"));
        ASSERT_TRUE(station.run());
        EXPECT_EQ(station.state.GymNumber, QStringLiteral("4321"));
        EXPECT_EQ(station.label("LblGymPass")->text(),
                  missing(QStringLiteral("Não foi configurado o token de acesso gympass")));
        EXPECT_EQ(station.label("LblTotalPass")->text(),
                  missing(QStringLiteral("Não foi configurado o endereço do serviço totalpass")));
        EXPECT_TRUE(station.state.ChaveApiTotalPass.isEmpty());
        // Both the key and the integration code stay empty when the address is missing.
        EXPECT_TRUE(station.state.TotalPassCodIntegracao.isEmpty());
    }
    {
        DemoStation station;
        station.set(totalpass, QStringLiteral("SIM"));
        // An integration code made only of blanks counts as empty.
        station.execute(QStringLiteral("UPDATE \"licença\" SET TotalPass = 'chave', TotalPassCodIntegracao = '  '"));
        ASSERT_TRUE(station.run());
        EXPECT_TRUE(station.label("LblTotalPass")->text().isEmpty()) << "a key without its code shows nothing";
        EXPECT_TRUE(station.state.ChaveApiTotalPass.isEmpty());
    }
    // A three-character key is masked whole.
    EXPECT_EQ(Startup::maskedKey(QStringLiteral("abc")), QStringLiteral("***"));
}

TEST(Startup, OtherUnitsTemplatesWithTheAccountFromTheSettings)
{
    // Runs once with the template table present and once without it.
    for (const bool tableExists : {true, false}) {
        DemoStation station;
        station.services.templateTableExists = tableExists;
        // Only the password changes. The user and the database keep their key defaults, which the
        // account must carry.
        station.set(core::key::DataCenterPassword.name(), QStringLiteral("Outra-Senha"));
        station.execute(QStringLiteral("UPDATE \"licença\" SET Integracao = 1, empresa = ' Unidade Centro ', "
                                       "BancoDeDados = 'RedeFit'"));
        station.execute(QStringLiteral("UPDATE \"configurações_2\" SET NumIntegr = 4"));
        ASSERT_TRUE(station.run());

        const core::StationState &state = station.state;
        // The licence's company name comes back trimmed and upper-cased, and its database name
        // lower-cased as the prefix.
        EXPECT_EQ(state.NomeUnidade, QStringLiteral("UNIDADE CENTRO"));
        EXPECT_EQ(state.PrefixoDataCenter, QStringLiteral("redefit"));
        EXPECT_EQ(state.NumeroIntegracao, QStringLiteral("4"));
        EXPECT_EQ(station.services.account.UsuarioDataCenter, core::key::DataCenterUser.defaultValue());
        EXPECT_EQ(station.services.account.SenhaDataCenter, QStringLiteral("Outra-Senha"));
        EXPECT_EQ(station.services.account.BancoDataCenter, core::key::DataCenterDatabase.defaultValue());
        // 42 from CarregaDigitaisIntegracao when the table exists, 0 otherwise, on both the state
        // and the status line.
        EXPECT_EQ(state.QtdeDigitaisIntegracao, tableExists ? 42 : 0);
        EXPECT_EQ(station.infoExtra(), QStringLiteral("Índice do buffer = %1").arg(tableExists ? 42 : 0));
        if (tableExists) {
            EXPECT_TRUE(station.boxes.isEmpty());
        } else {
            ASSERT_EQ(station.boxes.size(), 1);
            // The box names the database upper-cased as REDEFIT, while the prefix above is
            // lower-cased.
            EXPECT_EQ(station.boxes.at(0).text,
                      QStringLiteral("Falha na localização do banco de dados 'REDEFIT' no "
                                     "DataCenter.\r\nPor favor, consulte o suporte técnico."));
        }
    }
}

// A table probe the data centre did not answer finds nothing absent: no box, and the status line
// says that the other units are not loaded while they are tried again.
TEST(Startup, ATableProbeTheDataCentreDidNotAnswerShowsNoBox)
{
    DemoStation station;
    station.services.templateTableExists = false;
    // The table seems missing, but the other units are still pending, so the absence gives no box.
    station.services.otherUnitsAway = true;
    station.execute(QStringLiteral("UPDATE \"licença\" SET Integracao = 1, BancoDeDados = 'RedeFit'"));
    ASSERT_TRUE(station.run());
    EXPECT_TRUE(station.boxes.isEmpty());
    EXPECT_TRUE(station.infoExtra().startsWith(QStringLiteral("Índice do buffer = 0 [outras unidades não carregadas")))
        << station.infoExtra().toStdString();
}

TEST(Startup, SerialDevicesOpenOnTheirPorts)
{
    // Three pseudo-terminals give device paths that really open.
    PseudoTerminal keypad;
    PseudoTerminal cardReader;
    PseudoTerminal turnstile;
    ASSERT_FALSE(keypad.path().isEmpty());
    DemoStation station;
    station.set(QStringLiteral("Porta de Leitura do teclado"), keypad.path());
    // Read as 4800 baud, even parity, 7 data bits and 2 stop bits, each checked on the port below.
    station.set(QStringLiteral("Configurações de Teclado"), QStringLiteral("4800,E,7,2"));
    station.set(QStringLiteral("Teclado SMAK (SIM/NÃO)"), QStringLiteral("SIM"));
    station.set(QStringLiteral("Porta de leitura para cartão Wiegand"), cardReader.path());
    station.set(QStringLiteral("Porta de Leitura da Catraca"), turnstile.path());
    station.set(QStringLiteral("Utilizar lógica invertida (SIM/NÃO)"), QStringLiteral("SIM"));
    ASSERT_TRUE(station.run());

    using Port = core::StationPorts::Port;
    const QSerialPort &keypadPort = station.port(Port::Keypad);
    ASSERT_TRUE(keypadPort.isOpen());
    EXPECT_EQ(keypadPort.baudRate(), 4800);
    EXPECT_EQ(keypadPort.parity(), QSerialPort::EvenParity);
    EXPECT_EQ(keypadPort.dataBits(), QSerialPort::Data7);
    EXPECT_EQ(keypadPort.stopBits(), QSerialPort::TwoStop);
    // The bytes the keypad's device received from the station during start-up.
    EXPECT_EQ(keypad.received(), QByteArray("\x0F\r\n"));
    // The status line repeats the keypad's path and settings, with {SMAK} since that key is on.
    EXPECT_EQ(station.infoExtra(), QStringLiteral("Teclado serial %1 4800,E,7,2 {SMAK}").arg(keypad.path()));

    ASSERT_TRUE(station.port(Port::CardReader).isOpen());
    // No speed key for the card reader is set, and it opens at 9600.
    EXPECT_EQ(station.port(Port::CardReader).baudRate(), 9600);

    const QSerialPort &line = station.port(Port::Turnstile);
    ASSERT_TRUE(line.isOpen());
    // Inverted logic opens the turnstile line with hardware flow control and shows LblLogica and
    // PulsoON.
    EXPECT_EQ(line.flowControl(), QSerialPort::HardwareControl);
    EXPECT_FALSE(station.label("LblLogica")->isHidden());
    EXPECT_EQ(station.label("LblLogica")->text(), QStringLiteral("LÓGICA INVERTIDA"));
    EXPECT_FALSE(station.label("PulsoON")->isHidden());

    // Right after MostraToleranciaCheckin come the card-reader poller, then the keypad poller.
    EXPECT_EQ(station.services.calls.mid(1, 2), QStringList({"TimerCartao", "TimerTeclado"}));
    EXPECT_TRUE(station.boxes.isEmpty());
}

TEST(Startup, ActuarAndTecnibraLines)
{
    PseudoTerminal sensors;
    {
        DemoStation station;
        // With both the actuar and the TECNIBRA keys on, the sensor line opens and the turnstile
        // line stays closed.
        station.set(QStringLiteral("Catraca actuar (SIM/NÃO)"), QStringLiteral("SIM"));
        station.set(QStringLiteral("Modo de funcionamento (0,1,2)"), QStringLiteral("2"));
        station.set(QStringLiteral("Porta de leitura da catraca actuar"), sensors.path());
        station.set(QStringLiteral("Catraca TECNIBRA (SIM/NÃO)"), QStringLiteral("SIM"));
        ASSERT_TRUE(station.run());
        EXPECT_TRUE(station.port(core::StationPorts::Port::Actuar).isOpen());
        // The mode key's value is kept as text.
        EXPECT_EQ(station.state.ModoActuar, QStringLiteral("2"));
        EXPECT_TRUE(station.services.calls.contains(QStringLiteral("TimerActuar")));
        EXPECT_EQ(station.infoExtra(), QStringLiteral("Catraca actuar"));
        EXPECT_FALSE(station.port(core::StationPorts::Port::Turnstile).isOpen()) << "no line with Actuar";
    }
    {
        DemoStation station;
        // Without the actuar key, the TECNIBRA key opens the turnstile port and shows a message
        // asking for the arm to be turned.
        station.set(QStringLiteral("Porta de Leitura da Catraca"), sensors.path());
        station.set(QStringLiteral("Catraca TECNIBRA (SIM/NÃO)"), QStringLiteral("SIM"));
        ASSERT_TRUE(station.run());
        EXPECT_TRUE(station.port(core::StationPorts::Port::Turnstile).isOpen());
        EXPECT_EQ(station.label("LblLogica")->text(), QStringLiteral("TECNIBRA"));
        EXPECT_EQ(station.window.lblMensagem()->text(),
                  QStringLiteral("POR FAVOR, GIRE O BRAÇO DA CATRACA ATÉ O TRANCAMENTO"));
    }
}

// An absent port gives its box and the start-up goes on without the device; the box, the error
// log and the status line name the device, the system's reason, the key and the file.
TEST(Startup, AbsentPortsGiveTheirBoxAndTheStartUpGoesOn)
{
    DemoStation station;
    // An absent /dev path and a COM number with no device: each gives its own box, but neither
    // stops the start-up.
    station.set(QStringLiteral("Porta de leitura para cartão Wiegand"), QStringLiteral("/dev/ttyNoSuchReader"));
    station.set(QStringLiteral("Porta de Leitura do teclado"), QStringLiteral("250"));
    ASSERT_TRUE(station.run());
    const QString missing = core::systemReason(ENOENT);
    const QString reader =
        QStringLiteral("Não foi localizada a porta definida para utilização de leitor de cartão Wiegand "
                       "{/dev/ttyNoSuchReader} (/dev/ttyNoSuchReader: %1), essa opção não será utilizada. "
                       "(chave \"Porta de leitura para cartão Wiegand\" da seção \"Geral\" em %2)")
            .arg(missing, station.folder.iniPath());
    // COM250 is opened as /dev/ttyS249, one less than the COM number.
    const QString keypad = QStringLiteral("Não foi localizada a porta definida para utilização de teclado de senha "
                                          "{COM250} (/dev/ttyS249: %1), essa opção não será utilizada. (chave "
                                          "\"Porta de Leitura do teclado\" da seção \"Geral\" em %2)")
                               .arg(missing, station.folder.iniPath());
    // The boxes come card reader first, then keypad.
    ASSERT_EQ(station.boxes.size(), 2);
    EXPECT_EQ(station.boxes.at(0).title, QStringLiteral("Controle de acesso com leitora de cartão wiegand"));
    EXPECT_EQ(station.boxes.at(0).text, reader);
    EXPECT_EQ(station.boxes.at(1).title, QStringLiteral("Controle de acesso com teclado serial para senha"));
    EXPECT_EQ(station.boxes.at(1).text, keypad);
    // The log's lines, cut to its length, keep the start of the reason and the key and file.
    const QStringList logged = station.folder.errorLog();
    ASSERT_EQ(logged.size(), 2);
    for (qsizetype i = 0; i < logged.size(); ++i) {
        const QString &text = i == 0 ? reader : keypad;
        // From " (chave" to the end: the key, the section and the file.
        const QString place = text.mid(text.lastIndexOf(QStringLiteral(" (chave")));
        // Log lines may be cut, so only the start is required after "(8002) ". indexOf finds the
        // colon, and +4 keeps ": " plus the reason's first two characters.
        EXPECT_TRUE(logged[i].startsWith(QStringLiteral("(8002) ") + text.left(text.indexOf(QStringLiteral(": ")) + 4)))
            << logged[i].toStdString();
        EXPECT_TRUE(logged[i].endsWith(place + QStringLiteral(" :: Form_Load"))) << logged[i].toStdString();
    }
    // The status line shows the first message and counts the other one in the log.
    EXPECT_EQ(station.infoExtra(), reader + QStringLiteral(" [e mais 1 no log de erros]"));
    // Devices that did not open start no poller.
    EXPECT_FALSE(station.services.calls.contains(QStringLiteral("TimerCartao")));
    EXPECT_FALSE(station.services.calls.contains(QStringLiteral("TimerTeclado")));
    // The station is ready despite both boxes.
    EXPECT_TRUE(station.ready());
}

// A known key outside the first section "Geral" (appended after the error log, in a section of
// its own, in a second "Geral") is not read; each one is named in the error log, with the section
// it stands in and the one it belongs to, and the first on the status line.
TEST(Startup, AKnownKeyInAnotherSectionIsNamedAndNotRead)
{
    DemoStation station;
    // Three misplaced known keys: one in the error-log section, one in another section beside a
    // key the station does not know, and one in a second Geral spelt GERAL. The unknown key is not
    // among the misplaced ones.
    station.folder.appendToFile(QStringLiteral("acesso.ini"),
                                "[Log de erros]\r\n2026-03-09 08:00:00=(0) linha antiga :: Form_Load\r\n"
                                "IPs autorizados para comandos UDP=192.168.0.9\r\n"
                                "[Outra]\r\nnro da catraca=7\r\nChave que a estação não conhece=1\r\n"
                                "[GERAL]\r\nFotos=c:\\outras\\\r\n");
    ASSERT_TRUE(station.run());
    const QString file = station.folder.iniPath();
    const QStringList expected = {
        QStringLiteral("Configuração fora do lugar e não lida: \"IPs autorizados para comandos UDP\" está na seção "
                       "\"Log de erros\", e pertence à seção \"Geral\" (chave \"IPs autorizados para comandos UDP\" "
                       "da seção \"Log de erros\" em %1)")
            .arg(file),
        QStringLiteral("Configuração fora do lugar e não lida: \"nro da catraca\" está na seção \"Outra\", e pertence "
                       "à seção \"Geral\" (chave \"nro da catraca\" da seção \"Outra\" em %1)")
            .arg(file),
        QStringLiteral("Configuração fora do lugar e não lida: \"Fotos\" está numa seção \"GERAL\" repetida, e "
                       "pertence à primeira seção \"Geral\" (chave \"Fotos\" da seção \"GERAL\" em %1)")
            .arg(file)};
    // The status line below shows the first of these lines and counts the other two.
    QStringList logged = station.folder.errorLog().filter(QStringLiteral("fora do lugar"));
    for (QString &line : logged)
        line = line.mid(4).chopped(QStringLiteral(" :: Form_Load").size()); // "(0) ", " :: Form_Load"
    EXPECT_EQ(logged, expected);
    EXPECT_EQ(station.infoExtra(), expected.first() + QStringLiteral(" [e mais 2 no log de erros]"));
    // Neither misplaced value reached its key: the sender list stays empty and the photo folder is
    // not the appended one.
    EXPECT_EQ(core::key::AllowedCommandSenders.value(), QString());
    EXPECT_NE(core::key::PhotoFolder.folder(), QStringLiteral("c:/outras/"));
}

// A port that exists but does not open ends the start-up with a box naming the device, the
// system's reason, the key and the file; the error log gets the same line.
TEST(Startup, APortThatDoesNotOpenNamesTheDeviceTheReasonAndTheKey)
{
    PseudoTerminal keypad;
    // Holding the pseudo-terminal open from this QSerialPort makes the station's own open fail
    // with the lock error.
    QSerialPort holder(keypad.path()); // another program holds the keypad's port
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    const QString busy =
        QStringLiteral("Permission error while locking the device (a porta está em uso por outro programa)");
    const struct
    {
        const char *name;
        QList<QPair<QString, QString>> keys;
        QString text; // {chave}: the first key's place
    } cases[] = {
        {"keypad held by another program",
         {{"Porta de Leitura do teclado", keypad.path()}},
         QStringLiteral("Falha na abertura da porta serial %1 definida para acionamento de teclado: %2 {chave})")
             .arg(keypad.path(), busy)},
        {"Actuar sensors on a device that is not there",
         {{"Porta de leitura da catraca actuar", "/dev/ttyNaoExiste"}, {"Catraca actuar (SIM/NÃO)", "SIM"}},
         QStringLiteral("ERRO 8002 - Falha na abertura da porta serial /dev/ttyNaoExiste: No such file or directory "
                        "{chave}) na linha 0 em Form_Load ")},
        {"inverted logic on a port number",
         {{"Porta de Leitura da Catraca", "250"}, {"Utilizar lógica invertida (SIM/NÃO)", "SIM"}},
         QStringLiteral("ERRO 8002 - Falha na abertura da porta serial COM250 (/dev/ttyS249): No such file or "
                        "directory {chave}) na linha 0 em Form_Load ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DemoStation station;
        for (const auto &[key, value] : c.keys)
            station.set(key, value);

        EXPECT_FALSE(station.run());
        ASSERT_EQ(station.boxes.size(), 1);
        EXPECT_EQ(station.boxes.at(0).title, QStringLiteral("Catraca"));
        // keyPlace of the first key, the one that names the port.
        const QString place = keyPlace(c.keys.first().first, station.folder);
        QString expected = c.text;
        expected.replace(QStringLiteral("{chave}"), place);
        // The keypad case's box has neither the ERRO 8002 prefix nor the Form_Load tail; the other
        // two cases have both.
        EXPECT_EQ(station.boxes.at(0).text, expected);
        const QStringList logged = station.folder.errorLog();
        // One log line, naming the failure and the same key place.
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged.first().contains(QStringLiteral("Falha na abertura da porta serial")));
        EXPECT_TRUE(logged.first().contains(place)) << logged.first().toStdString();
    }
}

// Every serial port the settings name is opened at start-up: one the station may not open (a
// port of the group dialout, the user outside it) stops it with the box naming the device, the
// system's reason, what to do, the key and the file.
TEST(Startup, EachSerialPortTheStationMayNotOpenStopsTheStartUp)
{
    using testing_support::RefusedPort;
    PseudoTerminal port;
    ASSERT_FALSE(port.path().isEmpty());
    // Appended to the reason for a refused port, just before the key's place.
    const QString dialout = QStringLiteral(" (o usuário da estação precisa pertencer ao grupo dialout)");
    const QString Turnstile = QStringLiteral("Porta de Leitura da Catraca");
    const struct
    {
        const char *name;
        QList<QPair<QString, QString>> keys; // the port's key first
        bool keypad;                         // the keypad's own box
    } cases[] = {
        {"plain pulse", {{Turnstile, port.path()}}, false},
        {"inverted logic", {{Turnstile, port.path()}, {"Utilizar lógica invertida (SIM/NÃO)", "SIM"}}, false},
        {"Tecnibra serial", {{Turnstile, port.path()}, {"Catraca TECNIBRA (SIM/NÃO)", "SIM"}}, false},
        {"Actuar sensors", {{"Porta de leitura da catraca actuar", port.path()}, {"Catraca actuar (SIM/NÃO)", "SIM"}},
         false},
        {"card reader", {{"Porta de leitura para cartão Wiegand", port.path()}}, false},
        {"keypad", {{"Porta de Leitura do teclado", port.path()}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DemoStation station;
        for (const auto &[key, value] : c.keys)
            station.set(key, value);
        bool started = true;
        {
            // RefusedPort denies the port only inside this block, around run().
            const RefusedPort refused(port.path());
            started = station.run();
        }

        EXPECT_FALSE(started);
        EXPECT_EQ(station.exitCode, 1);
        ASSERT_EQ(station.boxes.size(), 1);
        EXPECT_EQ(station.boxes.at(0).title, QStringLiteral("Catraca"));
        const QString &text = station.boxes.at(0).text;
        const QString place = keyPlace(c.keys.first().first, station.folder);
        // The keypad's box opens with its own wording; every other port uses ERRO 8002.
        const QString opening = c.keypad ? QStringLiteral("Falha na abertura da porta serial %1 definida para "
                                                          "acionamento de teclado: ")
                                         : QStringLiteral("ERRO 8002 - Falha na abertura da porta serial %1: ");
        EXPECT_TRUE(text.startsWith(opening.arg(port.path()))) << text.toStdString();
        // The advice comes just before the key's place, separated from it by one blank.
        EXPECT_TRUE(text.contains(dialout + QLatin1Char(' ') + place)) << text.toStdString();
        const QStringList logged = station.folder.errorLog();
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged.first().contains(dialout)) << logged.first().toStdString();
        // The turnstile line is not left open in any case.
        EXPECT_FALSE(station.port(core::StationPorts::Port::Turnstile).isOpen());
    }

    // The plain pulse's port that opens is closed again: it opens at each release.
    DemoStation station;
    station.set(Turnstile, port.path());
    ASSERT_TRUE(station.run());
    EXPECT_TRUE(station.boxes.isEmpty());
    EXPECT_FALSE(station.port(core::StationPorts::Port::Turnstile).isOpen());
    // Opening and closing it again leaves nothing in the error log.
    EXPECT_TRUE(station.folder.errorLog().isEmpty());
}

// A photo or release folder that does not exist stops nothing: the error log names each with
// its key, the status line both folders and both keys, which stay in sight, and counts the
// log's second line.
TEST(Startup, MissingPhotoAndReleaseFoldersAreNamedAndTheStartGoesOn)
{
    DemoStation station;
    // {app.path} expands to the station folder. The photo folder gains a trailing slash, and the
    // release folder's backslashes become slashes, so "{app.path}\liberacoes\" is named
    // "<folder>/liberacoes/".
    station.set(QStringLiteral("Fotos"), QStringLiteral("{app.path}/Sem Fotos"));
    station.set(QStringLiteral("Liberação"), QStringLiteral("{app.path}\\liberacoes\\"));
    ASSERT_TRUE(station.run());
    // Missing folders give no box.
    EXPECT_TRUE(station.boxes.isEmpty());

    const QStringList expected = {
        QStringLiteral("Pasta das fotos não encontrada: %1/Sem Fotos/ %2)")
            .arg(station.folder.path(), keyPlace(QStringLiteral("Fotos"), station.folder)),
        QStringLiteral("Pasta de liberação não encontrada: %1/liberacoes/ %2)")
            .arg(station.folder.path(), keyPlace(QStringLiteral("Liberação"), station.folder))};
    const QString keys = QStringLiteral("(chaves \"Fotos\" e \"Liberação\" da seção \"Geral\" em ");
    // One status line names both folders and both keys together, then counts the log's second
    // line.
    EXPECT_EQ(station.infoExtra(),
              QStringLiteral("Pastas das fotos %1/Sem Fotos/ e de liberação %1/liberacoes/ não encontradas %2%3) [e "
                             "mais 1 no log de erros]")
                  .arg(station.folder.path(), keys, station.folder.iniPath()));
    // The label itself must keep both keys and the file's tail in view.
    const QString shown = station.window.findChild<QLabel *>(QStringLiteral("LblInfoExtra"))->text();
    EXPECT_TRUE(shown.contains(QStringLiteral(" (chaves \"Fotos\" e \"Liberação\" "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("acesso.ini) [e mais 1 no log de erros]"))) << shown.toStdString();
    const QStringList logged = station.folder.errorLog();
    ASSERT_EQ(logged.size(), 2);
    // Each log line begins with "(0) " followed by its own folder's message.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(logged.at(i).startsWith(QStringLiteral("(0) ") + expected.at(i))) << logged.at(i).toStdString();
}

// A take-backs' file the start-up cannot read is kept aside, and named on the status line as in
// the error log.
TEST(Startup, AnUnreadableTakeBacksFileIsNamedOnTheStatusLine)
{
    DemoStation station;
    // The take-backs file sits beside the database, under the name stationFileName gives it.
    const QString path = QFileInfo(station.databaseFile())
                             .dir()
                             .filePath(core::stationFileName(QStringLiteral("desfazer-pendente"), {},
                                                             QStringLiteral(".json")));
    QFile file(path);
    // A JSON array left open, so the file cannot be parsed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("{\"takeBacks\": [") > 0);
    file.close();
    ASSERT_TRUE(station.run());

    EXPECT_TRUE(station.infoExtra().startsWith(path + QStringLiteral(" não pôde ser lido")))
        << station.infoExtra().toStdString();
    EXPECT_TRUE(station.folder.errorLog().join(QLatin1Char('\n')).contains(path + QStringLiteral(" não pôde ser lido")));
    // Nothing remains under the file's name after start-up.
    EXPECT_FALSE(QFile::exists(path));
}
