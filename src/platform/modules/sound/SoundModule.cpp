// The sound module: event sounds through libcanberra, the switch from the desktop's GSettings.
#include "platform/EventSoundBackend.h"

#include <QMutex>
#include <canberra.h>
// Qt's `signals` keyword clashes with a field name in the GLib headers.
#undef signals
#include <gio/gio.h>

namespace {

constexpr uint32_t kPlayId = 1;

class Backend final : public EventSoundBackend
{
public:
    bool isEnabled() override
    {
        QMutexLocker locker(&m_lock);
        // Desktops without GNOME's sound schema keep event sounds on, as the freedesktop
        // default has it.
        if (!m_settingsLooked) {
            m_settingsLooked = true;
            GSettingsSchemaSource *source = g_settings_schema_source_get_default();
            GSettingsSchema *schema
                = source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.sound", TRUE) : nullptr;
            if (schema && g_settings_schema_has_key(schema, "event-sounds"))
                m_settings = g_settings_new_full(schema, nullptr, nullptr);
            if (schema)
                g_settings_schema_unref(schema);
        }
        return !m_settings || g_settings_get_boolean(m_settings, "event-sounds");
    }

    QString play(const QString &eventId) override
    {
        QMutexLocker locker(&m_lock);
        // Made on first use and kept; a context that cannot open is tried again next time.
        if (!m_context) {
            if (ca_context_create(&m_context) != CA_SUCCESS) {
                m_context = nullptr;
                return QStringLiteral("no event sound player");
            }
            ca_context_change_props(
                m_context, CA_PROP_APPLICATION_NAME, "Quillbeam", CA_PROP_APPLICATION_ID, "com.quillbeam.app", nullptr);
            if (const int opened = ca_context_open(m_context); opened != CA_SUCCESS) {
                ca_context_destroy(m_context);
                m_context = nullptr;
                return QStringLiteral("no event sound player: %1").arg(QString::fromUtf8(ca_strerror(opened)));
            }
        }
        ca_context_cancel(m_context, kPlayId);
        const QByteArray id = eventId.toUtf8();
        const int played = ca_context_play(
            m_context, kPlayId, CA_PROP_EVENT_ID, id.constData(), CA_PROP_CANBERRA_CACHE_CONTROL, "permanent", nullptr);
        if (played != CA_SUCCESS)
            return QStringLiteral("no event sound \"%1\": %2").arg(eventId, QString::fromUtf8(ca_strerror(played)));
        return {};
    }

private:
    QMutex m_lock;
    ca_context *m_context = nullptr;
    GSettings *m_settings = nullptr;
    bool m_settingsLooked = false;
};

} // namespace

extern "C" Q_DECL_EXPORT void *quillbeamModule()
{
    static Backend backend;
    return &backend;
}
