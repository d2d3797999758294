#pragma once
// The person behind an installation tool that runs as root. Started through
// sudo or pkexec, the tools know who asked for the run: a program started for
// that person runs as them, with an environment of theirs, and the menu
// entries made for them are made by a process of theirs (TUserFileWork),
// never by root.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>
#include <vector>

struct TUserAccount {
    uid_t uid = 0;
    gid_t gid = 0;
    QString name;
    QString home;              // from the password database, never from HOME
    QString shell;             // from the password database; empty for the system's default
    std::vector<gid_t> groups; // every group of the account, gid included
};

class HUser {
  public:
    static bool IsRoot();

    // The account the password database has for uid, with gid as its
    // primary group (the database's when none is given). Nothing for an
    // unknown uid.
    static std::optional<TUserAccount> Account(uid_t uid, std::optional<gid_t> gid = std::nullopt);
    // An account as messages name it: "nobody (uid 65534)", or the number
    // alone for an account the system does not know.
    static QString AccountText(uid_t uid);

    // As root: the unprivileged user who started this process through sudo
    // (SUDO_UID, with SUDO_GID) or pkexec (PKEXEC_UID). Nothing when this
    // process is not root, the variable names root, or the password database
    // does not know the user. The database is read once for the same
    // variables, however often a run asks.
    static std::optional<TUserAccount> InvokingUser();

    // Whom a program the user would run is started as: this process's own
    // user, or, as root, the invoking user. Nothing as root when no one is
    // known: root starts nothing for the user.
    static std::optional<TUserAccount> ProgramUser();

    // Starts program with arguments, detached, without a shell. For another
    // account than this process's the child becomes that account
    // (HUserChild::BecomeUser) and starts in its home, with an environment
    // made from a short list: HOME, USER, LOGNAME and SHELL of the account, a
    // standard PATH, DISPLAY, XAUTHORITY, WAYLAND_DISPLAY, LANG, LANGUAGE and
    // LC_*, and XDG_RUNTIME_DIR as /run/user/<uid> when that folder is the
    // account's, and its standard input, output and error on /dev/null;
    // before that it runs nothing. False, with the reason in
    // error, when any step fails; the program then does not run.
    static bool StartDetached(const TUserAccount& user, const QString& program, const QStringList& arguments,
                              QString* error = nullptr);

    // The environment of a program root starts as root, such as one a
    // package names for its installation or removal: root's account as
    // StartDetached makes it for another one, none of the variables of
    // root's caller beyond the display and the language. Nothing for a
    // process that is not root: its own environment serves then.
    static std::optional<std::vector<QByteArray>> RootProgramEnvironment();

    // The command that starts program again with the administrator's rights
    // through pkexec, keeping the display it needs (pkexec passes on no
    // DISPLAY): pkexec /usr/bin/env DISPLAY=... XAUTHORITY=... program, and
    // no other variable. Empty when this process is root, was started by
    // pkexec already, or no pkexec is installed.
    static QStringList ElevationCommand(const QString& program);
};
