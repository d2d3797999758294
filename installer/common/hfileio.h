#pragma once
// Folder creation, file copies and digests as the installation tools need
// them: folders 0755, files 0644 or 0755, every write replacing atomically.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

class HFileIO {
  public:
    // Creates the folder and every missing parent, each with mode 0755.
    // True when a folder of that path exists afterwards.
    static bool MakeDirs(const QString& path);

    // Copies source over target (replacing a file or link there, never
    // writing through it). The copy gets 0755 when the source has an execute
    // bit, else 0644. On failure returns false and tells why in error.
    static bool CopyFile(const QString& source, const QString& target, QString* error = nullptr);

    // Replaces path with bytes in one step.
    static bool WriteAtomically(const QString& path, const QByteArray& bytes,
                                QFileDevice::Permissions permissions, QString* error = nullptr);

    // The MD5 digest of the file's bytes as 32 upper-case hexadecimal digits,
    // or an empty text when the file cannot be read.
    static QString Md5Digest(const QString& path);

    static constexpr QFileDevice::Permissions PlainFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                          QFileDevice::ReadGroup | QFileDevice::ReadOther;
    static constexpr QFileDevice::Permissions ProgramFile = PlainFile | QFileDevice::ExeOwner |
                                                            QFileDevice::ExeUser | QFileDevice::ExeGroup |
                                                            QFileDevice::ExeOther;
};
