/*
 * Gathers device paths and keeps those a probe accepts. scanSerialPorts() passes the system's
 * sorted paths and the environment's text to serialPortCandidates(), which filters them, and then
 * has probeSerialPort() try each one.
 */
#include "serialportscan.h"

#include "serialport.h"
#include "syserror.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

bool usableName(const std::string& name) {
    return !name.empty() && name.find_first_of(". :") == std::string::npos;
}

} // namespace

std::vector<std::string> serialPortCandidates(const std::vector<std::string>& systemPorts,
                                              const std::string& extraPorts) {
    std::vector<std::string> names = systemPorts;
    std::string::size_type from = 0;
    // With "a:b" the pieces start at 0 and 2, and the loop ends at 4. An empty text still yields
    // one empty name, which usableName() drops below.
    while (from <= extraPorts.size()) {
        const std::string::size_type colon = extraPorts.find(':', from);
        const std::string::size_type end = colon == std::string::npos ? extraPorts.size() : colon;
        names.push_back(extraPorts.substr(from, end - from));
        from = end + 1;
    }
    std::vector<std::string> candidates;
    for (const std::string& name : names)
        if (usableName(name) && std::find(candidates.begin(), candidates.end(), name) == candidates.end())
            candidates.push_back(name);
    return candidates;
}

bool probeSerialPort(const std::string& name) {
    SerialPort port;
    if (port.open(name, SerialPort::ReadOnly)) {
        port.close();
        return true;
    }
    // A failed open leaves its code in this thread's last error, so it is read before another call
    // can replace it. A port that is denied still exists and counts as found.
    return lastError() == ERROR_ACCESS_DENIED;
}

std::vector<std::string> systemSerialPorts() {
    std::vector<std::string> names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.push_back(info.systemLocation().toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> scanSerialPorts() {
    const char* extra = std::getenv(EXTRA_PORTS_VARIABLE);
    std::vector<std::string> found;
    for (const std::string& name : serialPortCandidates(systemSerialPorts(), extra ? extra : ""))
        if (probeSerialPort(name)) found.push_back(name);
    return found;
}

} // namespace platform
