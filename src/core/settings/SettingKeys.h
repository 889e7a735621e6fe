#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace core {

// One key of section "Geral" of "acesso.ini" and the way its value is taken. Every read goes
// to the file again, so a change made while the station runs counts at the key's next read;
// the values the start-up copies into the station's state keep what they read then.
class SettingKey
{
public:
    // Every key made is known by its name from then on (isKnown()).
    explicit SettingKey(QString name);

    const QString &name() const { return m_name; }
    // The value in the case it was written, "{app.path}" replaced; "" when missing.
    QString written() const;
    // The same value upper-cased.
    QString upperCased() const;
    bool isSet() const { return !written().isEmpty(); }
    void write(const QString &value) const;
    // Where a person fixes the key, as start-up failures name it: the key, its section and
    // the settings file's full path, noting a file that does not exist.
    QString place() const;
    // The same for several keys of the file: "chaves "A" e "B" da seção ...".
    static QString placeOf(const QList<const SettingKey *> &keys);
    // The place of the key in another section of the file, where it stands but is not read.
    QString placeIn(const QString &section) const;
    // Whether the station reads a key of this name (the case of its letters aside): the keys
    // made so far, and every key the key functions make.
    static bool isKnown(const QString &name);
    // Where a text that ends with a place in parentheses, as the complaints write it, has it:
    // the "(" that opens it, the end of the keys' names and the start of the file's path.
    struct PlaceInText
    {
        qsizetype opens = 0;
        qsizetype section = 0;
        qsizetype file = 0;
    };
    static std::optional<PlaceInText> placeAtEndOf(const QString &text);

    // The whole number from lowest to highest that text, read from this key, holds; otherwise
    // nothing, and complaint (when given) says what the key holds instead and where it is set,
    // for the error log and the status line.
    std::optional<int> wholeNumberIn(const QString &text, int lowest, int highest, QString *complaint) const;
    // The TCP port (1 to 65535) in text read from this key, the same way.
    std::optional<quint16> portIn(const QString &text, QString *complaint) const;
    // The TCP port that the key holds now.
    std::optional<quint16> port(QString *complaint) const { return portIn(written(), complaint); }

private:
    QString m_name;
};

// A yes/no key: on when it reads "SIM", or, for a few, on unless it reads "NÃO". Blanks and
// case are ignored.
class FlagKey : public SettingKey
{
public:
    enum class Reading { Sim, UnlessNao };
    explicit FlagKey(QString name, Reading reading = Reading::Sim) : SettingKey(std::move(name)), m_reading(reading) {}

    bool on() const;

private:
    Reading m_reading;
};

// A whole-number key with the value it takes when it holds no whole number.
class NumberKey : public SettingKey
{
public:
    NumberKey(QString name, int fallback) : SettingKey(std::move(name)), m_fallback(fallback) {}

    int value() const;
    int fallback() const { return m_fallback; }

private:
    int m_fallback;
};

// A folder key: the case it was written in, either separator accepted, ending with "/" so
// file names can be appended; "" when the key is empty.
class FolderKey : public SettingKey
{
public:
    using SettingKey::SettingKey;

    QString folder() const;
};

// A text key: upper-cased, or in the case it was written (Case::Kept). A key with a default
// reads the default while it is empty.
class TextKey : public SettingKey
{
public:
    enum class Case { Upper, Kept };
    explicit TextKey(QString name, Case letters = Case::Upper, QString whenEmpty = {})
        : SettingKey(std::move(name))
        , m_case(letters)
        , m_whenEmpty(std::move(whenEmpty))
    {
    }

    QString value() const;
    const QString &defaultValue() const { return m_whenEmpty; }

private:
    Case m_case;
    QString m_whenEmpty;
};

