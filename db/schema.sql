-- Shared database of the access-control station (SQLite).
--
-- The gym-management application owns this database: it creates the rows and
-- keeps them. The station reads what it needs to identify people and decide,
-- and writes back only history rows, last-access stamps and points, visit and
-- grace counters, partner check-ins, per-day accesses of limited plans,
-- passport uses, the workout sequence and card numbers of enrolment.
--
-- Value forms the station relies on:
--   * codes are whole numbers (INTEGER);
--   * senha (PIN) and controle (card or device number) are TEXT;
--   * dates are TEXT 'yyyy-mm-dd', date-times TEXT 'yyyy-mm-dd hh:mm:ss';
--   * hours are TEXT as each column says ('hh:mm', 'hh:mm:ss', HHMM groups);
--   * yes/no columns are INTEGER 0/1 with DEFAULT 0, so an unset flag is
--     false. The timetable flags of acesso have no default: there Null means
--     the person has no timetable and passes at any time.
--
-- Identifiers are spelled exactly as the station's SQL spells them. SQLite
-- folds only ASCII letters when matching names, so accented names must be
-- written with the same accented letters in the same case ("HISTÓRICO").
--
-- Running this file again is harmless. The station sets its own pragmas.

------------------------------------------------------------------------------
-- People
------------------------------------------------------------------------------

-- Everyone allowed at the turnstile (members, staff users, personal trainers)
-- with the plan and class data the decision needs: kind, code, PIN, photo,
-- due dates, period/weekly day limits and the weekday timetables.
-- Here this is a TABLE (not a view): the gym-management side keeps it filled
-- and up to date; the station only raises AcessosApósVencMat.
-- Tipo holds 'ALUNO', 'Usuário' or 'Personal trainer'.
-- Plan weekday columns hold up to three HHMM pairs (e.g. '080012001400180000000000'),
-- class weekday columns up to four pairs; an empty text means no period that day.
CREATE TABLE IF NOT EXISTS acesso (
    Tipo                     TEXT COLLATE NOCASE,
    "código"                 INTEGER,
    Nome                     TEXT,
    senha                    TEXT,
    foto                     TEXT,
    msgavisos                TEXT,
    datavencimento           TEXT,
    datavencimentoturma      TEXT,
    datavencimentoambiente   TEXT,
    "AcessosApósVencMat"     INTEGER,
    nrodiasperiodoplano      INTEGER,
    nrodiassemanaplano       INTEGER,
    "horáriolivre"           INTEGER,
    Domingo                  TEXT,
    Segunda                  TEXT,
    "terça"                  TEXT,
    Quarta                   TEXT,
    Quinta                   TEXT,
    Sexta                    TEXT,
    "sábado"                 TEXT,
    "horáriolivreTurma"      INTEGER,
    domingoTurma             TEXT,
    segundaTurma             TEXT,
    "terçaTurma"             TEXT,
    quartaTurma              TEXT,
    quintaTurma              TEXT,
    sextaTurma               TEXT,
    "sábadoTurma"            TEXT
);
CREATE INDEX IF NOT EXISTS idx_acesso_senha       ON acesso (senha);
CREATE INDEX IF NOT EXISTS idx_acesso_codigo_tipo ON acesso ("código", Tipo);

-- Members: identity, card and PIN, photo, visitor count, points, nickname,
-- birth date, mileage, plan and class due dates, instructor, re-evaluation
-- date, contact flags and the counter of automatic accesses after expiry.
CREATE TABLE IF NOT EXISTS alunos (
    Codigo                        INTEGER PRIMARY KEY,
    Nome                          TEXT,
    controle                      TEXT COLLATE NOCASE,
    senha                         TEXT,
    foto                          TEXT,
    visitas                       INTEGER,
    datacad                       TEXT,
    PtosAcesso                    INTEGER,
    apelido                       TEXT,
    DataNasc                      TEXT,
    milhagem                      NUMERIC,
    vctoPlano                     TEXT,
    VctoTurmas                    TEXT,
    RespAluno2                    TEXT,
    datareavaliacao               TEXT,
    Mail                          TEXT,
    ContatoSMS                    INTEGER DEFAULT 0,
    NroAcessoAutomaticosAposVenc  INTEGER
);
CREATE INDEX IF NOT EXISTS idx_alunos_senha    ON alunos (senha);
CREATE INDEX IF NOT EXISTS idx_alunos_controle ON alunos (controle);
CREATE INDEX IF NOT EXISTS idx_alunos_datanasc ON alunos (DataNasc);

