/*
 * Turns the argument list of the program into an Options value, and the comma list of one
 * transmitter into a TransmitterConfig. The two public parsers fill a local object and copy it out
 * only at the end, so the caller's value stays untouched after an error or a help request.
 * parseCommandLine passes each transmitter list to parseTransmitter and hands on its message
 * unchanged. Both rest on the small parsers in the unnamed namespace, which return false for
 * malformed text and leave the wording of the error to their callers.
 */
#include "jsim/commandline.h"

#include <cerrno>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace jsim {

namespace {

// Decimal, or hexadecimal with "0x".
bool parseNumber(const std::string& text, unsigned long maximum, unsigned long* value) {
    // strtoul accepts a sign and wraps a negative number round to a large unsigned one, so a
    // leading sign is refused here. Empty text has to go too: strtoul would return 0 with `end` at
    // the terminator, which looks like a good "0".
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    // Leading zeros do not make a number octal ("6.08" is version 6.08).
    const bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // strtoul sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number fail.
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, hexadecimal ? 16 : 10);
    // Refuses overflow, characters left over and values above the caller's limit. For "12a" `end`
    // stops at the 'a'; a bare "0x" is too short to count as hexadecimal, is read as decimal 0 and
    // stops at the 'x'.
    if (errno != 0 || *end != '\0' || v > maximum) return false;
    *value = v;
    return true;
}

// "6.27" (major.minor, decimal) or a 16-bit number such as "0x061B".
bool parseVersion(const std::string& text, std::uint16_t* version) {
    // Only the first dot divides the text. "6.2.7" leaves "2.7" as the minor part, which
    // parseNumber then refuses at its dot.
    const auto dot = text.find('.');
    unsigned long major = 0, minor = 0, whole = 0;
    // Without a dot the text is the whole 16-bit value, so "6" gives 0x0006, which is major 0 and
    // minor 6, not version 6.0.
    if (dot == std::string::npos) {
        if (!parseNumber(text, 0xFFFF, &whole)) return false;
        *version = static_cast<std::uint16_t>(whole);
        return true;
    }
    // Each half must fit in one byte, as the major goes into the high byte: "6.27" becomes 6 << 8
    // | 27 = 0x061B. A missing half, as in "6.", is empty text and fails.
    if (!parseNumber(text.substr(0, dot), 255, &major) || !parseNumber(text.substr(dot + 1), 255, &minor))
        return false;
    *version = static_cast<std::uint16_t>(major << 8 | minor);
    return true;
}

// "NUMBER:CODE", both bytes.
bool parseCodePair(const std::string& text, unsigned long* number, unsigned long* code) {
    // The checks stop at the first failure, so `number` may already be written when the code turns
    // out bad. Callers must use the pair only after a true result. "0x1F:2" gives 31 and 2.
    const auto colon = text.find(':');
    return colon != std::string::npos && parseNumber(text.substr(0, colon), 255, number) &&
           parseNumber(text.substr(colon + 1), 255, code);
}

// A float written with a point whatever the locale, e.g. "123.456" or "1e30".
bool parseFloat(const std::string& text, float* value) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    float v = 0.0f;
    in >> v;
    // The number must use up the whole text: reading "1.5" runs into the end and sets eof, while
    // "1.5x" stops at the 'x' and is refused.
    if (text.empty() || in.fail() || !in.eof()) return false;
    *value = v;
    return true;
}

// Adjacent separators give an empty part, but a separator at the end adds none: "a,,b," becomes
// "a", "", "b". Empty text gives no parts at all.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

} // namespace

