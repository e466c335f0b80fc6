/*
 * Keeps the enrolled face as a record in memory, backed by one sealed JSON item. Creation starts a
 * background read whose result comes back through the event loop to finishLoading; save and forget
 * change the stored item first and the published record after it. Both raise m_changes, which is
 * how a load they overtook is recognised and its result dropped. While a locked keyring keeps the
 * item shut, m_waitsForKeyring stays set, and the same load runs again once it opens. The getters
 * for geometry and appearance read only the published record, so they give nothing before one
 * exists.
 */
#include "services/FaceVault.h"

#include "core/BackgroundJobs.h"
#include "core/JsonWriter.h"
#include "core/Publish.h"
#include "core/ReferenceDate.h"
#include "core/WallClock.h"
#include "platform/FaceBackend.h"
#include "platform/Platform.h"
#include "platform/SecretStore.h"
#include "services/KeyringWatch.h"
#include "services/LocalStore.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kVersion = 2;
// The threshold is this factor times the spread, held between the two limits below: the lower one
// takes over for spreads under about 0.03, the upper one above about 0.185.
constexpr double kThresholdPerSpread = 1.35;
constexpr double kLeastThreshold = 0.04;
constexpr double kLargestThreshold = 0.25;

QString itemName()
{
    return QString::fromLatin1(LocalStore::kFaceEnrollmentItem);
}

// null reads as absent, as for any optional key.
bool present(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

// One bad part refuses the whole template: geometry must read, and an appearance that is there but
// unreadable is an error, not the same as having none.
std::optional<FaceTemplate> readTemplate(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    std::optional<FaceSignature> geometry = FaceSignature::read(object.value(QLatin1String("geometry")));
    if (!geometry)
        return std::nullopt;
    FaceTemplate t {std::move(*geometry), std::nullopt};
    const QJsonValue appearance = object.value(QLatin1String("appearance"));
    if (present(appearance)) {
        t.appearance = FaceEmbedding::read(appearance);
        if (!t.appearance)
            return std::nullopt;
    }
    return t;
}

// All or nothing: a single value that does not read discards the whole map, so a damaged record
// never loads with some of its poses silently gone.
template<class T, class Read> std::optional<std::map<QString, T>> readMap(const QJsonValue &json, Read read)
{
    if (!json.isObject())
        return std::nullopt;
    std::map<QString, T> out;
    const QJsonObject object = json.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::optional<T> value = read(it.value());
        if (!value)
            return std::nullopt;
        out.emplace(it.key(), std::move(*value));
    }
    return out;
}

// A missing number leaves *ok alone, a mistyped one clears it. The 0 returned in that second case
// is never used, because decode checks the flag before it hands out the record.
std::optional<double> readNumber(const QJsonValue &v, bool *ok)
{
    if (!present(v))
        return std::nullopt;
    if (!v.isDouble())
        *ok = false;
    return v.toDouble();
}

} // namespace

QByteArray FaceVault::Enrollment::encode() const
{
    JsonWriter json;
    json.beginObject();
    if (version)
        json.field(u"version", *version);
    if (poses) {
        json.key(u"poses").beginObject();
        for (const auto &[name, signature] : *poses) {
            json.key(name);
            signature.write(json);
        }
        json.endObject();
    }
    if (templates) {
        json.key(u"templates").beginObject();
        for (const auto &[name, t] : *templates) {
            json.key(name).beginObject().key(u"geometry");
            t.geometry.write(json);
            if (t.appearance) {
                json.key(u"appearance");
                t.appearance->write(json);
            }
            json.endObject();
        }
        json.endObject();
    }
    if (appearanceThreshold)
        json.field(u"appearanceThreshold", *appearanceThreshold);
    if (appearanceSpread)
        json.field(u"appearanceSpread", *appearanceSpread);
    // Written unconditionally, unlike the fields above, since decode refuses a record without it.
    json.field(u"createdAt", ReferenceDate::fromDateTime(createdAt));
    json.endObject();
    return json.text();
}

