#pragma once
// File, program and removal-entry helpers of the installation tools.
// The removal entry, the system's record of an installed program, is one INI
// file per program in the removal store (/var/lib/hovrik/uninstall, or
// <INSTALLER_ROOT>/uninstall-store): <store>/<Name>.ini, section [entry],
// each value stored as "sz:", "expand_sz:" or "dword:" followed by its data.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class TSmUtil {
  public:
    enum ValueKind : quint8 { String = 1, ExpandString = 2, Dword = 3 };

    // Every "/" becomes "\" and every "\" becomes "/".
    static QString SwapSlashes(const QString& text);

    // A special folder, or one that holds one (by its text, or once links
    // are followed): the tools never remove it.
    static bool IsProtectedFolder(const QString& folder);
    // The folder exists and holds no entry at all, hidden ones included.
    static bool IsDirEmpty(const QString& folder);
    // Told of a folder removed whose removal may not be on the disk: the
    // sync of the folder that held it failed, why.
    using NotSynced = std::function<void(const QString& removed, const QString& why)>;
    // Removes the folder when it is empty and is no link; never a special
    // folder or one that holds one. True when it was removed. With within,
    // the folder lies below within and is reached as HFileIO's calls reach
    // it (no link on the way, within itself is never removed); without, its
    // parent is opened by path. With notSynced, the folder that held it is
    // synced after the removal, and a failed sync is told there.
    static bool RemoveEmptyFolder(const QString& folder, const QString& within = QString(),
                                  const NotSynced& notSynced = {});
    // Removes folder, then each folder above it, deepest first, as long as
    // each is empty, up to kept, which stays: the folders made below kept
    // for work that did not happen. Nothing when folder does not lie below
    // kept. within and notSynced as for RemoveEmptyFolder; a failed sync
    // does not keep the folders above.
    static void RemoveEmptyFoldersBelow(const QString& kept, const QString& folder,
                                        const QString& within = QString(), const NotSynced& notSynced = {});

    // Deletes the folder and everything in it for good. Links inside are
    // removed, never followed. Refuses "", "/", the home folder, every
    // special folder and any folder that holds one of them. within as for
    // RemoveEmptyFolder.
    static bool DeleteDirTree(const QString& folder, const QString& within = QString());

    // Runs a program (no shell) and waits for its end, calling pump about
    // every 100 ms meanwhile (on a thread with windows it processes their
    // events). The exit code, or -1 when the file is no regular executable
    // file, cannot be started or dies by a signal; error then tells why it
    // did not start, if it did not. An empty folder keeps the current
    // working folder. The program gets environment ("NAME=value" each), or
    // this process's environment when none is given, and of this process's
    // descriptors only standard input, output and error: where the others
    // cannot be closed it does not start.
    static int ExecuteAndWait(const QString& file, const QStringList& parameters, const QString& folder,
                              const std::function<void()>& pump = {},
                              const std::optional<std::vector<QByteArray>>& environment = std::nullopt,
                              QString* error = nullptr);

    // Writes one value of the removal entry keyName, creating store and entry
    // when missing. False when the name is no single safe file name, the kind
    // is unknown, a Dword value is no whole number, or the write fails.
    static bool WriteUninstallValue(const QString& keyName, const QString& valueName, const QString& value,
                                    quint8 kind);
    struct UninstallValue {
        QString name;
        QString value;
        quint8 kind;
    };
    // Writes all these values of the removal entry keyName in one
    // replacement of its file, the entry's other values kept: a power cut
    // finds the entry as it was or with all of them. False, with nothing
    // written, for any value WriteUninstallValue would refuse.
    static bool WriteUninstallValues(const QString& keyName, const std::vector<UninstallValue>& values);
    // Creates the entry when missing and deletes it, and syncs the store:
    // true says the program may create and delete entries in the store;
    // false, with the reason in error where one is known, when it could not,
    // or when the deletion may not be on the disk (the sync failed).
    static bool DeleteUninstallKey(const QString& keyName, QString* error = nullptr);
    // Whether this process may write (and so remove) the entry keyName:
    // its file, or the deepest folder on the way to it that exists, grants
    // it. Nothing is written. Where the system refuses it for another reason
    // than the process's rights (an immutable entry, a read-only file
    // system), why says that reason.
    static bool MayWriteUninstallEntry(const QString& keyName, QString* why = nullptr);
    // What the programs tell when MayWriteUninstallEntry refused: the
    // system's reason where it gave one (why), else rightsNeeded, the
    // translation of RightsNeededForm under RightsNeededKey.
    static QString EntryRefusalText(const QString& why, const QString& rightsNeeded);
    static constexpr const char* RightsNeededKey = "AdministrationRightsNeeded";
    static constexpr const char* RightsNeededForm =
        "To install, uninstall or update this software you need administrator privileges.";
    // The entry's file, or an empty text for a name that is no safe file name.
    static QString UninstallEntryFile(const QString& keyName);
    static const QString UninstallSection; // "entry"
};
