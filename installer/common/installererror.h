#pragma once
// The one error type of the installation tools: a refused INI write, a text
// that is no number, a package file that cannot be parsed, a failed fetch.
// Callers that must go on catch it and log its text.

#include <QString>

#include <exception>
#include <string>

class InstallerError : public std::exception {
  public:
    enum class Kind {
        General,
        IniWrite,
        Conversion,
        Parse,
        HttpStatus,
        AccessDenied,
        Connection,
        Address,
        TooLarge,
        HeaderTooLarge,
        NoFiles,
        // A shortcut of the package, its name the subject: no menu entry's
        // file can have the name, or the record cannot keep it.
        ShortcutName,
        UnrecordableShortcutName,
        Stopped
    };

    // subject: what the error is about, for a caller that names it in its
    // own words (the address of an answer).
    InstallerError(Kind kind, const QString& message, const QString& subject = QString());

    Kind kind() const { return errorKind; }
    // A short name of the kind, for log lines that name the error's type.
    QString typeName() const;
    QString message() const { return text; }
    QString subject() const { return about; }
    const char* what() const noexcept override { return utf8.c_str(); }

  private:
    Kind errorKind;
    QString text;
    QString about;
    std::string utf8;
};
