// A Gympass answer body: any text is read into a verdict, or refused with DecisionFailure.
#include "FuzzInput.h"
#include "checkin/GympassAnswer.h"
#include "decision/DecisionFailure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        checkin::GympassAnswer::read(QString::fromUtf8(fuzz::bytes(data, size)), QStringLiteral("123"), 200);
    } catch (const decision::DecisionFailure &) {
    }
    return 0;
}
