#include "installererror.h"

InstallerError::InstallerError(Kind kind, const QString& message)
    : errorKind(kind), text(message), utf8(message.toStdString()) {}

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
    case Kind::Connection:
        return QStringLiteral("ConnectionError");
    case Kind::Address:
        return QStringLiteral("AddressError");
    case Kind::TooLarge:
        return QStringLiteral("TooLargeError");
    case Kind::General:
        break;
    }
    return QStringLiteral("InstallerError");
}
