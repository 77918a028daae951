// The progress ring and its label during an install: one third of the ring
// per download, the unpacking's own per cent while an archive is unpacked.
#include <cstdint>

#include "installer/handlers.h"
#include "runtime/program.h"
#include "runtime/text.h"
#include "runtime/units.h"

namespace {

// Truncation toward zero to 64 bits as the processor's conversion does it: a
// value out of range (or not a number) gives the "integer indefinite" value.
int64_t TruncateToInt64(double value) {
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(value);
}

int32_t ShowDownloadProgress(const char* totalText, const char* receivedText, int32_t base) {
    PumpMessages();
    int64_t total = ToInt64(TextFromAddress(totalText));
    int64_t received = ToInt64(TextFromAddress(receivedText));
    int32_t percent = 0;
    if (total != 0) {
        // The low 32 bits of the 64-bit quotient.
        percent = static_cast<int32_t>(static_cast<uint32_t>(TruncateToInt64(received * 100.0 / total)));
    }
    SetUnitProperty("进度条EX1", UnitProperty::Position,
                    static_cast<int32_t>(static_cast<uint32_t>(percent) + static_cast<uint32_t>(base)));
    int32_t shown = GetUnitPropertyInt("进度条EX1", UnitProperty::Position);
    SetUnitProperty("标签_进度", UnitProperty::Text, ToText(ToInt(shown / 3.0)) + "%");
    return 0;
}

}  // namespace

int32_t WINAPI OnAvatarPackProgress(const char* totalText, const char* receivedText, int32_t, const char*) {
    return ShowDownloadProgress(totalText, receivedText, 0);
}

int32_t WINAPI OnCosmeticPackProgress(const char* totalText, const char* receivedText, int32_t, const char*) {
    return ShowDownloadProgress(totalText, receivedText, 100);
}

int32_t WINAPI OnClientExeProgress(const char* totalText, const char* receivedText, int32_t, const char*) {
    return ShowDownloadProgress(totalText, receivedText, 200);
}

void OnUnzipProgress(int32_t percent) {
    SetUnitProperty("进度条EX1", UnitProperty::Position, percent);
    int32_t shown = GetUnitPropertyInt("进度条EX1", UnitProperty::Position);
    SetUnitProperty("标签_进度", UnitProperty::Text, ToText(shown) + "%");
}