// The keys of "Geral" the station reads, each named once.
namespace key {

using Case = TextKey::Case;
using Reading = FlagKey::Reading;

// Station start-up and main window
inline const FolderKey DataFolder{QStringLiteral("Banco de Dados")};
inline const FolderKey PhotoFolder{QStringLiteral("Fotos")};
inline const TextKey SecondDatabaseName{QStringLiteral("Usar segundo banco de dados na pasta ziza de nome"),
                                        Case::Kept};
// The shared database on a MariaDB server; with "Servidor do banco de dados" empty it is the
// SQLite file of the data folder. The password is the server account's (never shown or logged).
inline const TextKey DatabaseServer{QStringLiteral("Servidor do banco de dados"), Case::Kept};
inline const TextKey DatabaseName{QStringLiteral("Nome do banco de dados"), Case::Kept, QStringLiteral("database")};
inline const TextKey DatabaseUser{QStringLiteral("Usuário do banco de dados"), Case::Kept};
inline const TextKey DatabasePassword{QStringLiteral("Senha do banco de dados"), Case::Kept, QStringLiteral("ziza")};
inline const TextKey DatabaseCaFile{QStringLiteral("Certificado CA do banco de dados"), Case::Kept};
inline const FlagKey SkipAddressCheck{QStringLiteral("Desativar a verificação do IP do computador (SIM/NÃO)")};
inline const FlagKey ProtocolStatusView{QStringLiteral("Modo de visualização de status TCP-IP (SIM/NÃO)")};
inline const FlagKey ProtocolLogOnScreen{QStringLiteral("Mostrar em tela o LOG de comunicação (SIM/NÃO)")};
inline const FlagKey ReleaseButton{QStringLiteral("Habilitar botão de liberação (SIM/NÃO)")};
inline const FlagKey StaffOnly{QStringLiteral("Controlar somente usuários (SIM/NÃO)")};
inline const TextKey WindowTop{QStringLiteral("Top do formPrincipal")};   // twips
inline const TextKey WindowLeft{QStringLiteral("Left do formPrincipal")}; // twips
inline const FlagKey BannerOn{QStringLiteral("Ligado (SIM/NÃO)")};
inline const TextKey BannerInterval{QStringLiteral("Intervalo de rolagem do News (1000/x segundos)")};
inline const TextKey BannerStep{QStringLiteral("Passada da mensagem (de 1 a 10)")};
inline const FlagKey NoAdvertisement{QStringLiteral("Desabilitar Aviso Murvo (SIM/NÃO)")};
inline const FlagKey CloudTemplatesOff{QStringLiteral("Desligar digitais em nuvem (SIM/NÃO)")};
// The account of the multi-unit template server.
inline const TextKey DataCenterHost{QStringLiteral("Servidor do DataCenter"), Case::Kept,
                                    QStringLiteral("datacenter.trevallinor.com.br")};
inline const TextKey DataCenterUser{QStringLiteral("Usuário do DataCenter"), Case::Kept,
                                    QStringLiteral("quarbentolami")};
inline const TextKey DataCenterPassword{QStringLiteral("Senha do DataCenter"), Case::Kept,
                                        QStringLiteral("bromve8253")};
inline const TextKey DataCenterDatabase{QStringLiteral("Banco do DataCenter"), Case::Kept,
                                        QStringLiteral("quarbentolami")};
inline const TextKey DataCenterCaFile{QStringLiteral("Certificado CA do DataCenter"), Case::Kept};

// Check-in partners and bookings
inline const FlagKey GympassOnline{QStringLiteral("Utilizar a validação online GymPass (SIM/NÃO)")};
inline const FlagKey TotalPassOnline{QStringLiteral("Utilizar a validação online TotalPass (SIM/NÃO)")};
inline const TextKey GympassAddress{QStringLiteral("Endereço do serviço GymPass"), Case::Kept};
inline const TextKey TotalPassAddress{QStringLiteral("Endereço do serviço TotalPass"), Case::Kept};
inline const TextKey GympassToken{QStringLiteral("Token de acesso GymPass"), Case::Kept};
inline const FlagKey CheckinOff{QStringLiteral("Desativar o uso do check-in (SIM/NÃO)")};
// Only members with a booking are let in.
inline const FlagKey OnlyBookedReleases{QStringLiteral("Utilizar SOMENTE liberações por agendamento (SIM/NÃO)")};
// In that mode, a member let in by check-in today may pass again all day.
inline const FlagKey FreeAfterCheckin{QStringLiteral("Acesso livre após acesso por check-in (SIM/NÃO)")};
// Minutes of tolerance before (index 0) and after (index 1) a booked time.
TextKey checkinTolerance(int index);
// The check-in store's server.
inline const TextKey CheckinHost{QStringLiteral("Servidor do check-in"), Case::Kept};
inline const TextKey CheckinPort{QStringLiteral("Porta do check-in"), Case::Kept, QStringLiteral("1433")};
inline const TextKey CheckinDriver{QStringLiteral("Driver ODBC do check-in"), Case::Kept, QStringLiteral("FreeTDS")};
inline const TextKey CheckinDatabase{QStringLiteral("Banco de dados do check-in"), Case::Kept,
                                     QStringLiteral("quarbentolami")};
inline const TextKey CheckinUser{QStringLiteral("Usuário do check-in"), Case::Kept, QStringLiteral("trevallinor")};
inline const TextKey CheckinPassword{QStringLiteral("Senha do check-in"), Case::Kept, QStringLiteral("kopr59")};

// Access decision
inline const FlagKey ZeroFilledPin{QStringLiteral("Preencher a senha com zeros a esquerda (SIM/NÃO)")};
inline const FolderKey ReleaseFolder{QStringLiteral("Liberação")};
inline const TextKey DailyReleaseFolder{QStringLiteral("Caminho para leitura de registro de liberação diária"),
                                        Case::Kept};
inline const FlagKey PeriodDays{QStringLiteral("Verificar a opção DIAS ACESSO PERÍODO (SIM/NÃO)")};
inline const FlagKey WeekDays{QStringLiteral("Verificar a opção DIAS ACESSO SEMANA (SIM/NÃO)")};
inline const FlagKey ClassLogValidation{QStringLiteral("Validação de horarios via log de turmas (SIM/NÃO)")};
inline const TextKey ClassEntryTolerance{QStringLiteral("Tolerância entrada em minutos")};
inline const TextKey ClassExitTolerance{QStringLiteral("Tolerância saida em minutos")};
inline const FlagKey FlaggedClassesOnly{QStringLiteral("Liberar somente turmas sinalizadas (SIM/NÃO)")};
inline const FlagKey ReleaseBookedMembers{QStringLiteral("Liberar alunos com agendamento no horario (SIM/NÃO)")};
inline const FlagKey ReleaseBookedMakeUps{QStringLiteral("Liberar alunos com reposição agendada (SIM/NÃO)")};
inline const FlagKey FirstNameOnly{QStringLiteral("Primeiro nome (SIM/NÃO)")};
// Points of a member's first access of the day; weekday in capitals, "DOMINGO" to "SÁBADO".
TextKey pointsPerAccess(const QString &weekday);

// Identification hand-off and release
inline const FlagKey Nickname{QStringLiteral("Preferencia Apelido (SIM/NÃO)")};
inline const FlagKey HistoryOff{QStringLiteral("Desativar reg histórico (SIM/NÃO)")};
inline const FlagKey TransmissionOff{QStringLiteral("Desativar transmissão Rodozor (SIM/NÃO)")};
inline const TextKey AccessLogPrefix{QStringLiteral("Pasta para gravação do log de acesso"), Case::Kept};
inline const TextKey ReleaseFile{QStringLiteral("Arquivo de liberação"), Case::Kept};
inline const TextKey CardProgram{QStringLiteral("Aplicativo de execução via registro"), Case::Kept};
inline const TextKey KolvarProgram{QStringLiteral("Aplicativo para caso específico KOLVAR-MG"), Case::Kept};
inline const TextKey WiegandAnswer{QStringLiteral("Retorno texto ao liberar cartão Wiegand"), Case::Kept};
inline const FlagKey ExternalRelease{QStringLiteral("Usar liberação externa (SIM/NÃO)")};
inline const TextKey AllowedCommandSenders{QStringLiteral("IPs autorizados para comandos UDP")};
inline const FlagKey EmulatedKeysOnly{QStringLiteral("Usar SOMENTE as teclas emuladas (SIM/NÃO)")};
inline const FlagKey EnterDisabled{QStringLiteral("Desabilitar ENTER (SIM/NÃO)")};
inline const TextKey KeypadPort{QStringLiteral("Porta de Leitura do teclado"), Case::Kept};
inline const TextKey KeypadLine{QStringLiteral("Configurações de Teclado"), Case::Upper, QStringLiteral("2400,N,8,1")};
inline const TextKey WiegandPort{QStringLiteral("Porta de leitura para cartão Wiegand"), Case::Kept};
inline const FlagKey CardAsKeyboard{QStringLiteral("cartao em modo teclado (SIM/NÃO)")};
inline const FlagKey AutomaticEnter{QStringLiteral("ENTER automático no sexto dígito (SIM/NÃO)"), Reading::UnlessNao};
inline const FlagKey EchoKeyCode{QStringLiteral("Ecoar o código ascii no caption da tela (SIM/NÃO)")};
inline const FlagKey SmakKeypad{QStringLiteral("Teclado SMAK (SIM/NÃO)")};
inline const FlagKey NoIdentificationBeep{QStringLiteral("Desabilitar Beep de identificação (SIM/NÃO)")};
inline const TextKey TurnstileNumber{QStringLiteral("Nro da Catraca")};
// The keypad's second key code for a key: "0" to "9", "apagar" or "ENTER".
TextKey keyCode(const QString &keyName);

// Serial turnstile line
inline const FlagKey ActuarSerial{QStringLiteral("Catraca actuar (SIM/NÃO)")};
inline const TextKey ActuarMode{QStringLiteral("Modo de funcionamento (0,1,2)")};
inline const TextKey ActuarSerialPort{QStringLiteral("Porta de leitura da catraca actuar"), Case::Kept};
inline const TextKey TurnstilePort{QStringLiteral("Porta de Leitura da Catraca"), Case::Kept};
inline const FlagKey TecnibraSerial{QStringLiteral("Catraca TECNIBRA (SIM/NÃO)")};
inline const FlagKey InvertedLogic{QStringLiteral("Utilizar lógica invertida (SIM/NÃO)")};
inline const FlagKey DigicomTurnstile{QStringLiteral("Catraca DIGICOM (SIM/NÃO)")};
inline const FlagKey ContinuousPulse{QStringLiteral("Pulso continuo para catraca (SIM/NÃO)")};
inline const FlagKey FinishOnRebound{QStringLiteral("Finalizar o acesso no pulso rebote da catraca (SIM/NÃO)"),
                                     Reading::UnlessNao};
inline const NumberKey PulseEndMs{QStringLiteral("Tempo Timer Retorno (1000 é 1s,default em 250)"), 250};
inline const FlagKey DellBidirectional{QStringLiteral("Uso em modo DELL bidirecional DTR - RTS (SIM/NÃO)")};
inline const TextKey DellCharacterCount{QStringLiteral("Acionamento serial DELL (informe o nro de caracteres)")};
inline const FlagKey Pin7Rts{QStringLiteral("Acionamento pino 7 RTS (SIM/NÃO)")};
inline const TextKey FocaCommand{QStringLiteral("Comando foca"), Case::Kept};

// Turnstile controllers over the network or a maker's library
inline const FlagKey TopdataTurnstile{QStringLiteral("Catraca TOP DATA TCP-IP (SIM/NÃO)")};
inline const FlagKey PassoTurnstile{QStringLiteral("Utilizar catraca PASSO (SIM/NÃO)")};

// Biometric and facial identification
inline const FlagKey TwoReaders{QStringLiteral("Uso 2 Futronics no acesso (SIM/NÃO)")};
inline const FlagKey TemplateBuffer{QStringLiteral("Usar as digitais em buffer (SIM/NÃO)")};
inline const FlagKey GriauleOff{QStringLiteral("Desligar biometria Griaule (SIM/NÃO)")};
inline const FlagKey ReaderWatchOff{QStringLiteral("Desativar processo ON-OFF biométrico (SIM/NÃO)")};
inline const TextKey ReadRestriction{QStringLiteral("Restringir leitura biométrica (em segundos)")};
inline const TextKey IdentificationSensor{QStringLiteral("Id do Leitor biométrico - IDENTIFICAÇÃO")};
inline const TextKey EnrolmentSensor{QStringLiteral("ID do leitor fixo para cadastro - caso 2 leitores")};
inline const TextKey IdentificationThreshold{QStringLiteral("Rigidez de identificação")};
inline const FlagKey FutronicOnly{QStringLiteral("Ligar somente FUTRONIC (SIM/NÃO)")};
inline const FlagKey HideFingerprintImage{QStringLiteral("Ocultar foto da impressão digital (SIM/NÃO)")};
inline const FlagKey SkipTrainerTemplates{QStringLiteral("Não usar dados de personais na integração (SIM/NÃO)")};
inline const TextKey EnrolmentMode{QStringLiteral("Cadastramento (face/biometry)")};
inline const FolderKey FaceProgramFolder{QStringLiteral("Caminho do executavel Quiveltor.exe")};
inline const TextKey ControlIdAddress{QStringLiteral("IP da catraca Control ID")};
inline const FlagKey OnlineBiometrics{QStringLiteral("Utilizar biometria on line griaule (SIM/NÃO)")};

// Workout prescription
inline const FlagKey PrescriptionCheck{QStringLiteral("Verificar prescrição de exercícios  (SIM/NÃO)")};
inline const TextKey PrintLayout{QStringLiteral("Layout de impressão (0,1,2,3)")};
inline const FlagKey PrintDirectly{QStringLiteral("Imprimir o treino DIRETO sem perguntar (SIM/NÃO)")};
inline const TextKey WorkoutPrinter{QStringLiteral("Nome da impressora"), Case::Kept};
inline const TextKey ExtraLines{QStringLiteral("Linhas extras ao final")};
// A printed sheet counts as a session done; the key is found spelled with one blank or two.
inline const FlagKey WorkoutDone{QStringLiteral("Considerar treino feito (SIM/NÃO)")};
inline const FlagKey WorkoutDoneTwoBlanks{QStringLiteral("Considerar treino feito  (SIM/NÃO)")};

// Diagnostics: the window's event loop reports its pauses on the console.
inline const FlagKey MeasureEventLoop{QStringLiteral("Medir pausas do laço de eventos (SIM/NÃO)")};

} // namespace key

// A Control iD terminal is set up and its fingerprints are identified on this PC.
bool controlIdWithOnlineBiometrics();

} // namespace core
