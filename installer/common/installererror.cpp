/*
 * Tells failures apart by a kind inside one exception class rather than by a class for each, and
 * derives the type name for logs from that kind when asked.
 */
#include "installererror.h"

// The UTF-8 copy is made once here because what() hands out a bare pointer into it, which must
// stay valid as long as the error does.
InstallerError::InstallerError(Kind kind, const QString& message, const QString& subject)
    : errorKind(kind), text(message), about(subject), utf8(message.toStdString()) {}

QString InstallerError::typeName() const {
    switch (errorKind) {
    case Kind::IniWrite:
        return QStringLiteral("IniWriteError");
    case Kind::Conversion:
        return QStringLiteral("ConversionError");
    case Kind::Parse:
        return QStringLiteral("ParseError");
    case Kind::HttpStatus:
        return QStringLiteral("HttpStatusError");
    case Kind::AccessDenied:
        return QStringLiteral("AccessDeniedError");
    case Kind::Connection:
        return QStringLiteral("ConnectionError");
    case Kind::Address:
        return QStringLiteral("AddressError");
    case Kind::TooLarge:
        return QStringLiteral("TooLargeError");
    case Kind::HeaderTooLarge:
        return QStringLiteral("HeaderTooLargeError");
    case Kind::NoFiles:
        return QStringLiteral("NoFilesError");
    case Kind::ShortcutName:
    case Kind::UnrecordableShortcutName:
        // Both shortcut kinds give this name, so a log line does not tell them apart; kind() does.
        return QStringLiteral("ShortcutNameError");
    case Kind::Stopped:
        return QStringLiteral("StoppedError");
    case Kind::General:
        break;
    }
    return QStringLiteral("InstallerError");
}
