/*
 * Builds what an update test needs: an Ed25519 key that signs bytes, gzip tar archives made in
 * memory, an installed tree on disk, and a hash that shows whether a tree has changed.
 * releaseEntries gives the entry list that makeTarGz turns into archive bytes, and
 * ReleaseKey::sign can sign those bytes. makeManagedInstall writes the same bin and share layout
 * straight to disk, and treeChecksum reads such a tree without altering it. The functions share no
 * state; a key pair lives and dies with its ReleaseKey.
 */
#include "support/UpdateFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <unistd.h>

// Defined here so that the header needs no OpenSSL types. The key is owned by the pair's
// ReleaseKey and stays null when generation fails.
struct ReleaseKey::Pair
{
    EVP_PKEY *key = nullptr;
};

ReleaseKey::ReleaseKey()
    : m_pair(std::make_unique<Pair>())
{
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (context && EVP_PKEY_keygen_init(context) == 1)
        EVP_PKEY_keygen(context, &m_pair->key);
    EVP_PKEY_CTX_free(context);
}

ReleaseKey::~ReleaseKey()
{
    EVP_PKEY_free(m_pair->key);
}

QByteArray ReleaseKey::publicKey() const
{
    QByteArray raw(32, '\0');
    size_t length = size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(m_pair->key, reinterpret_cast<unsigned char *>(raw.data()), &length) != 1)
        return {};
    return raw;
}

QByteArray ReleaseKey::sign(const QByteArray &message) const
{
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // Ed25519 hashes the message itself, so no digest is named, and the whole message goes through
    // one EVP_DigestSign call instead of a row of updates.
    const bool ok = EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_pair->key) == 1
        && EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
               reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()))
            == 1;
    EVP_MD_CTX_free(context);
    return ok ? signature : QByteArray();
}

QByteArray makeTarGz(const QList<ArchiveEntry> &entries)
{
    // Stored data never grows much under gzip; headers take a few blocks each.
    qsizetype room = 1024 * 1024;
    // Two entries of 10 and 6 bytes make room for 1048576 + 4106 + 4102 = 1056784 bytes. The
    // buffer must not be resized while the writer holds its pointer.
    for (const ArchiveEntry &item : entries)
        room += item.data.size() + 4096;
    QByteArray out(room, '\0');
    size_t used = 0;
    struct archive *writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_filter_option(writer, "gzip", "compression-level", "1");
    archive_write_set_format_pax_restricted(writer);
    archive_write_open_memory(writer, out.data(), size_t(out.size()), &used);
    for (const ArchiveEntry &item : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.constData());
        archive_entry_set_perm(entry, item.mode);
        switch (item.kind) {
        case ArchiveEntry::Kind::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, item.data.size());
            break;
        case ArchiveEntry::Kind::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ArchiveEntry::Kind::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.data.constData());
            break;
        case ArchiveEntry::Kind::hardlink:
            // A hard link is a regular entry that only names its target, so no size is set and no
            // bytes follow its header.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, item.data.constData());
            break;
        case ArchiveEntry::Kind::fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_write_header(writer, entry);
        if (item.kind == ArchiveEntry::Kind::file && !item.data.isEmpty())
            archive_write_data(writer, item.data.constData(), size_t(item.data.size()));
        archive_entry_free(entry);
    }
    // Closing pushes out the rest of the gzip stream and settles `used`, so the cut to length has
    // to come after it.
    archive_write_close(writer);
    archive_write_free(writer);
    out.truncate(qsizetype(used));
    return out;
}

QList<ArchiveEntry> releaseEntries(const QString &version, const QByteArray &program)
{
    return {
        ArchiveEntry::file("bin/quillbeam", program, 0755),
        ArchiveEntry::file("share/quillbeam-resources/VERSION", version.toUtf8() + '\n'),
    };
}

bool makeManagedInstall(const QString &root, const QString &version)
{
    const QString tree = root + QStringLiteral("/versions/") + version;
    if (!QDir().mkpath(tree + QStringLiteral("/bin"))
        || !QDir().mkpath(tree + QStringLiteral("/share/quillbeam-resources")))
        return false;
    QFile program(tree + QStringLiteral("/bin/quillbeam"));
    QFile versionFile(tree + QStringLiteral("/share/quillbeam-resources/VERSION"));
    if (!program.open(QIODevice::WriteOnly) || !versionFile.open(QIODevice::WriteOnly))
        return false;
    program.write("#program\n");
    versionFile.write(version.toUtf8() + '\n');
    // The target is relative: for version 1.2.0 `current` holds versions/1.2.0, which resolves
    // from `root`. symlink does not replace what is there, so a second call on the same root
    // returns false.
    return ::symlink(("versions/" + version).toUtf8().constData(),
               QFile::encodeName(root + QStringLiteral("/current")).constData())
        == 0;
}

QByteArray treeChecksum(const QString &root)
{
    QStringList paths;
    // Hidden and System bring in dot files and dangling links. Links to folders are listed but not
    // entered, as FollowSymlinks is not set.
    QDirIterator it(
        root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    // The iterator promises no order, so without the sort one unchanged tree could give two
    // checksums.
    paths.sort();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // The zero byte keeps the end of a path from running into the mode after it: "a1" with
        // "23" would otherwise hash like "a" with "123".
        hash.addData(QDir(root).relativeFilePath(path).toUtf8() + '\0');
        hash.addData(QByteArray::number(int(info.permissions())) + '\0');
        // Asked before isFile, which looks through a link and would have the target's bytes hashed
        // in its place.
        if (info.isSymLink()) {
            hash.addData("link:" + QFile::symLinkTarget(path).toUtf8());
        } else if (info.isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                hash.addData(file.readAll());
        } else {
            hash.addData("folder");
        }
    }
    return hash.result();
}
