#pragma once

#include <QByteArray>
#include <QString>

// A small file system of its own (tmpfs with the given mount options, such
// as "size=1m") on a folder below the test's temporary folder, for as long
// as the object lives. It is mounted in a mount namespace of the calling
// thread's own, which the threads and programs it starts later share:
// nothing outside the test program sees it, and it cannot outlive the
// program. Mounting needs root with the right to mount; when the system
// refuses, reason() says why.
class SmallFileSystem {
  public:
    SmallFileSystem(const QString& folder, const QByteArray& options);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool isMounted() const { return mounted; }
    QString reason() const { return whyNot; }
    // Fills the file system with the file filler until only spare bytes are
    // free. False when it cannot.
    bool fillLeaving(const QString& filler, qint64 spare) const;

  private:
    const QString folder;
    bool mounted = false;
    QString whyNot;
};

// A FAT file system (no hard links, no symbolic links, coarse times) of
// `sizeKiB` in the image file `image`, mounted through fusefat on `folder`
// in the same mount namespace as SmallFileSystem, for as long as the object
// lives. When the tools or FUSE are missing, reason() says why.
class FatFileSystem {
  public:
    FatFileSystem(const QString& image, const QString& folder, int sizeKiB);
    ~FatFileSystem();
    FatFileSystem(const FatFileSystem&) = delete;
    FatFileSystem& operator=(const FatFileSystem&) = delete;

    bool isMounted() const { return mounted; }
    QString reason() const { return whyNot; }
    // Fills the file system with the file filler to the last byte it takes.
    bool fill(const QString& filler) const;

  private:
    const QString folder;
    bool mounted = false;
    QString whyNot;
};
