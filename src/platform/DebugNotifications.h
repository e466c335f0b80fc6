// Commands for the debug channel from other processes of this user: a signal on the
// session bus carrying an "action" text. Off unless the program arms the channel.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class DebugNotifications
{
public:
    // The bus side of the channel.
    static constexpr auto kPath = "/com/quillbeam/debug";
    static constexpr auto kInterface = "com.quillbeam.debug";
    static constexpr auto kMember = "Post";
    static constexpr auto kActionKey = "action";

    using Handler = std::function<void(const QString &action)>;

    virtual ~DebugNotifications() = default;

    static std::unique_ptr<DebugNotifications> createSystem();

    // Hands every accepted post's action to `handler` on the main thread ("" when the post
    // carries no text under "action"). False when nothing can be listened to.
    [[nodiscard]] virtual bool listen(Handler handler) = 0;
};
