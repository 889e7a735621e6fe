-- Demo data of the station, loaded after db/schema.sql (or db/schema-mariadb.sql) by
-- scripts/make-demo-station. Due dates are relative to the day the demo is built: the loader
-- writes that day plus N days ('YYYY-MM-DD') in place of '{today+N}' ('{today-N}' for minus),
-- so each person keeps the state the name says:
--   PIN 000001  Ana Souza         member, plan valid for 30 more days
--   PIN 000002  Bruno Lima        member, plan expired 2 days ago (within the 5 days of grace)
--   PIN 000003  Carla Mendes      member, plan expired 40 days ago (beyond grace)
--   PIN 000004  Diego Rocha       member, barred
--   PIN 000005  Elisa Castro      member with an open debt 20 days old (10 days tolerated)
--   PIN 000006  Fábio Nunes       member with a workout prescription: the workout check runs
--                                 at the first access of the day and prints the sheet to
--                                 treino.pdf in the station folder
--   PIN 000101  Fernanda Alves    staff user
--   PIN 000201  Gustavo Pereira   personal trainer
--   PIN 000301  Hélio Martins     outsourced worker (code T00001)
--   card D1     Isabela Souza     dependant of Ana Souza (code D00001)

-- Settings ------------------------------------------------------------------

INSERT INTO "configurações" (livre, timer, MensagemPrimeiroAcesso, tempoextradias, acessolivrepersonal,
    temporestante, tempoextraacessos, "acessosnãomatriculados", "diasnãomatriculados", nroacessospend,
    tempoextrapend, "msgpendência", barrasemfoto, MostrarDataVencContAcesso, BloqAcessoRepetidoAntesDe,
    mostrarultpend, msgbarradopend, msgMatVenc, barrarpessoascompend, Tempoemsegundosparaapagarnumeros)
VALUES (0, 5, 'Seja bem-vindo à academia!', 5, 0,
    7, 10, 1, 30, 0,
    10, 'Procure a recepção', 0, 1, 0,
    1, 'Pendência financeira', 'Matrícula vencida', 0, 10);

INSERT INTO "configurações_2" (NumIntegr, AcessoTrocaCArga, AcessoTreinoFim, BloqueioDiasDCC,
    CfgLayoutTreino, TreinoCabReduzido, IncluirGrupoTreino, LayoutTreino)
VALUES (0, 1, 1, 0, '', 0, 0, '');

INSERT INTO "licença" (empresa, GymNumber, TipoConexaoGympass, TotalPass, TotalPassCodIntegracao,
    TempoMinutosGymPass, TempoMinutosTotalPass, Integracao, BancoDeDados, "Key", CheckIn)
VALUES ('Academia Demonstração', '', 1, '', '', 0, 0, 0, 'demo', '', '');

INSERT INTO broadcast (Mensagem) VALUES ('Bem-vindo à Academia Demonstração');
INSERT INTO broadcast (Mensagem) VALUES ('Aulas de spinning de segunda a sexta às 19h');
INSERT INTO broadcast (Mensagem) VALUES ('Mantenha seu cadastro em dia na recepção');

INSERT INTO plano (CodPlano, AccMaxDia, nroAcessosSemana) VALUES (1, 0, 0);

-- Members ---------------------------------------------------------------------

INSERT INTO alunos (Codigo, Nome, controle, senha, foto, visitas, datacad, PtosAcesso, apelido, DataNasc,
    milhagem, vctoPlano, VctoTurmas, RespAluno2, datareavaliacao, Mail, ContatoSMS, NroAcessoAutomaticosAposVenc)
VALUES
    (1, 'Ana Souza',    'A1', '000001', 'ana.jpg',   0, '{today-400}', 0, 'Ana',   '1990-05-14',
        0, '{today+30}', NULL, 'Gustavo Pereira', '{today+60}', 'ana@example.com', 1, 0),
    (2, 'Bruno Lima',   'A2', '000002', 'bruno.jpg', 0, '{today-200}', 0, 'Bruno', '1985-11-02',
        0, '{today-2}', NULL, '', NULL, '', 0, 0),
    (3, 'Carla Mendes', 'A3', '000003', 'carla.jpg', 0, '{today-300}', 0, 'Carla', '1979-02-23',
        0, '{today-40}', NULL, '', NULL, '', 0, 0),
    (4, 'Diego Rocha',  'A4', '000004', 'diego.jpg', 0, '{today-100}', 0, 'Diego', '2001-07-30',
        0, '{today+90}', NULL, '', NULL, '', 0, 0),
    (5, 'Elisa Castro', 'A5', '000005', 'elisa.jpg', 0, '{today-150}', 0, 'Elisa', '1995-09-09',
        0, '{today+15}', NULL, '', NULL, '', 0, 0),
    (6, 'Fábio Nunes',  'A6', '000006', '',          0, '{today-90}',  0, 'Fábio', '1992-03-18',
        0, '{today+45}', NULL, 'Gustavo Pereira', '{today+30}', '', 0, 0);

INSERT INTO "matrículas" (codaluno) VALUES (1), (2), (3), (4), (5), (6);

