#pragma once
// What an install run leaves when its process is killed on its way (a kill,
// a power cut): new files not yet in their place and files kept while new
// ones replaced them (TLeftover), the folder of its staged copies of the
// uninstaller's files, partial staged copies of the payload and menu entries
// not yet in their place. The next run and the uninstaller clear them.

#include "infofile.h"
#include "startmenu.h"

#include <QString>
#include <QStringList>
#include <QVector>

class TRunLeftovers {
  public:
    // The beginning of the names in <install>/versions of the folders that
    // hold a run's staged copies: of the uninstaller and its language files,
    // and of the payload until the run has installed from it.
    static const QString StagingStem;

    // What the installation's software file records that the sweep needs.
    struct Record {
        QString product;
        // A new entry's file not yet in its place goes where it is named
        // for one of these in the all users' menu.
        QVector<TLink> menuEntries;
        // The uninstaller's files, each with the digest of the one the
        // record was written with: a file kept while a new one replaced it
        // goes back only where it has that digest, for then the record is
        // not yet the new one's. Every other file kept goes.
        QVector<TDownloadFile> uninstaller;
        // The installed files ("/sub/a.dat"): a new one not yet in its
        // place is left in its folder, named for it.
        QStringList files;
    };

    // Clears what a killed run left in the install folder, in its
    // uninstall/ folder, below <install>/versions, in the folders of the
    // recorded files (each reached once), in the removal store and
    // in the all users' menu folders of the recorded entries; in the store
    // and the menu only what was left for the product's own names, for
    // other products share them. Below the install folder and the Programs
    // folder each level is opened from the one above it, no link followed.
    // As root, a folder is swept only where root alone may change it: a
    // name another account could have made there is left alone, and a line
    // names the folder. Returns a line for the log for each name cleared and
    // for each that could not be.
    static QStringList Sweep(const QString& installPath, const Record& record);
};
