#pragma once

namespace handoff {

// One flag per device family. A driver clears its own before handing an identification
// over and reads it when the decision returned: still clear means "not released", and the
// driver sends its own denial. The release dispatch sets them. The Topdata flag has the
// opposite sense: the polling sets it, a release clears it.
struct ReleasedFlags
{
    bool respostaEnviadaControlID = false;
    bool liberouIntelbras = false;
    bool liberouTupa = false;
    bool liberouTecnibra = false;
    bool liberouHenry = false;
    bool acessoNaoLiberadoInner = false;
};

// The station's one set of released flags.
ReleasedFlags &releasedFlags();

} // namespace handoff
