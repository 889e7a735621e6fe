#pragma once

namespace decision {

class DecisionRun;

// The paths of a staff user and of a personal trainer found in acesso (RsAcesso); each
// ends the decision in a release, a denial, or the schedule check's own refusal.
void PathUsuario(DecisionRun &run);
void PathPersonal(DecisionRun &run);

} // namespace decision