-- Staff users.
CREATE TABLE IF NOT EXISTS "Usuário" (
    "código"  INTEGER PRIMARY KEY,
    Nome      TEXT,
    controle  TEXT COLLATE NOCASE,
    senha     TEXT
);
CREATE INDEX IF NOT EXISTS idx_usuario_senha    ON "Usuário" (senha);
CREATE INDEX IF NOT EXISTS idx_usuario_controle ON "Usuário" (controle);

-- Personal trainers.
CREATE TABLE IF NOT EXISTS personal (
    codigo    INTEGER PRIMARY KEY,
    nome      TEXT,
    controle  TEXT COLLATE NOCASE,
    senha     TEXT
);
CREATE INDEX IF NOT EXISTS idx_personal_senha    ON personal (senha);
CREATE INDEX IF NOT EXISTS idx_personal_controle ON personal (controle);

-- Outsourced workers; Validade is their last valid day (a non-date means no limit).
CREATE TABLE IF NOT EXISTS Terceirizados (
    chave     INTEGER PRIMARY KEY,
    Nome      TEXT,
    controle  TEXT COLLATE NOCASE,
    senha     TEXT,
    Validade  TEXT
);
CREATE INDEX IF NOT EXISTS idx_terceirizados_senha    ON Terceirizados (senha);
CREATE INDEX IF NOT EXISTS idx_terceirizados_controle ON Terceirizados (controle);