// Starts from the defaults of TransmitterConfig and lets each key override one, so an empty list
// gives a default transmitter and a repeated key keeps its last value. The branches store `n`
// before `ok` is tested; this does no harm because `c` is dropped on failure.
bool parseTransmitter(const std::string& keys, TransmitterConfig* config, std::string* error) {
    TransmitterConfig c;
    for (const std::string& item : split(keys, ',')) {
        if (item.empty()) continue;
        const auto eq = item.find('=');
        // With no '=' in the item, `eq` is npos and the key is the whole item. The value then
        // needs its own test, because npos + 1 wraps to 0 and would copy the key into it. A bare
        // "address" is thus reported as a bad value.
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        unsigned long n = 0;
        bool ok = true;
        if (key == "address") {
            // parseNumber gives only the upper limit, so the lower one is tested separately, after
            // `n` has been set.
            ok = parseNumber(value, 250, &n) && n >= 1;
            c.address = static_cast<std::uint8_t>(n);
        } else if (key == "serial") {
            ok = parseNumber(value, 0xFFFFFFFFul, &n);
            c.serialNumber = static_cast<std::uint32_t>(n);
        } else if (key == "class") {
            ok = parseNumber(value, 255, &n);
            c.deviceClass = static_cast<std::uint8_t>(n);
        } else if (key == "group") {
            ok = parseNumber(value, 255, &n);
            c.group = static_cast<std::uint8_t>(n);
        } else if (key == "version") {
            ok = parseVersion(value, &c.version);
        } else if (key == "bufsize") {
            ok = parseNumber(value, 255, &n);
            c.bufferSize = static_cast<std::uint8_t>(n);
        } else if (key == "mode") {
            ok = parseNumber(value, 255, &n) && (n == 1 || n == 5 || n == 6 || n == 12);
            c.mode = static_cast<std::uint8_t>(n);
        } else if (key == "filter") {
            ok = parseNumber(value, 9, &n);
            c.filterIndex = static_cast<std::uint8_t>(n);
        } else if (key.size() > 1 && key[0] == 'c' && parseNumber(key.substr(1), 255, &n)) {
            // Here `n` already holds the coefficient number from the key: "c110=150" stores 150.0
            // under 110. "class" also begins with 'c' but is matched further up, and "c300"
            // exceeds 255, so it ends as an unknown key.
            float stored = 0.0f;
            ok = parseFloat(value, &stored);
            c.coefficients[static_cast<std::uint8_t>(n)] = stored;
        } else {
            if (error) *error = "unknown transmitter key '" + key + "'";
            return false;
        }
        if (!ok) {
            if (error) *error = "bad value for " + key + ": '" + value + "'";
            return false;
        }
    }
    *config = c;
    return true;
}