INSERT INTO pessoasbarradas (tipo, "código", motivo, licenca, Data)
VALUES ('ALUNO', 4, 'Procure a coordenação', 0, '{today-3}');

INSERT INTO "pendência" (codigo, tipo, Data) VALUES (5, 'ALUNO', '{today-20}');

-- Staff user and personal trainer -----------------------------------------------

INSERT INTO "Usuário" ("código", Nome, controle, senha) VALUES (1, 'Fernanda Alves', 'U1', '000101');
INSERT INTO personal (codigo, nome, controle, senha) VALUES (1, 'Gustavo Pereira', 'P1', '000201');

-- Outsourced worker and dependant -------------------------------------------------

INSERT INTO Terceirizados (chave, Nome, controle, senha, Validade)
VALUES (1, 'Hélio Martins', 'T1', '000301', '{today+90}');
INSERT INTO dependentes (chave, codaluno, nome, controle) VALUES (1, 1, 'Isabela Souza', 'D1');

-- Everyone allowed at the turnstile (kept by the gym-management side) -------------
-- Free hours (horáriolivre = 1), no class enrolment.

INSERT INTO acesso (Tipo, "código", Nome, senha, foto, msgavisos, datavencimento, datavencimentoturma,
    datavencimentoambiente, "AcessosApósVencMat", nrodiasperiodoplano, nrodiassemanaplano, "horáriolivre",
    Domingo, Segunda, "terça", Quarta, Quinta, Sexta, "sábado", "horáriolivreTurma")
VALUES
    ('ALUNO', 1, 'Ana Souza',    '000001', 'ana.jpg',   'Reavaliação física em breve',
        '{today+30}', NULL, NULL, 0, 0, 0, 1, '', '', '', '', '', '', '', 1),
    ('ALUNO', 2, 'Bruno Lima',   '000002', 'bruno.jpg', '',
        '{today-2}',  NULL, NULL, 0, 0, 0, 1, '', '', '', '', '', '', '', 1),
    ('ALUNO', 3, 'Carla Mendes', '000003', 'carla.jpg', '',
        '{today-40}', NULL, NULL, 0, 0, 0, 1, '', '', '', '', '', '', '', 1),
    ('ALUNO', 4, 'Diego Rocha',  '000004', 'diego.jpg', '',
        '{today+90}', NULL, NULL, 0, 0, 0, 1, '', '', '', '', '', '', '', 1),
    ('ALUNO', 5, 'Elisa Castro', '000005', 'elisa.jpg', '',
        '{today+15}', NULL, NULL, 0, 0, 0, 1, '', '', '', '', '', '', '', 1),
    ('ALUNO', 6, 'Fábio Nunes',  '000006', '',          '',
        '{today+45}', NULL, NULL, 0, 0, 0, 1, '', '', '', '', '', '', '', 1),
    ('Usuário', 1, 'Fernanda Alves', '000101', 'fernanda.jpg', '',
        NULL, NULL, NULL, 0, 0, 0, 1, '', '', '', '', '', '', '', 1),
    ('Personal trainer', 1, 'Gustavo Pereira', '000201', 'gustavo.jpg', '',
        '{today+60}', NULL, NULL, 0, 0, 0, 1, '', '', '', '', '', '', '', 1);

-- Workout prescription of Fábio Nunes: three workouts, one bi-set -------------------

INSERT INTO PrescricaoEspecifica (chave, CodigoAluno, Sequencia, Obs, Objetivo, trocacarga, Data)
VALUES (1, 6, 'ABCABC', 'Beber água durante o treino@Alongar ao final', 'Hipertrofia', 0,
    '{today-20}');

INSERT INTO TreinosEspecificos (chave, ChavePrescrE, Descricao)
VALUES (1, 1, 'A - Peito e tríceps'), (2, 1, 'B - Costas e bíceps'), (3, 1, 'C - Pernas');

INSERT INTO exerciciosespecificos (chave, ChaveTreinoE, Descricao, Grupo, Equipamento, Tipo, Carga, Series,
    Repeticoes, tempo, Obs, BisetSuperior)
VALUES
    (1, 1, 'Supino reto', 'Peito', 'Banco reto', 'Musculação', '30 kg', '3', '12', '', '', 0),
    (2, 1, 'Crucifixo', 'Peito', 'Halteres', 'Musculação', '10 kg', '3', '12', '', '', 1),
    (3, 1, 'Tríceps pulley', 'Tríceps', 'Pulley', 'Musculação', '20 kg', '3', '15', '', 'Cotovelos fixos', 0),
    (4, 2, 'Puxada frente', 'Costas', 'Pulley', 'Musculação', '40 kg', '4', '10', '', '', 0),
    (5, 2, 'Rosca direta', 'Bíceps', 'Barra W', 'Musculação', '15 kg', '3', '12', '', '', 0),
    (6, 3, 'Agachamento', 'Pernas', 'Barra livre', 'Musculação', '40 kg', '4', '10', '', '', 0),
    (7, 3, 'Esteira', 'Cardio', 'Esteira', 'Aeróbico', '', '1', '', '15 min', 'Ritmo leve', 0);
