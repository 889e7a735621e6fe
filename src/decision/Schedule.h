#pragma once

namespace decision {

class DecisionRun;

// Whether RsAcesso's plan (or class) timetable lets the person in now. A one-time exemption
// file of the person in the release folder admits once and is deleted. A False result sets
// line 2 of MensagemCatraca to "FORA DE HORARIO"; with darResposta the refusal is also shown
// and published. Neither check throws: the plan check denies on a failure, the class check
// logs it and returns False.
bool Verifica_se_esta_no_horario_plano(DecisionRun &run, bool darResposta);
bool Verifica_se_esta_no_horario_turma(DecisionRun &run, bool darResposta);

} // namespace decision
