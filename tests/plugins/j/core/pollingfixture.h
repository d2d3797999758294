#pragma once
// What the polling tests share: a plug-in that records the plug-in commands
// transmitters queue on its thread, and the requests as the simulator saw them.

#include "busframe.h"
#include "cplugin.h"
#include "jsim/frame.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <mutex>
#include <string>
#include <vector>

// A plug-in whose thread records the plug-in commands that transmitters queue.
class cRecordingPlugin : public cPlugin {
  public:
    explicit cRecordingPlugin(cMainWindow* host) : cPlugin(host, "J") {
        transactionCallback = &record;
        startHandler(THREAD_TRANSACTION, this, "");
    }
    ~cRecordingPlugin() override { stopAndWait(); }

    // Deep copies: the recorder's thread goes on appending.
    QVector<QByteArray> commands() const {
        std::lock_guard<std::mutex> guard(m);
        QVector<QByteArray> copies;
        for (const std::string& command : recorded)
            copies.append(QByteArray(command.data(), int(command.size())));
        return copies;
    }

  private:
    static unsigned char record(sTransaction* buffer, void* context) {
        auto* self = static_cast<cRecordingPlugin*>(context);
        std::lock_guard<std::mutex> guard(self->m);
        self->recorded.emplace_back(reinterpret_cast<const char*>(buffer->input), buffer->inputLength);
        return TRANSACTION_OK;
    }

    mutable std::mutex m;
    std::vector<std::string> recorded;
};

// No command of the thread's ring waits or runs.
inline bool ringSettled(const cThread& thread) {
    for (int i = 0; i < TRANSACTION_RING_SIZE; ++i) {
        const unsigned char status = thread.buffer(i).status;
        if (status == TRANSACTION_QUEUED || status == TRANSACTION_BUSY || status == TRANSACTION_ABANDONED)
            return false;
    }
    return true;
}

// Every request the simulator received, in order, from its trace.
inline QByteArray busBytes(const QString& trace) {
    QByteArray bytes;
    for (const QString& line : trace.split('\n')) {
        if (!line.startsWith("jsim: bus")) continue;
        for (const QString& b : line.mid(9).split(' ', Qt::SkipEmptyParts))
            bytes.append(char(b.toInt(nullptr, 16)));
    }
    return bytes;
}

inline QByteArray frame(std::uint8_t address, std::uint8_t functionCode,
                        const QByteArray& request = QByteArray()) {
    const ByteVector f =
        buildRequestFrame(address, functionCode, reinterpret_cast<const std::uint8_t*>(request.constData()),
                          static_cast<std::uint16_t>(request.size()));
    return QByteArray(reinterpret_cast<const char*>(f.data()), int(f.size()));
}

// The function code of each request on the bus, in order.
inline QVector<std::uint8_t> functionCodes(const QByteArray& bus) {
    jsim::FrameReader reader;
    reader.feed(reinterpret_cast<const std::uint8_t*>(bus.constData()), std::size_t(bus.size()));
    QVector<std::uint8_t> codes;
    while (auto f = reader.next())
        codes << f->functionCode;
    return codes;
}

// The coefficient and configuration writes among the requests on the bus.
inline QVector<QByteArray> writeFrames(const QByteArray& bus) {
    jsim::FrameReader reader;
    reader.feed(reinterpret_cast<const std::uint8_t*>(bus.constData()), std::size_t(bus.size()));
    QVector<QByteArray> frames;
    while (auto f = reader.next()) {
        if (f->functionCode != 0x1F && f->functionCode != 0x65) continue;
        const jsim::Bytes bytes = jsim::encodeFrame(*f);
        frames << QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    }
    return frames;
}
