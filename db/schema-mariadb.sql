-- Shared database of the access-control station on a MariaDB server (10.10 or
-- later): the tables, columns, defaults and indexes of db/schema.sql, for a gym
-- whose stations and reception are several PCs.
--
-- Load it into an empty database created as
--   CREATE DATABASE name CHARACTER SET utf8mb4 COLLATE utf8mb4_uca1400_nopad_as_ci;
--
-- The value forms are those of db/schema.sql, so both engines hold the same
-- values: codes INT, dates TEXT 'yyyy-mm-dd' (date-times 'yyyy-mm-dd hh:mm:ss'),
-- hours TEXT, yes/no columns INT 0/1 with DEFAULT 0. Texts the station looks up
-- or indexes are VARCHAR(255); free texts are TEXT.
--
-- Text compares as the station compares it on SQLite: without regard to case,
-- accented letters included ("usuário" = "USUÁRIO"), but with the accents
-- themselves ("USUARIO" differs from "USUÁRIO"), and with trailing blanks
-- counted. Every table takes the collation utf8mb4_uca1400_nopad_as_ci for that:
-- Unicode's collation, accent-sensitive (as), case-insensitive (ci), no padding.
-- utf8mb4_general_ci and utf8mb4_unicode_ci fold accents too ("ação" = "acao"),
-- utf8mb4_bin keeps case; the older collations ignore trailing blanks.
--
-- Every table has an integer primary key: the one of db/schema.sql where that
-- file declares one, else an invisible column rowid standing for SQLite's own.
-- The station names a row by that key; SELECT * does not show the invisible one.
--
-- Identifiers are spelled exactly as in db/schema.sql. Running this file again
-- is harmless.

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
CREATE TABLE IF NOT EXISTS `acesso` (
    `Tipo`                   VARCHAR(255),
    `código`                 INT,
    `Nome`                   VARCHAR(255),
    `senha`                  VARCHAR(255),
    `foto`                   VARCHAR(255),
    `msgavisos`              TEXT,
    `datavencimento`         VARCHAR(255),
    `datavencimentoturma`    VARCHAR(255),
    `datavencimentoambiente` VARCHAR(255),
    `AcessosApósVencMat`     INT,
    `nrodiasperiodoplano`    INT,
    `nrodiassemanaplano`     INT,
    `horáriolivre`           INT,
    `Domingo`                VARCHAR(255),
    `Segunda`                VARCHAR(255),
    `terça`                  VARCHAR(255),
    `Quarta`                 VARCHAR(255),
    `Quinta`                 VARCHAR(255),
    `Sexta`                  VARCHAR(255),
    `sábado`                 VARCHAR(255),
    `horáriolivreTurma`      INT,
    `domingoTurma`           VARCHAR(255),
    `segundaTurma`           VARCHAR(255),
    `terçaTurma`             VARCHAR(255),
    `quartaTurma`            VARCHAR(255),
    `quintaTurma`            VARCHAR(255),
    `sextaTurma`             VARCHAR(255),
    `sábadoTurma`            VARCHAR(255),
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_acesso_senha ON `acesso` (`senha`);
CREATE INDEX IF NOT EXISTS idx_acesso_codigo_tipo ON `acesso` (`código`, `Tipo`);

-- Members: identity, card and PIN, photo, visitor count, points, nickname,
-- birth date, mileage, plan and class due dates, instructor, re-evaluation
-- date, contact flags and the counter of automatic accesses after expiry.
CREATE TABLE IF NOT EXISTS `alunos` (
    `Codigo`                      INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `Nome`                        VARCHAR(255),
    `controle`                    VARCHAR(255),
    `senha`                       VARCHAR(255),
    `foto`                        VARCHAR(255),
    `visitas`                     INT,
    `datacad`                     VARCHAR(255),
    `PtosAcesso`                  INT,
    `apelido`                     VARCHAR(255),
    `DataNasc`                    VARCHAR(255),
    `milhagem`                    DOUBLE,
    `vctoPlano`                   VARCHAR(255),
    `VctoTurmas`                  VARCHAR(255),
    `RespAluno2`                  VARCHAR(255),
    `datareavaliacao`             VARCHAR(255),
    `Mail`                        VARCHAR(255),
    `ContatoSMS`                  INT DEFAULT 0,
    `NroAcessoAutomaticosAposVenc` INT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_alunos_senha ON `alunos` (`senha`);
CREATE INDEX IF NOT EXISTS idx_alunos_controle ON `alunos` (`controle`);
CREATE INDEX IF NOT EXISTS idx_alunos_datanasc ON `alunos` (`DataNasc`);

-- Staff users.
CREATE TABLE IF NOT EXISTS `Usuário` (
    `código`  INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `Nome`    VARCHAR(255),
    `controle` VARCHAR(255),
    `senha`   VARCHAR(255)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_usuario_senha ON `Usuário` (`senha`);
CREATE INDEX IF NOT EXISTS idx_usuario_controle ON `Usuário` (`controle`);

-- Personal trainers.
CREATE TABLE IF NOT EXISTS `personal` (
    `codigo`  INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `nome`    VARCHAR(255),
    `controle` VARCHAR(255),
    `senha`   VARCHAR(255)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_personal_senha ON `personal` (`senha`);
CREATE INDEX IF NOT EXISTS idx_personal_controle ON `personal` (`controle`);

-- Outsourced workers; Validade is their last valid day (a non-date means no limit).
CREATE TABLE IF NOT EXISTS `Terceirizados` (
    `chave`   INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `Nome`    VARCHAR(255),
    `controle` VARCHAR(255),
    `senha`   VARCHAR(255),
    `Validade` VARCHAR(255)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_terceirizados_senha ON `Terceirizados` (`senha`);
CREATE INDEX IF NOT EXISTS idx_terceirizados_controle ON `Terceirizados` (`controle`);

-- Dependants; codaluno is the member they depend on.
CREATE TABLE IF NOT EXISTS `dependentes` (
    `chave`   INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `codaluno` INT,
    `nome`    VARCHAR(255),
    `controle` VARCHAR(255)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_dependentes_controle ON `dependentes` (`controle`);
CREATE INDEX IF NOT EXISTS idx_dependentes_codaluno ON `dependentes` (`codaluno`);

------------------------------------------------------------------------------
-- Plans, classes and enrolments
------------------------------------------------------------------------------

-- Plans: daily access limit (above 0 limits) and weekly access count.
CREATE TABLE IF NOT EXISTS `plano` (
    `CodPlano`        INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `AccMaxDia`       INT,
    `nroAcessosSemana` INT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;

-- Classes: horario is 'hh:mm - hh:mm' (start at characters 1-5, end at 9-13);
-- SetorM flags a class for the flagged-classes-only mode.
CREATE TABLE IF NOT EXISTS `turmas` (
    `código`  INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `horario` VARCHAR(255),
    `SetorM`  INT DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;

-- Enrolments; only whether a member has a row is looked at.
CREATE TABLE IF NOT EXISTS `matrículas` (
    `codaluno` INT,
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_matriculas_codaluno ON `matrículas` (`codaluno`);

-- Enrolment and re-enrolment events, one a row (geral_tipo 1 plan, 2 class);
-- the highest chave of a member is the latest event.
CREATE TABLE IF NOT EXISTS `log_maximo_mat_remat` (
    `chave`                  INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `codaluno`               INT,
    `geral_tipo`             INT,
    `Geral_Codigo`           INT,
    `geral_nome`             VARCHAR(255),
    `Geral_Vencimento`       VARCHAR(255),
    `Operacional_Data_evento` VARCHAR(255),
    `Turma_dia_da_semana`    VARCHAR(255),
    `Turma_horario`          VARCHAR(255)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_log_maximo_mat_remat_aluno
    ON `log_maximo_mat_remat` (`codaluno`, `geral_tipo`, `Geral_Vencimento`);

-- Days on which a member under a limited plan came in (written by the station).
CREATE TABLE IF NOT EXISTS `acessos_plano` (
    `codaluno` INT,
    `data`    VARCHAR(255),
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_acessos_plano_aluno_data ON `acessos_plano` (`codaluno`, `data`);

-- Make-up classes booked for a member on a date (joined with turmas for the hours).
CREATE TABLE IF NOT EXISTS `aulasLinear` (
    `CODALUNO` INT,
    `data`    VARCHAR(255),
    `codturma` INT,
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_aulaslinear_aluno_data ON `aulasLinear` (`CODALUNO`, `data`);

-- Appointments: member, date and time 'hh:mm'.
CREATE TABLE IF NOT EXISTS `AGCAgendamentos` (
    `CODALUNO` INT,
    `data`    VARCHAR(255),
    `horario` VARCHAR(255),
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_agcagendamentos_aluno_data
    ON `AGCAgendamentos` (`CODALUNO`, `data`, `horario`);

-- Per-member custom schedule setting; NaoTrancar = never lock by schedule.
CREATE TABLE IF NOT EXISTS `HorarioPersonalizado` (
    `CODALUNO`  INT,
    `NaoTrancar` INT DEFAULT 0,
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_horariopersonalizado_aluno ON `HorarioPersonalizado` (`CODALUNO`);

-- Services of a person with their validity date (tipo 'ALUNO' for members).
CREATE TABLE IF NOT EXISTS `ValidadeServ` (
    `DataVal`     VARCHAR(255),
    `tipo`        VARCHAR(255),
    `CodigoPessoa` INT,
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_validadeserv_pessoa ON `ValidadeServ` (`CodigoPessoa`, `tipo`, `DataVal`);

-- Manual releases after expiry granted by the gym; the member window shows
-- the row once and deletes it.
CREATE TABLE IF NOT EXISTS `AcessoApósVcto` (
    `senha`      VARCHAR(255),
    `Nome`       VARCHAR(255),
    `foto`       VARCHAR(255),
    `nrodoacesso` INT,
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_acessoaposvcto_senha ON `AcessoApósVcto` (`senha`);

------------------------------------------------------------------------------
-- Bars and debts
------------------------------------------------------------------------------

-- Open debts of a person (tipo 'ALUNO' or 'PERSONAL') with the date they fell due.
CREATE TABLE IF NOT EXISTS `pendência` (
    `codigo` INT,
    `tipo`  VARCHAR(255),
    `Data`  VARCHAR(255),
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_pendencia_pessoa ON `pendência` (`codigo`, `tipo`, `Data`);

-- Bank bills: status flags, holder kind and code, original due date.
CREATE TABLE IF NOT EXISTS `boletos` (
    `chave`            INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `pago`             INT DEFAULT 0,
    `cancelado`        INT DEFAULT 0,
    `pagonobanco`      INT DEFAULT 0,
    `baixado`          INT DEFAULT 0,
    `substituido`      INT DEFAULT 0,
    `trocaporpendencia` INT DEFAULT 0,
    `tipotitular`      VARCHAR(255),
    `codigotitular`    INT,
    `vctooriginal`     VARCHAR(255)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_boletos_titular ON `boletos` (`codigotitular`, `tipotitular`, `vctooriginal`);

-- Unconditional bars of a person (tipo 'ALUNO', 'PERSONAL' or 'USUÁRIO'):
-- reason shown, whether the bar belongs to a leave, date it was written.
CREATE TABLE IF NOT EXISTS `pessoasbarradas` (
    `tipo`    VARCHAR(255),
    `código`  INT,
    `motivo`  TEXT,
    `licenca` INT DEFAULT 0,
    `Data`    VARCHAR(255),
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_pessoasbarradas_pessoa ON `pessoasbarradas` (`código`, `tipo`);

-- Leaves of a member; a valid leave dated after today lifts a leave bar.
CREATE TABLE IF NOT EXISTS `LogLicenca` (
    `codaluno` INT,
    `valido`  INT DEFAULT 0,
    `data_lic` VARCHAR(255),
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_loglicenca_aluno ON `LogLicenca` (`codaluno`, `data_lic`);

-- Medical exams: last valid day and whether to bar the member once expired.
CREATE TABLE IF NOT EXISTS `ExameMedico` (
    `CodAluno`            INT,
    `BloquearAposValidade` INT DEFAULT 0,
    `DataValidade`        VARCHAR(255),
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_examemedico_aluno ON `ExameMedico` (`CodAluno`, `DataValidade`);

------------------------------------------------------------------------------
-- Partners and passports
------------------------------------------------------------------------------

-- Free passes and partner check-ins (Gympass, TotalPass). The station adds a
-- row per validated check-in; readers take the highest chave as the latest,
-- so keys only ever grow. GymPass and TotalPass are false unless the writer
-- sets them.
-- HorarioValidadeDeAte is the stay window 'hh:mm hh:mm' (empty when none).
CREATE TABLE IF NOT EXISTS `FreePassUso` (
    `chave`               INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `codaluno`            INT,
    `Data`                VARCHAR(255),
    `DataValidade`        VARCHAR(255),
    `GymPass`             INT DEFAULT 0,
    `TotalPass`           INT DEFAULT 0,
    `InfoGymPass`         TEXT,
    `RetGymPass`          TEXT,
    `Usuario`             VARCHAR(255),
    `HorarioValidadeDeAte` VARCHAR(255),
    `DescrFreePass`       TEXT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_freepassuso_aluno_data ON `FreePassUso` (`codaluno`, `Data`);
CREATE INDEX IF NOT EXISTS idx_freepassuso_aluno_validade ON `FreePassUso` (`codaluno`, `DataValidade`);

-- Sold passports: credits bought and used (Tipo 0 = a credit per access,
-- otherwise a credit per day), last day used 'yyyymmdd', free-hours flag,
-- weekday timetables (HHMM groups), passport kind and description.
CREATE TABLE IF NOT EXISTS `passaporte_venda_fitness` (
    `chave`           INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `codaluno`        INT,
    `DataValidade`    VARCHAR(255),
    `creditostotal`   INT,
    `creditosusados`  INT,
    `Tipo`            INT,
    `strDataUltAcesso` VARCHAR(255),
    `horáriolivre`    INT DEFAULT 0,
    `Domingo`         VARCHAR(255),
    `Segunda`         VARCHAR(255),
    `terça`           VARCHAR(255),
    `Quarta`          VARCHAR(255),
    `Quinta`          VARCHAR(255),
    `Sexta`           VARCHAR(255),
    `sábado`          VARCHAR(255),
    `chave_passaporte` INT,
    `Descricao`       TEXT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_passaporte_venda_aluno
    ON `passaporte_venda_fitness` (`codaluno`, `DataValidade`);

-- Passport kinds; ChaveTipoAgc above 0 marks a passport for scheduled classes.
CREATE TABLE IF NOT EXISTS `PassaporteFitness` (
    `chave`       INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `ChaveTipoAgc` INT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;

-- One row per passport credit used (written by the station); Hora 'hh:mm:ss'.
CREATE TABLE IF NOT EXISTS `UtilizacaoPassaporte` (
    `ChaveVendaPassaporte` INT,
    `Data`                VARCHAR(255),
    `Hora`                VARCHAR(255),
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_utilizacaopassaporte_venda
    ON `UtilizacaoPassaporte` (`ChaveVendaPassaporte`, `Data`);

------------------------------------------------------------------------------
-- History and logs
------------------------------------------------------------------------------

-- History of accesses, denials and workouts. Aluno and Personal hold the
-- person's code as text, usuário a staff user's name or a system label;
-- ação is upper-cased, at most 255 characters; Hora 'hh:mm:ss'.
CREATE TABLE IF NOT EXISTS `HISTÓRICO` (
    `usuário`  VARCHAR(255),
    `Aluno`    VARCHAR(255),
    `Personal` VARCHAR(255),
    `Data`     VARCHAR(255),
    `Hora`     VARCHAR(255),
    `ação`     VARCHAR(255),
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
-- The member's rows of a day or a span of days, with their actions: the limits count them
-- from the index alone.
CREATE INDEX IF NOT EXISTS idx_historico_aluno_data_acao ON `HISTÓRICO` (`Aluno`, `Data`, `ação`);

-- Last admitted access per person and kind ('ALUNO' or 'PERSONAL');
-- dataHoraUltAcesso is 'yyyymmddhhmmss'.
CREATE TABLE IF NOT EXISTS `LogAcesso` (
    `Codigo`           INT,
    `TipoPessoa`       VARCHAR(255),
    `dataHoraUltAcesso` VARCHAR(255),
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_logacesso_pessoa
    ON `LogAcesso` (`Codigo`, `TipoPessoa`, `dataHoraUltAcesso`);

------------------------------------------------------------------------------
-- Settings (one row each)
------------------------------------------------------------------------------

-- Station settings: free-access flag, release time in seconds, messages,
-- grace days and accesses, visitor quota, pendency rules, photo rule,
-- repeated-access block in minutes, PIN clearing time in seconds.
CREATE TABLE IF NOT EXISTS `configurações` (
    `livre`                           INT DEFAULT 0,
    `timer`                           DOUBLE,
    `MensagemPrimeiroAcesso`          TEXT,
    `tempoextradias`                  INT,
    `acessolivrepersonal`             INT DEFAULT 0,
    `temporestante`                   INT,
    `tempoextraacessos`               INT,
    `acessosnãomatriculados`          INT,
    `diasnãomatriculados`             INT,
    `nroacessospend`                  INT,
    `tempoextrapend`                  INT,
    `msgpendência`                    TEXT,
    `barrasemfoto`                    INT DEFAULT 0,
    `MostrarDataVencContAcesso`       INT DEFAULT 0,
    `BloqAcessoRepetidoAntesDe`       INT,
    `mostrarultpend`                  INT DEFAULT 0,
    `msgbarradopend`                  TEXT,
    `msgMatVenc`                      TEXT,
    `barrarpessoascompend`            INT DEFAULT 0,
    `Tempoemsegundosparaapagarnumeros` INT,
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;

-- More settings: multi-unit number, workout notices, DCC bar delay in days,
-- workout sheet layout ('[font] [size] [NN COLUNAS] [NEGRITO]') and options.
CREATE TABLE IF NOT EXISTS `configurações_2` (
    `NumIntegr`         INT,
    `AcessoTrocaCArga`  INT DEFAULT 0,
    `AcessoTreinoFim`   INT DEFAULT 0,
    `BloqueioDiasDCC`   INT,
    `CfgLayoutTreino`   TEXT,
    `TreinoCabReduzido` INT DEFAULT 0,
    `IncluirGrupoTreino` INT DEFAULT 0,
    `LayoutTreino`      TEXT,
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;

-- Installation: gym name, Gympass and TotalPass set-up and stay minutes,
-- multi-unit integration flag and remote table prefix, check-in suffix.
CREATE TABLE IF NOT EXISTS `licença` (
    `empresa`               VARCHAR(255),
    `GymNumber`             VARCHAR(255),
    `TipoConexaoGympass`    INT,
    `TotalPass`             VARCHAR(255),
    `TotalPassCodIntegracao` VARCHAR(255),
    `TempoMinutosGymPass`   INT,
    `TempoMinutosTotalPass` INT,
    `Integracao`            INT DEFAULT 0,
    `BancoDeDados`          VARCHAR(255),
    `Key`                   VARCHAR(255),
    `CheckIn`               VARCHAR(255),
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;

-- Messages of the LED banner, shown in table order.
CREATE TABLE IF NOT EXISTS `broadcast` (
    `Mensagem` TEXT,
    `rowid`  BIGINT NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;

------------------------------------------------------------------------------
-- Workout prescription
------------------------------------------------------------------------------

-- A member's prescription: Sequencia holds one letter per workout
-- (upper case to do, lower case done); Data is the prescription's date.
CREATE TABLE IF NOT EXISTS `PrescricaoEspecifica` (
    `chave`      INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `CodigoAluno` INT,
    `Sequencia`  TEXT,
    `Obs`        TEXT,
    `Objetivo`   TEXT,
    `trocacarga` INT,
    `Data`       VARCHAR(255)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_prescricaoespecifica_aluno ON `PrescricaoEspecifica` (`CodigoAluno`);

-- Workouts of a prescription.
CREATE TABLE IF NOT EXISTS `TreinosEspecificos` (
    `chave`       INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `ChavePrescrE` INT,
    `Descricao`   TEXT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_treinosespecificos_prescricao ON `TreinosEspecificos` (`ChavePrescrE`);

-- Exercises of a workout; BisetSuperior marks a bi-set with the exercise above.
CREATE TABLE IF NOT EXISTS `exerciciosespecificos` (
    `chave`        INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `ChaveTreinoE` INT,
    `Descricao`    TEXT,
    `Grupo`        VARCHAR(255),
    `Equipamento`  VARCHAR(255),
    `Tipo`         VARCHAR(255),
    `Carga`        VARCHAR(255),
    `Series`       VARCHAR(255),
    `Repeticoes`   VARCHAR(255),
    `tempo`        VARCHAR(255),
    `Obs`          TEXT,
    `BisetSuperior` INT DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_exerciciosespecificos_treino ON `exerciciosespecificos` (`ChaveTreinoE`);

------------------------------------------------------------------------------
-- Fingerprint templates
------------------------------------------------------------------------------

-- Enrolled fingerprints (written by the enrolment program). Index only ever
-- grows: the in-memory buffer reloads the rows above the highest Index loaded.
-- identificador is the person's code such as 'A00123'; dedo the finger.
CREATE TABLE IF NOT EXISTS `Biometrics` (
    `Index`        INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `template`     LONGBLOB,
    `identificador` VARCHAR(255),
    `dedo`         INT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
CREATE INDEX IF NOT EXISTS idx_biometrics_identificador ON `Biometrics` (`identificador`);

-- Templates by numeric ID (kept for the enrolment library; unused in normal runs).
CREATE TABLE IF NOT EXISTS `enroll` (
    `ID`      INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    `template` LONGBLOB
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_uca1400_nopad_as_ci;
