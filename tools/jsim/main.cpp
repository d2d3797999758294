/*
 * Runs the simulator as a command: it reads the options, blocks the stop signals, starts the
 * simulator, announces the device and sleeps until a signal arrives. Apart from the help text,
 * standard output carries only the device path, so a calling script can read it there, while
 * messages go to standard error. The exit status is 0 after help or a signal, 1 if the start fails
 * and 2 for bad options.
 */
#include "jsim/commandline.h"
#include "jsim/simulator.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    jsim::Options options;
    std::string error;
    switch (jsim::parseCommandLine(arguments, &options, &error)) {
    case jsim::CommandLine::help:
        std::fputs(jsim::usage("jsim").c_str(), stdout);
        return 0;
    case jsim::CommandLine::error:
        std::fprintf(stderr, "jsim: %s\n%s", error.c_str(), jsim::usage("jsim").c_str());
        return 2;
    case jsim::CommandLine::run:
        break;
    }

    // The signals are taken by sigwait below, so the simulator's thread must
    // be started with them blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    jsim::Simulator simulator(options);
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "jsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", simulator.devicePath().c_str());
    // Output to a pipe is buffered in full, so without the flush a waiting reader would not get
    // the path.
    std::fflush(stdout);
    if (!simulator.linkPath().empty())
        std::fprintf(stderr, "jsim: %s -> %s\n", simulator.linkPath().c_str(),
                     simulator.devicePath().c_str());
    for (const auto& t : simulator.transmitters())
        std::fprintf(
            stderr,
            "jsim: transmitter at address %03u: S/N %06u, class %u, group %u, version %u.%02u, mode %u\n",
            t.address, t.identity.serialNumber, t.identity.deviceClass, t.identity.group,
            t.identity.version >> 8, t.identity.version & 0xFF, t.mode());
    std::fflush(stderr);

    int received = 0;
    sigwait(&signals, &received);
    simulator.stop();
    std::fprintf(stderr, "jsim: stopped\n");
    return 0;
}
