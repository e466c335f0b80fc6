// A stable identity of this computer, the device fingerprint: the lower-case hexadecimal
// SHA-256 of /etc/machine-id, or of a random identifier kept in the preferences when the
// system has none. The local encrypted store mixes it into every item key.
#pragma once

#include <QString>

namespace DeviceIdentity {

inline constexpr auto kFallbackIdentifierKey = "deviceFallbackIdentifier";
inline constexpr auto kMachineIdPath = "/etc/machine-id";

// 64 characters of 0-9 and a-f; worked out on first use, then constant for the process.
QString fingerprint();

// Test hooks: read another machine-id file (empty: the system's) and forget the fingerprint.
void setMachineIdPathForTesting(const QString &path);
void resetForTesting();

} // namespace DeviceIdentity