// Optional keys may be missing or null, but one that is present with the wrong type makes the
// whole record unreadable. Keys not looked up here are ignored.
std::optional<FaceVault::Enrollment> FaceVault::Enrollment::decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    Enrollment e;
    bool ok = true;

    const QJsonValue version = object.value(QLatin1String("version"));
    if (present(version)) {
        const double v = version.toDouble();
        // A number past int has no int to compare with (the cast alone would be undefined).
        if (!version.isDouble() || !(std::abs(v) <= double(std::numeric_limits<int>::max())) || v != std::trunc(v))
            return std::nullopt;
        e.version = int(v);
    }
    const QJsonValue poses = object.value(QLatin1String("poses"));
    if (present(poses)) {
        e.poses = readMap<FaceSignature>(poses, &FaceSignature::read);
        if (!e.poses)
            return std::nullopt;
    }
    const QJsonValue templates = object.value(QLatin1String("templates"));
    if (present(templates)) {
        e.templates = readMap<FaceTemplate>(templates, &readTemplate);
        if (!e.templates)
            return std::nullopt;
    }
    e.appearanceThreshold = readNumber(object.value(QLatin1String("appearanceThreshold")), &ok);
    e.appearanceSpread = readNumber(object.value(QLatin1String("appearanceSpread")), &ok);
    const QJsonValue createdAt = object.value(QLatin1String("createdAt"));
    if (!ok || !createdAt.isDouble())
        return std::nullopt;
    e.createdAt = ReferenceDate::toDateTime(createdAt.toDouble());
    return e;
}

FaceVault::FaceVault()
{
    loadInBackground();
}

// The worker gets copies of all it needs and never follows the vault pointer; that is tested and
// used only in the queued call, after the read. m_changes is noted here, before the job starts, so
// a save or forget at any later moment shows as a difference.
void FaceVault::loadInBackground()
{
    // Opening the sealed file needs the device secret, which may wait on the keyring.
    const QPointer<FaceVault> vault(this);
    const QString service = this->service();
    const QString account = this->account();
    const quint64 changesAtStart = m_changes;
    SecretStore *keychain = &Platform::shared().get<SecretStore>();
    BackgroundJobs::start([vault, service, account, changesAtStart, keychain] {
        const std::optional<QByteArray> bytes = LocalStore::readOrMoveSecret(service, account, itemName(), keychain);
        std::optional<Enrollment> loaded = bytes ? Enrollment::decode(*bytes) : std::nullopt;
        // Waiting needs all three: no bytes, a locked keyring and an item that exists. With
        // nothing enrolled there is nothing to wait for, and bytes that fail to decode would not
        // improve by unlocking.
        const bool waiting
            = !bytes && LocalStore::access() == LocalStore::Access::Locked && LocalStore::hasItem(itemName());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [vault, loaded = std::move(loaded), waiting, changesAtStart] {
                if (vault)
                    vault->finishLoading(loaded, waiting, changesAtStart);
            },
            Qt::QueuedConnection);
    });
}

void FaceVault::finishLoading(std::optional<Enrollment> loaded, bool waiting, quint64 changesAtStart)
{
    // A save or forget made while the load ran is newer than whatever the load found.
    if (m_changes == changesAtStart) {
        publish(*this, m_enrollment, std::move(loaded), &FaceVault::enrollmentChanged);
        m_waitsForKeyring = waiting;
    }
    // Set after the record, so whoever reacts to isLoadedChanged already finds the enrollment in
    // place. It becomes true even when nothing was found or the result was dropped.
    publish(*this, m_isLoaded, true, &FaceVault::isLoadedChanged);
    if (!m_waitsForKeyring)
        return;
    KeyringWatch &keyring = KeyringWatch::shared();
    // Later loads can end up here again while the keyring is still locked; the flag keeps it to
    // one connection, so onAccessChanged does not run several times per change.
    if (!m_watchesKeyring) {
        m_watchesKeyring = true;
        connect(&keyring, &KeyringWatch::accessChanged, this, &FaceVault::onAccessChanged);
    }
    keyring.update();
    // It may have opened while the read ran, before anything waited for it.
    if (m_waitsForKeyring)
        onAccessChanged(keyring.access());
}

