#pragma once
// The serial ports of this machine, as full device paths: the serial devices
// the system lists, then the extra paths of the environment variable
// PELVORA_EXTRA_PORTS (separated by ":"), each probed read-only with the
// serial layer. A port is listed when it opens, or when it is in use or
// access to it is denied; a path that does not exist, is no terminal or
// answers with an I/O error (phantom /dev/ttyS* nodes) is left out.
//
// Names with ".", " " or ":" are left out: they would not survive the port
// box's cleaning nor the auto-load list's separator.

#include <string>
#include <vector>

namespace platform {

constexpr const char* EXTRA_PORTS_VARIABLE = "PELVORA_EXTRA_PORTS";

// Candidates in order, without duplicates and without unusable names.
std::vector<std::string> serialPortCandidates(const std::vector<std::string>& systemPorts,
                                              const std::string& extraPorts);

// Whether a scan lists the port (see above).
bool probeSerialPort(const std::string& name);

// The system's serial devices (full paths).
std::vector<std::string> systemSerialPorts();

// The whole scan: candidates of the system and of the environment, probed.
std::vector<std::string> scanSerialPorts();

} // namespace platform
