#pragma once

#include "jsim/simulator.h"

#include <string>
#include <vector>

namespace jsim {

enum class CommandLine { run, help, error };

// Reads the program's options into `options`; on an error `error` says why.
CommandLine parseCommandLine(const std::vector<std::string>& arguments, Options* options, std::string* error);

// "address=3,serial=123456,class=5,group=20,version=6.27,bufsize=64,mode=5,filter=5,c110=150"; keys
// may be left out; cN sets the stored value of coefficient N.
bool parseTransmitter(const std::string& keys, TransmitterConfig* config, std::string* error);

std::string usage(const std::string& program);

} // namespace jsim