void FaceVault::onAccessChanged(LocalStore::Access access)
{
    if (access != LocalStore::Access::Open || !m_waitsForKeyring)
        return;
    // Cleared before the load starts, so another report of an open keyring does not start a second
    // one. finishLoading sets it again if the item is still shut.
    m_waitsForKeyring = false;
    loadInBackground();
}

QString FaceVault::service() const
{
    return QString::fromLatin1(LocalStore::kFaceService);
}

QString FaceVault::account() const
{
    return QString::fromLatin1(LocalStore::kFaceAccount);
}

std::vector<FaceSignature> FaceVault::signatures() const
{
    std::vector<FaceSignature> out;
    if (!m_enrollment)
        return out;
    // Templates win over poses, and the two are never mixed. An empty templates map counts as
    // absent, so an older record's poses still serve.
    if (m_enrollment->templates && !m_enrollment->templates->empty()) {
        for (const auto &[name, t] : *m_enrollment->templates)
            out.push_back(t.geometry);
    } else if (m_enrollment->poses) {
        for (const auto &[name, signature] : *m_enrollment->poses)
            out.push_back(signature);
    }
    return out;
}

std::vector<FaceEmbedding> FaceVault::embeddings() const
{
    std::vector<FaceEmbedding> out;
    if (!m_enrollment || !m_enrollment->templates)
        return out;
    for (const auto &[name, t] : *m_enrollment->templates) {
        if (t.appearance)
            out.push_back(*t.appearance);
    }
    return out;
}

// Judged by the number of values alone: one embedding whose length differs from
// FaceDescriber::kValues is enough. False when no appearance is enrolled.
bool FaceVault::hasOutdatedAppearance() const
{
    const std::vector<FaceEmbedding> all = embeddings();
    return std::any_of(all.begin(), all.end(),
        [](const FaceEmbedding &e) { return e.values.size() != size_t(FaceDescriber::kValues); });
}

double FaceVault::appearanceThresholdFor(double spread)
{
    return std::min(std::max(kThresholdPerSpread * spread, kLeastThreshold), kLargestThreshold);
}

bool FaceVault::save(const Templates &templates)
{
    std::vector<FaceEmbedding> appearances;
    for (const auto &[name, t] : templates) {
        if (t.appearance)
            appearances.push_back(*t.appearance);
    }
    Enrollment record;
    record.version = kVersion;
    record.templates = templates;
    record.createdAt = WallClock::current();
    // A spread is a distance between pairs, so a single appearance has none; threshold and spread
    // are then left out of the record.
    if (appearances.size() >= 2) {
        const double spread = FaceEmbedding::spread(appearances);
        record.appearanceThreshold = appearanceThresholdFor(spread);
        record.appearanceSpread = spread;
    }
    // The write comes before any change in memory, so after a failure the earlier record stays
    // published and still matches what is stored.
    if (!LocalStore::writeSecret(record.encode(), itemName()))
        return false; // the store logged why
    // Marks a load still running as outdated, and ends any wait for the keyring, whose reread
    // would serve only the record just replaced.
    ++m_changes;
    m_waitsForKeyring = false;
    publish(*this, m_enrollment, std::optional<Enrollment>(std::move(record)), &FaceVault::enrollmentChanged);
    // Only after the sealed item is written, so the older copy is not given up while it may be the
    // only one.
    LocalStore::dropFromKeychain(service(), account());
    return true;
}

void FaceVault::forget()
{
    LocalStore::remove(itemName());
    LocalStore::dropFromKeychain(service(), account());
    // Without this, a load begun before the removal could publish the deleted face again.
    ++m_changes;
    m_waitsForKeyring = false;
    publish(*this, m_enrollment, std::nullopt, &FaceVault::enrollmentChanged);
}
