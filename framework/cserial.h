#pragma once
// cSerial: one serial port to the RS-485 bus, named by its device path
// ("/dev/ttyUSB0"). Opening starts the port's transaction thread; every
// request/reply exchange of every user of the port is queued on that thread,
// so exchanges run one after another with a minimum gap between them.
//
// Users share a port by reference count (`users`, kept by the window's port
// list). The port closes itself when a write fails.

#include "ccomerror.h"
#include "cthread.h"
#include "serialport.h"

#include <mutex>
#include <string>
#include <vector>

// Header of a queued exchange, in front of the bytes to send.
constexpr int SERIAL_REQUEST_HEADER = 7;
// Largest request that `transaction` does not refuse outright.
constexpr int SERIAL_MAX_TX_LENGTH = TRANSACTION_DATA_SIZE - 2;

class cSerial : public cThread {
  public:
    enum : unsigned char { LISTENER = 0, SLAVE = 1, MASTER = 2 };

    cSerial(const std::string& tag, FILE* out, FILE* err);
    ~cSerial() override;

    bool open(const std::string& name);
    bool close();

    // The port thread clears the name when the port closes itself, so other
    // threads read it through here.
    std::string portNameNow() const;

    // Returns 1 when the exchange was carried out (the reply is whatever
    // arrived), 0 when it was not, 255 when its result could not be collected.
    virtual unsigned char transaction(const unsigned char* tx, unsigned short txLength, unsigned char* rx,
                                      unsigned short* rxLength, unsigned short expected, unsigned short gapMs,
                                      unsigned short reserved, unsigned short timeoutMs,
                                      unsigned short* ticket, unsigned char quiet);
    virtual unsigned char transactionVec(const std::vector<unsigned char>& tx, std::vector<unsigned char>& rx,
                                         unsigned short expected, unsigned short gapMs,
                                         unsigned short reserved, unsigned short timeoutMs,
                                         unsigned short* ticket, unsigned char quiet);
    // The single steps of an exchange, for the port's own thread.
    virtual bool write(const unsigned char* data, unsigned short length, float* ms, bool quiet);
    virtual bool writeVec(const std::vector<unsigned char>& data, float* ms, bool quiet);
    virtual bool read(unsigned char* data, unsigned short* got, unsigned short expected,
                      unsigned short timeoutMs, float* ms, bool quiet);
    virtual bool readVec(std::vector<unsigned char>& data, unsigned short expected, unsigned short timeoutMs,
                         float* ms, bool quiet);

    // Line parameters: written by `open` before the port's thread starts.
    unsigned char mode = MASTER;
    std::string portName;
    int baudRate = 9600;
    unsigned char dataBits = 8;
    unsigned char frameBits = 10;
    float frameTimeMs = 10 * 1000.0f / 9600;
    unsigned char parity = platform::PARITY_NONE;
    unsigned char stopBits = platform::STOP_BITS_ONE;
    std::vector<std::string> portNames;
    cComError comError;
    int users = 0;

  protected:
    void run() override;
    unsigned char processTransaction(sTransaction* buffer, void* context) override;

    platform::SerialPort port;
    platform::LineSettings lineSettings;
    platform::Timeouts timeouts;

  private:
    bool closeHeld();
    bool configureLine();
    void closeAfterFailedWrite();
    void traceBytes(const char* direction, const char* verb, bool ok, const unsigned char* data, int count,
                    int asked, float elapsedMs);

    // Guards the name and the opening and closing of `port`.
    mutable std::mutex portMutex;
    // Held through a whole open or close: a port closed by two users at once
    // closes its descriptor once, and a close waits for an open under way.
    std::mutex openCloseMutex;
};