// Works from left to right and stops at the first error or help request, so a bad option before
// "--help" is reported as an error. For options that hold a single value the last use wins, while
// transmitters and the per-code and per-coefficient faults collect over repeated uses.
CommandLine parseCommandLine(const std::vector<std::string>& arguments, Options* options,
                             std::string* error) {
    Options o;
    const auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return CommandLine::error;
    };
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool hasValue = false;
        const auto eq = name.find('=');
        // Only long options carry a value after '='. The first '=' divides, so
        // "--transmitter=address=3,group=2" keeps "address=3,group=2" whole, and "--link=" counts
        // as having a value, though an empty one.
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        // Prefers the attached value, else takes the next argument and advances the loop's own `i`
        // past it. Call it at most once per option, and before reading `value`; a second call
        // could swallow another argument.
        const auto takeValue = [&]() {
            if (hasValue) return true;
            if (i + 1 >= arguments.size()) return false;
            value = arguments[++i];
            return true;
        };
        unsigned long n = 0;
        if (name == "-h" || name == "--help") return CommandLine::help;
        if (name == "-v" || name == "--verbose") {
            o.verbose = true;
        } else if (name == "--no-echo") {
            o.faults.noEcho = true;
        } else if (name == "--pace") {
            // The speed is optional and only given as "--pace=BAUD".
            o.paceBaud = 9600;
            // takeValue is not used here, since without an attached speed it would swallow the
            // next option. "--pace=200" parses but fails the lower limit of 300.
            if (hasValue && (!parseNumber(value, 4000000, &n) || n < 300))
                return fail("bad baud rate: " + value);
            if (hasValue) o.paceBaud = static_cast<unsigned>(n);
        } else if (name == "-t" || name == "--transmitter") {
            if (!takeValue()) return fail(name + " needs a value");
            TransmitterConfig config;
            std::string why;
            if (!parseTransmitter(value, &config, &why)) return fail(why);
            o.transmitters.push_back(config);
        } else if (name == "--write-log") {
            if (!takeValue() || value.empty()) return fail("--write-log needs a path");
            o.writeLogPath = value;
        } else if (name == "-l" || name == "--link") {
            if (!takeValue() || value.empty()) return fail(name + " needs a path");
            o.linkPath = value;
        } else if (name == "--silent-from") {
            if (!takeValue() || !parseNumber(value, 0xFFFFFFFFul, &n) || n == 0)
                return fail("--silent-from needs a request number from 1");
            o.faults.silentFromRequest = n;
        } else if (name == "--silent-first") {
            if (!takeValue() || !parseNumber(value, 0xFFFFFFFFul, &n) || n == 0)
                return fail("--silent-first needs a count from 1");
            o.faults.silentFirstRequests = n;
        } else if (name == "--spoil-address-change") {
            o.faults.spoiledAddressChanges = true;
        } else if (name == "--restart-silence") {
            // Zero is accepted here, unlike for the counts and request numbers; the upper limit is
            // ten minutes.
            if (!takeValue() || !parseNumber(value, 600000, &n))
                return fail("--restart-silence needs milliseconds");
            o.faults.restartSilenceMs = static_cast<unsigned>(n);
        } else if (name == "--silent-address") {
            if (!takeValue() || !parseNumber(value, 255, &n))
                return fail("--silent-address needs an address");
            o.faults.silentAddress = static_cast<int>(n);
        } else if (name == "--silent-function") {
            if (!takeValue() || !parseNumber(value, 255, &n))
                return fail("--silent-function needs a function code");
            o.faults.silentFunctions.insert(static_cast<std::uint8_t>(n));
        } else if (name == "--silent-coefficient") {
            if (!takeValue() || !parseNumber(value, 255, &n))
                return fail("--silent-coefficient needs a coefficient number");
            o.faults.silentCoefficients.insert(static_cast<std::uint8_t>(n));
        } else if (name == "--refuse-coefficient") {
            unsigned long code = 0;
            if (!takeValue() || !parseCodePair(value, &n, &code))
                return fail("bad --refuse-coefficient value: " + value);
            // "110:2" stores code 2 under coefficient 110; naming the same coefficient again
            // replaces its code.
            o.faults.refusedCoefficients[static_cast<std::uint8_t>(n)] = static_cast<std::uint8_t>(code);
        } else if (name == "--bad-crc-every") {
            if (!takeValue() || !parseNumber(value, 0xFFFFFFFFul, &n) || n == 0)
                return fail("--bad-crc-every needs a count from 1");
            o.faults.badCrcEvery = n;
        } else if (name == "--exception") {
            if (!takeValue()) return fail("--exception needs FUNCTION:CODE");
            unsigned long code = 0;
            if (!parseCodePair(value, &n, &code)) return fail("bad --exception value: " + value);
            o.faults.exceptions[static_cast<std::uint8_t>(n)] = static_cast<std::uint8_t>(code);
        } else if (name == "--answered-try") {
            unsigned long tryNumber = 0;
            // The colon decides between the two forms: "0x1F:3" sets try 3 for function code 31
            // alone, "3" sets the general one. If the value is missing, `value` stays empty,
            // parseNumber refuses it, and the last branch reports the error. A try number of 0 is
            // refused in both forms.
            const bool ofCode = takeValue() && value.find(':') != std::string::npos;
            if (ofCode && parseCodePair(value, &n, &tryNumber) && tryNumber > 0)
                o.faults.answeredTryOf[static_cast<std::uint8_t>(n)] = static_cast<unsigned>(tryNumber);
            else if (!ofCode && parseNumber(value, 255, &tryNumber) && tryNumber > 0)
                o.faults.answeredTry = static_cast<unsigned>(tryNumber);
            else
                return fail("bad --answered-try value: " + value);
        } else if (name == "--latency") {
            if (!takeValue() || !parseNumber(value, 60000, &n)) return fail("--latency needs milliseconds");
            o.faults.latencyMs = static_cast<unsigned>(n);
        } else {
            // Quotes the argument as typed, with any "=value" that was cut from `name`. No branch
            // has called takeValue by now, so `i` still points at it.
            return fail("unknown option '" + arguments[i] + "'");
        }
    }
    *options = o;
    return CommandLine::run;
}

