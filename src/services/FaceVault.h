// The enrolled face: one template per enrolment pose and the appearance threshold calibrated
// from them, kept only as the sealed item "face-enrollment.json". No image is ever stored.
#pragma once

#include "core/SharedInstance.h"
#include "services/FaceEmbedding.h"
#include "services/FaceSignature.h"
#include "services/LocalStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <map>
#include <optional>
#include <vector>

// One enrolled pose.
struct FaceTemplate
{
    FaceSignature geometry;
    std::optional<FaceEmbedding> appearance; // absent when no feature print was obtained

    bool operator==(const FaceTemplate &) const = default;
};

class FaceVault : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FaceVault)

public:
    // Pose names are the enrolment steps' names.
    using Templates = std::map<QString, FaceTemplate>;

    struct Enrollment
    {
        std::optional<int> version; // 2 in every record written here
        std::optional<std::map<QString, FaceSignature>> poses; // older records: geometry only
        std::optional<Templates> templates;
        // Present only when two or more poses have an appearance.
        std::optional<double> appearanceThreshold;
        std::optional<double> appearanceSpread;
        QDateTime createdAt;

        bool operator==(const Enrollment &) const = default;

        // Compact JSON, keys in the record's order, absent fields left out.
        QByteArray encode() const;
        // Nothing for bytes that are not such a record (no "createdAt", a mistyped field…).
        static std::optional<Enrollment> decode(const QByteArray &json);
    };

    // Created on first use, on the main thread; creation starts the load, on the thread pool. A
    // record the locked keyring keeps shut is read again once the keyring is unlocked.
    static FaceVault &shared() { return SharedInstance<FaceVault>::get(); }
    // Test hook: wait for isLoaded first.
    static void resetSharedForTesting() { SharedInstance<FaceVault>::resetForTesting(); }

    const std::optional<Enrollment> &enrollment() const { return m_enrollment; }
    bool isLoaded() const { return m_isLoaded; }
    QString service() const;
    QString account() const;

    // Every enrolled pose's geometry (from "poses" when "templates" is absent or empty).
    std::vector<FaceSignature> signatures() const;
    // Every enrolled appearance.
    std::vector<FaceEmbedding> embeddings() const;
    // An appearance was enrolled with an older measure (not the learned descriptor): it can no
    // longer be compared, so nothing matches until the face is set up again.
    bool hasOutdatedAppearance() const;

    // Calibrates, seals, stores and publishes a new record; false, with nothing changed, when
    // it could not be written (the store logs why).
    [[nodiscard]] bool save(const Templates &templates);
    // The appearance threshold an enrolment of this largest pairwise distance gets.
    static double appearanceThresholdFor(double spread);
    // Deletes the stored record, its older Keychain copy and the published record.
    void forget();

Q_SIGNALS:
    void willChange();
    void enrollmentChanged();
    void isLoadedChanged();

private:
    friend class SharedInstance<FaceVault>;
    FaceVault();
    void loadInBackground();
    void finishLoading(std::optional<Enrollment> loaded, bool waiting, quint64 changesAtStart);
    void onAccessChanged(LocalStore::Access access);

    std::optional<Enrollment> m_enrollment;
    bool m_isLoaded = false;
    // Counts saves and forgets, so a load that ends after one of them does not undo it.
    quint64 m_changes = 0;
    // The stored record waits for the keyring; the keyring is watched from then on.
    bool m_waitsForKeyring = false;
    bool m_watchesKeyring = false;
};
