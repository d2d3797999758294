#pragma once
// The one error type of the installation tools: a refused INI write, a text
// that is no number, a package file that cannot be parsed, a failed fetch.
// Callers that must go on catch it and log its text.

#include <QString>

#include <exception>
#include <string>

class InstallerError : public std::exception {
  public:
    enum class Kind { General, IniWrite, Conversion, Parse, HttpStatus, Connection, Address, TooLarge };

    InstallerError(Kind kind, const QString& message);

    Kind kind() const { return errorKind; }
    // A short name of the kind, for log lines that name the error's type.
    QString typeName() const;
    QString message() const { return text; }
    const char* what() const noexcept override { return utf8.c_str(); }

  private:
    Kind errorKind;
    QString text;
    std::string utf8;
};