// The ranges and modes in this text repeat the checks made by the parsers above, so a change to
// one has to be made in the other as well.
std::string usage(const std::string& program) {
    return "Usage: " + program +
           " [options]\n"
           "Simulates J-series transmitters on an RS-485 bus behind a pseudo-terminal.\n"
           "Prints the device path on the first line of standard output and runs until\n"
           "it gets SIGINT or SIGTERM.\n"
           "\n"
           "Bus:\n"
           "  -t, --transmitter KEYS  add a transmitter (repeatable); KEYS is a comma list of\n"
           "                          address=1..250 serial=N class=N group=N version=MAJOR.MINOR\n"
           "                          bufsize=N mode=1|5|6|12 filter=0..9 cN=VALUE (the stored\n"
           "                          value of coefficient N), e.g.\n"
           "                          address=3,serial=123456,group=24,version=13.17,c110=150\n"
           "                          default: address=1,serial=123456,class=5,group=20,\n"
           "                          version=10.05,bufsize=64,mode=5,filter=5\n"
           "                          A transmitter alone on the line also answers address 250.\n"
           "  -l, --link PATH         make PATH a symbolic link to the device (an old link there\n"
           "                          is replaced, any other file is left alone)\n"
           "      --pace[=BAUD]       send at line speed, 9600 baud unless given\n"
           "  -v, --verbose           log every request and reply on standard error\n"
           "      --write-log PATH    append one line per write request (coefficient, filter,\n"
           "                          address, zero point, configuration) and what became of it\n"
           "\n"
           "Faults:\n"
           "      --silent-from K     no replies from the K-th request on (counted from 1)\n"
           "      --silent-first N    each transmitter leaves the first N requests to it\n"
           "                          unanswered (still starting up)\n"
           "      --silent-address A  no replies to requests for address A\n"
           "      --silent-function FC\n"
           "                          no replies to requests with function code FC\n"
           "                          (repeatable; decimal or 0x..), e.g. 0x1F\n"
           "      --silent-coefficient N\n"
           "                          no replies to writes of coefficient N (repeatable)\n"
           "      --refuse-coefficient N:CODE\n"
           "                          answer writes of coefficient N with an exception reply\n"
           "                          CODE and keep the old value (repeatable)\n"
           "      --bad-crc-every N   every N-th reply has a wrong CRC\n"
           "      --spoil-address-change\n"
           "                          replies to an address change have a wrong CRC (the\n"
           "                          address is changed all the same)\n"
           "      --restart-silence MS\n"
           "                          a transmitter that takes a new mode restarts: no\n"
           "                          replies from it for MS milliseconds after the write\n"
           "      --no-echo           do not give the requests back as the RS-485 adapter does\n"
           "      --exception FC:CODE answer function code FC with an exception reply CODE\n"
           "                          (repeatable; numbers decimal or 0x..), e.g. 0x1F:2\n"
           "      --latency MS        wait MS milliseconds before every reply\n"
           "      --answered-try [FC:]N\n"
           "                          answer a request (with function code FC) only when it\n"
           "                          comes the N-th time in a row (repeatable with FC)\n"
           "  -h, --help              show this text\n";
}

} // namespace jsim
