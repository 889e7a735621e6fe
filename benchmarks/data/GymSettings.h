#pragma once

namespace benchdata::settings {

// Values of the generated settings tables that the member states are built around.
inline constexpr int GraceDays = 5;
inline constexpr int GraceAccesses = 5;
inline constexpr int PendencyToleranceDays = 5;
inline constexpr int VisitorQuota = 3;
inline constexpr int DccBarDelayDays = 5;
// The stay after a partner check-in (licença.TempoMinutosGymPass and TempoMinutosTotalPass).
inline constexpr int PartnerStayMinutes = 120;
// 0: only a second identification within the same second is blocked.
inline constexpr int RepeatedAccessBlockMinutes = 0;

} // namespace benchdata::settings
