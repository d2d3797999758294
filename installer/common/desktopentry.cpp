/*
 * Turns a shortcut into the name and the bytes of its desktop entry file. The text is built
 * without checking the link, so a caller has to ask IsValid() first: a line break in a value would
 * otherwise start a new key.
 */
#include "desktopentry.h"

#include "hpath.h"
#include "startmenu.h"

#include <QFileInfo>

const QString HDesktopEntry::Categories = QStringLiteral("Utility;");

namespace {
// The escapes of a string value in a desktop entry.
QString escapedValue(const QString& text) {
    // Backslashes alone need escaping here, as IsValid() refuses names and paths with line breaks
    // or tabs.
    QString value = text;
    return value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}
} // namespace

bool HDesktopEntry::IsValid(const TLink& link) {
    return !link.name.isEmpty() && !link.name.contains(QLatin1Char('/')) &&
           !HPath::HasControlCharacter(link.name) && !HPath::HasControlCharacter(link.startDir) &&
           !HPath::HasControlCharacter(link.target) && !HPath::HasControlCharacter(link.iconPath);
}

QString HDesktopEntry::FileName(const TLink& link) {
    return link.startDir + QLatin1Char('/') + link.name + QStringLiteral(".desktop");
}

bool HDesktopEntry::NamesAFileInItsFolder(const TLink& link) {
    // A NUL is refused because system calls would end the name there; other control characters
    // pass, unlike in IsValid().
    return !link.name.isEmpty() && !link.name.contains(QLatin1Char('/')) && !link.name.contains(QChar(0));
}

QString HDesktopEntry::ExecValue(const QString& program) {
    // Inside the quotes ", `, $ and \ take a backslash; a literal % is
    // written twice. The string escapes of the file then double every
    // backslash once more.
    QString quoted;
    // For /opt/a$b the loop gives /opt/a\$b and the file holds "/opt/a\\$b"; one backslash in the
    // path ends up as four.
    for (QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return escapedValue(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

QString HDesktopEntry::DisplayName(const QString& name, const QString& product) {
    // Case is ignored: with product Pelvora, "pelvora help" stays as it is.
    if (product.isEmpty() || name.contains(product, Qt::CaseInsensitive)) return name;
    return product + QStringLiteral(" \u2013 ") + name;
}

bool HDesktopEntry::IsImage(const QString& path) {
    static const QStringList pictures{QStringLiteral("png"), QStringLiteral("svg"), QStringLiteral("svgz"),
                                      QStringLiteral("xpm")};
    // Just the part after the last dot counts, in either case: logo.PNG passes, logo.png.bak does
    // not.
    return !path.isEmpty() && pictures.contains(QFileInfo(path).suffix().toLower());
}

QByteArray HDesktopEntry::Text(const TLink& link, const QString& product) {
    // The three values go in with one arg() call, so a %2 inside a name stays text and is not
    // taken for a placeholder.
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=%1\n"
                                  "Exec=%2\n"
                                  "Path=%3\n")
                       .arg(escapedValue(DisplayName(link.name, product)), ExecValue(link.target),
                            escapedValue(QFileInfo(link.target).path()));
    if (IsImage(link.iconPath)) text += QStringLiteral("Icon=%1\n").arg(escapedValue(link.iconPath));
    text += QStringLiteral("Categories=%1\n").arg(Categories);
    return text.toUtf8();
}
