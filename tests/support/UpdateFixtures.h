// What the updater tests make for themselves: a release key, signed tar.gz archives (sound
// or hostile), a managed install in a temporary root, and a checksum of a whole tree.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

// An Ed25519 key pair made for one test.
class ReleaseKey
{
public:
    ReleaseKey();
    ~ReleaseKey();
    QByteArray publicKey() const; // raw 32 bytes
    QByteArray sign(const QByteArray &message) const; // raw 64 bytes

private:
    struct Pair;
    std::unique_ptr<Pair> m_pair;
};

struct ArchiveEntry
{
    enum class Kind { file, folder, symlink, hardlink, fifo };

    QByteArray name;
    QByteArray data; // a file's bytes, or a link's target
    Kind kind = Kind::file;
    int mode = 0644;

    static ArchiveEntry file(const QByteArray &name, const QByteArray &data, int mode = 0644)
    {
        return {name, data, Kind::file, mode};
    }
    static ArchiveEntry link(const QByteArray &name, const QByteArray &target)
    {
        return {name, target, Kind::symlink, 0777};
    }
};

// A gzip-compressed tar archive of the entries, in order (fast compression).
QByteArray makeTarGz(const QList<ArchiveEntry> &entries);
// A stand-in program that answers the updater's self-check as the real one does.
inline constexpr char kAnsweringProgram[] = "#!/bin/sh\necho 'screen :0 frame={{0, 0}, {1440, 900}} safeTop=0'\n";

// A release tree's entries: bin/quillbeam (the given bytes) and share/quillbeam-resources/VERSION.
QList<ArchiveEntry> releaseEntries(const QString &version, const QByteArray &program = kAnsweringProgram);

// <root>/versions/<version>/{bin/quillbeam, share/quillbeam-resources/VERSION} and <root>/current linking
// to versions/<version>. False when something could not be made.
bool makeManagedInstall(const QString &root, const QString &version);
// SHA-256 over every path under `root` (sorted), its kind, mode, and its bytes or link target.
QByteArray treeChecksum(const QString &root);