-- Dependants; codaluno is the member they depend on.
CREATE TABLE IF NOT EXISTS dependentes (
    chave     INTEGER PRIMARY KEY,
    codaluno  INTEGER,
    nome      TEXT,
    controle  TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS idx_dependentes_controle ON dependentes (controle);
CREATE INDEX IF NOT EXISTS idx_dependentes_codaluno ON dependentes (codaluno);

------------------------------------------------------------------------------
-- Plans, classes and enrolments
------------------------------------------------------------------------------

-- Plans: daily access limit (above 0 limits) and weekly access count.
CREATE TABLE IF NOT EXISTS plano (
    CodPlano          INTEGER PRIMARY KEY,
    AccMaxDia         INTEGER,
    nroAcessosSemana  INTEGER
);

-- Classes: horario is 'hh:mm - hh:mm' (start at characters 1-5, end at 9-13);
-- SetorM flags a class for the flagged-classes-only mode.
CREATE TABLE IF NOT EXISTS turmas (
    "código"  INTEGER PRIMARY KEY,
    horario   TEXT,
    SetorM    INTEGER DEFAULT 0
);

-- Enrolments; only whether a member has a row is looked at.
CREATE TABLE IF NOT EXISTS "matrículas" (
    codaluno  INTEGER
);
CREATE INDEX IF NOT EXISTS idx_matriculas_codaluno ON "matrículas" (codaluno);

-- Enrolment and re-enrolment events, one a row (geral_tipo 1 plan, 2 class);
-- the highest chave of a member is the latest event.
CREATE TABLE IF NOT EXISTS log_maximo_mat_remat (
    chave                    INTEGER PRIMARY KEY,
    codaluno                 INTEGER,
    geral_tipo               INTEGER,
    Geral_Codigo             INTEGER,
    geral_nome               TEXT,
    Geral_Vencimento         TEXT,
    Operacional_Data_evento  TEXT,
    Turma_dia_da_semana      TEXT,
    Turma_horario            TEXT
);
CREATE INDEX IF NOT EXISTS idx_log_maximo_mat_remat_aluno
    ON log_maximo_mat_remat (codaluno, geral_tipo, Geral_Vencimento);

-- Days on which a member under a limited plan came in (written by the station).
CREATE TABLE IF NOT EXISTS acessos_plano (
    codaluno  INTEGER,
    data      TEXT
);
CREATE INDEX IF NOT EXISTS idx_acessos_plano_aluno_data ON acessos_plano (codaluno, data);

-- Make-up classes booked for a member on a date (joined with turmas for the hours).
CREATE TABLE IF NOT EXISTS aulasLinear (
    CODALUNO  INTEGER,
    data      TEXT,
    codturma  INTEGER
);
CREATE INDEX IF NOT EXISTS idx_aulaslinear_aluno_data ON aulasLinear (CODALUNO, data);

-- Appointments: member, date and time 'hh:mm'.
CREATE TABLE IF NOT EXISTS AGCAgendamentos (
    CODALUNO  INTEGER,
    data      TEXT,
    horario   TEXT
);
CREATE INDEX IF NOT EXISTS idx_agcagendamentos_aluno_data
    ON AGCAgendamentos (CODALUNO, data, horario);

-- Per-member custom schedule setting; NaoTrancar = never lock by schedule.
CREATE TABLE IF NOT EXISTS HorarioPersonalizado (
    CODALUNO    INTEGER,
    NaoTrancar  INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_horariopersonalizado_aluno ON HorarioPersonalizado (CODALUNO);

-- Services of a person with their validity date (tipo 'ALUNO' for members).
CREATE TABLE IF NOT EXISTS ValidadeServ (
    DataVal       TEXT,
    tipo          TEXT COLLATE NOCASE,
    CodigoPessoa  INTEGER
);
CREATE INDEX IF NOT EXISTS idx_validadeserv_pessoa ON ValidadeServ (CodigoPessoa, tipo, DataVal);

-- Manual releases after expiry granted by the gym; the member window shows
-- the row once and deletes it.
CREATE TABLE IF NOT EXISTS "AcessoApósVcto" (
    senha        TEXT,
    Nome         TEXT,
    foto         TEXT,
    nrodoacesso  INTEGER
);
CREATE INDEX IF NOT EXISTS idx_acessoaposvcto_senha ON "AcessoApósVcto" (senha);

------------------------------------------------------------------------------
-- Bars and debts
------------------------------------------------------------------------------

-- Open debts of a person (tipo 'ALUNO' or 'PERSONAL') with the date they fell due.
CREATE TABLE IF NOT EXISTS "pendência" (
    codigo  INTEGER,
    tipo    TEXT COLLATE NOCASE,
    Data    TEXT
);
CREATE INDEX IF NOT EXISTS idx_pendencia_pessoa ON "pendência" (codigo, tipo, Data);

-- Bank bills: status flags, holder kind and code, original due date.
CREATE TABLE IF NOT EXISTS boletos (
    chave              INTEGER PRIMARY KEY,
    pago               INTEGER DEFAULT 0,
    cancelado          INTEGER DEFAULT 0,
    pagonobanco        INTEGER DEFAULT 0,
    baixado            INTEGER DEFAULT 0,
    substituido        INTEGER DEFAULT 0,
    trocaporpendencia  INTEGER DEFAULT 0,
    tipotitular        TEXT COLLATE NOCASE,
    codigotitular      INTEGER,
    vctooriginal       TEXT
);
CREATE INDEX IF NOT EXISTS idx_boletos_titular ON boletos (codigotitular, tipotitular, vctooriginal);

-- Unconditional bars of a person (tipo 'ALUNO', 'PERSONAL' or 'USUÁRIO'):
-- reason shown, whether the bar belongs to a leave, date it was written.
CREATE TABLE IF NOT EXISTS pessoasbarradas (
    tipo      TEXT COLLATE NOCASE,
    "código"  INTEGER,
    motivo    TEXT,
    licenca   INTEGER DEFAULT 0,
    Data      TEXT
);
CREATE INDEX IF NOT EXISTS idx_pessoasbarradas_pessoa ON pessoasbarradas ("código", tipo);

-- Leaves of a member; a valid leave dated after today lifts a leave bar.
CREATE TABLE IF NOT EXISTS LogLicenca (
    codaluno  INTEGER,
    valido    INTEGER DEFAULT 0,
    data_lic  TEXT
);
CREATE INDEX IF NOT EXISTS idx_loglicenca_aluno ON LogLicenca (codaluno, data_lic);

-- Medical exams: last valid day and whether to bar the member once expired.
CREATE TABLE IF NOT EXISTS ExameMedico (
    CodAluno              INTEGER,
    BloquearAposValidade  INTEGER DEFAULT 0,
    DataValidade          TEXT
);
CREATE INDEX IF NOT EXISTS idx_examemedico_aluno ON ExameMedico (CodAluno, DataValidade);

------------------------------------------------------------------------------
-- Partners and passports
------------------------------------------------------------------------------

-- Free passes and partner check-ins (Gympass, TotalPass). The station adds a
-- row per validated check-in; readers take the highest chave as the latest,
-- so keys only ever grow. GymPass and TotalPass are false unless the writer
-- sets them.
-- HorarioValidadeDeAte is the stay window 'hh:mm hh:mm' (empty when none).
CREATE TABLE IF NOT EXISTS FreePassUso (
    chave                 INTEGER PRIMARY KEY AUTOINCREMENT,
    codaluno              INTEGER,
    Data                  TEXT,
    DataValidade          TEXT,
    GymPass               INTEGER DEFAULT 0,
    TotalPass             INTEGER DEFAULT 0,
    InfoGymPass           TEXT,
    RetGymPass            TEXT,
    Usuario               TEXT,
    HorarioValidadeDeAte  TEXT,
    DescrFreePass         TEXT
);
CREATE INDEX IF NOT EXISTS idx_freepassuso_aluno_data     ON FreePassUso (codaluno, Data);
CREATE INDEX IF NOT EXISTS idx_freepassuso_aluno_validade ON FreePassUso (codaluno, DataValidade);

-- Sold passports: credits bought and used (Tipo 0 = a credit per access,
-- otherwise a credit per day), last day used 'yyyymmdd', free-hours flag,
-- weekday timetables (HHMM groups), passport kind and description.
CREATE TABLE IF NOT EXISTS passaporte_venda_fitness (
    chave             INTEGER PRIMARY KEY,
    codaluno          INTEGER,
    DataValidade      TEXT,
    creditostotal     INTEGER,
    creditosusados    INTEGER,
    Tipo              INTEGER,
    strDataUltAcesso  TEXT,
    "horáriolivre"    INTEGER DEFAULT 0,
    Domingo           TEXT,
    Segunda           TEXT,
    "terça"           TEXT,
    Quarta            TEXT,
    Quinta            TEXT,
    Sexta             TEXT,
    "sábado"          TEXT,
    chave_passaporte  INTEGER,
    Descricao         TEXT
);
CREATE INDEX IF NOT EXISTS idx_passaporte_venda_aluno
    ON passaporte_venda_fitness (codaluno, DataValidade);

-- Passport kinds; ChaveTipoAgc above 0 marks a passport for scheduled classes.
CREATE TABLE IF NOT EXISTS PassaporteFitness (
    chave         INTEGER PRIMARY KEY,
    ChaveTipoAgc  INTEGER
);

-- One row per passport credit used (written by the station); Hora 'hh:mm:ss'.
CREATE TABLE IF NOT EXISTS UtilizacaoPassaporte (
    ChaveVendaPassaporte  INTEGER,
    Data                  TEXT,
    Hora                  TEXT
);
CREATE INDEX IF NOT EXISTS idx_utilizacaopassaporte_venda
    ON UtilizacaoPassaporte (ChaveVendaPassaporte, Data);

------------------------------------------------------------------------------
-- History and logs
------------------------------------------------------------------------------

-- History of accesses, denials and workouts. Aluno and Personal hold the
-- person's code as text, usuário a staff user's name or a system label;
-- ação is upper-cased, at most 255 characters; Hora 'hh:mm:ss'.
CREATE TABLE IF NOT EXISTS "HISTÓRICO" (
    "usuário"  TEXT,
    Aluno      TEXT,
    Personal   TEXT,
    Data       TEXT,
    Hora       TEXT,
    "ação"     TEXT
);
-- The member's rows of a day or a span of days, with their actions: the limits count them
-- from the index alone.
CREATE INDEX IF NOT EXISTS idx_historico_aluno_data_acao ON "HISTÓRICO" (Aluno, Data, "ação");

-- Last admitted access per person and kind ('ALUNO' or 'PERSONAL');
-- dataHoraUltAcesso is 'yyyymmddhhmmss'.
CREATE TABLE IF NOT EXISTS LogAcesso (
    Codigo             INTEGER,
    TipoPessoa         TEXT COLLATE NOCASE,
    dataHoraUltAcesso  TEXT
);
CREATE INDEX IF NOT EXISTS idx_logacesso_pessoa
    ON LogAcesso (Codigo, TipoPessoa, dataHoraUltAcesso);

------------------------------------------------------------------------------
-- Settings (one row each)
------------------------------------------------------------------------------

-- Station settings: free-access flag, release time in seconds, messages,
-- grace days and accesses, visitor quota, pendency rules, photo rule,
-- repeated-access block in minutes, PIN clearing time in seconds.
CREATE TABLE IF NOT EXISTS "configurações" (
    livre                             INTEGER DEFAULT 0,
    timer                             NUMERIC,
    MensagemPrimeiroAcesso            TEXT,
    tempoextradias                    INTEGER,
    acessolivrepersonal               INTEGER DEFAULT 0,
    temporestante                     INTEGER,
    tempoextraacessos                 INTEGER,
    "acessosnãomatriculados"          INTEGER,
    "diasnãomatriculados"             INTEGER,
    nroacessospend                    INTEGER,
    tempoextrapend                    INTEGER,
    "msgpendência"                    TEXT,
    barrasemfoto                      INTEGER DEFAULT 0,
    MostrarDataVencContAcesso         INTEGER DEFAULT 0,
    BloqAcessoRepetidoAntesDe         INTEGER,
    mostrarultpend                    INTEGER DEFAULT 0,
    msgbarradopend                    TEXT,
    msgMatVenc                        TEXT,
    barrarpessoascompend              INTEGER DEFAULT 0,
    Tempoemsegundosparaapagarnumeros  INTEGER
);

-- More settings: multi-unit number, workout notices, DCC bar delay in days,
-- workout sheet layout ('[font] [size] [NN COLUNAS] [NEGRITO]') and options.
CREATE TABLE IF NOT EXISTS "configurações_2" (
    NumIntegr           INTEGER,
    AcessoTrocaCArga    INTEGER DEFAULT 0,
    AcessoTreinoFim     INTEGER DEFAULT 0,
    BloqueioDiasDCC     INTEGER,
    CfgLayoutTreino     TEXT,
    TreinoCabReduzido   INTEGER DEFAULT 0,
    IncluirGrupoTreino  INTEGER DEFAULT 0,
    LayoutTreino        TEXT
);

-- Installation: gym name, Gympass and TotalPass set-up and stay minutes,
-- multi-unit integration flag and remote table prefix, check-in suffix.
CREATE TABLE IF NOT EXISTS "licença" (
    empresa                 TEXT,
    GymNumber               TEXT,
    TipoConexaoGympass      INTEGER,
    TotalPass               TEXT,
    TotalPassCodIntegracao  TEXT,
    TempoMinutosGymPass     INTEGER,
    TempoMinutosTotalPass   INTEGER,
    Integracao              INTEGER DEFAULT 0,
    BancoDeDados            TEXT,
    "Key"                   TEXT,
    CheckIn                 TEXT
);

-- Messages of the LED banner, shown in table order.
CREATE TABLE IF NOT EXISTS broadcast (
    Mensagem  TEXT
);

------------------------------------------------------------------------------
-- Workout prescription
------------------------------------------------------------------------------

-- A member's prescription: Sequencia holds one letter per workout
-- (upper case to do, lower case done); Data is the prescription's date.
CREATE TABLE IF NOT EXISTS PrescricaoEspecifica (
    chave        INTEGER PRIMARY KEY,
    CodigoAluno  INTEGER,
    Sequencia    TEXT,
    Obs          TEXT,
    Objetivo     TEXT,
    trocacarga   INTEGER,
    Data         TEXT
);
CREATE INDEX IF NOT EXISTS idx_prescricaoespecifica_aluno ON PrescricaoEspecifica (CodigoAluno);

-- Workouts of a prescription.
CREATE TABLE IF NOT EXISTS TreinosEspecificos (
    chave         INTEGER PRIMARY KEY,
    ChavePrescrE  INTEGER,
    Descricao     TEXT
);
CREATE INDEX IF NOT EXISTS idx_treinosespecificos_prescricao ON TreinosEspecificos (ChavePrescrE);

-- Exercises of a workout; BisetSuperior marks a bi-set with the exercise above.
CREATE TABLE IF NOT EXISTS exerciciosespecificos (
    chave          INTEGER PRIMARY KEY,
    ChaveTreinoE   INTEGER,
    Descricao      TEXT,
    Grupo          TEXT,
    Equipamento    TEXT,
    Tipo           TEXT,
    Carga          TEXT,
    Series         TEXT,
    Repeticoes     TEXT,
    tempo          TEXT,
    Obs            TEXT,
    BisetSuperior  INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_exerciciosespecificos_treino ON exerciciosespecificos (ChaveTreinoE);

------------------------------------------------------------------------------
-- Fingerprint templates
------------------------------------------------------------------------------

-- Enrolled fingerprints (written by the enrolment program). Index only ever
-- grows: the in-memory buffer reloads the rows above the highest Index loaded.
-- identificador is the person's code such as 'A00123'; dedo the finger.
CREATE TABLE IF NOT EXISTS Biometrics (
    "Index"        INTEGER PRIMARY KEY AUTOINCREMENT,
    template       BLOB,
    identificador  TEXT,
    dedo           INTEGER
);
CREATE INDEX IF NOT EXISTS idx_biometrics_identificador ON Biometrics (identificador);

-- Templates by numeric ID (kept for the enrolment library; unused in normal runs).
CREATE TABLE IF NOT EXISTS enroll (
    ID        INTEGER PRIMARY KEY,
    template  BLOB
);
