#pragma once

// The waits both entrances of the day share.
namespace scenarios::times {

constexpr int StartWaitMs = 60000;      // a station's start-up
constexpr int QuietMs = 150;            // nothing more comes after an outcome
constexpr int DayPassportWaitMs = 1500; // a day passport's release, which leaves no record
constexpr double ReleaseSeconds = 0.5;  // the turnstile's release time of the compressed day
constexpr int PassageMs = int(ReleaseSeconds * 1000) + 300;

} // namespace scenarios::times
