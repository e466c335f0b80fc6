// PAM: the service "quillbeam" (resources/pam/quillbeam, copied to /etc/pam.d by
// share/quillbeam-resources/pam/install-pam-service) takes the system's common auth and account rules;
// without that file PAM applies "other", which may refuse every password.
#include "platform/AccountPassword.h"

#include "core/Paths.h"
#include "platform/PamFunctions.h"

#include <QFile>
#include <cstdlib>
#include <cstring>

namespace {

// Used both to start the PAM transaction and as the file name serviceInstalled() looks for, so it
// must stay equal to the name the install script gives the file.
constexpr auto kService = "quillbeam";

// The conversation answers the one password prompt and nothing else.
struct Conversation
{
    // Borrowed from the caller of verify(), so it must outlive the whole transaction.
    const QByteArray *password = nullptr;
    // Kept per transaction, not per call: a second hidden prompt is refused even when PAM sends it
    // in a later converse() call.
    bool answered = false;
};

// Works on a half-filled array, since entries not yet answered are null. The text is wiped before
// it is freed because it is a copy of the password.
void freeResponses(pam_response *responses, int count)
{
    for (int i = 0; i < count; ++i) {
        if (responses[i].resp) {
            ::explicit_bzero(responses[i].resp, std::strlen(responses[i].resp));
            std::free(responses[i].resp);
        }
    }
    std::free(responses);
}

// PAM calls this back while a pam_* call in check() is running; `data` is that check's
// Conversation. `*out` is set only on success, so on an error the array is still ours to free.
int converse(int count, const pam_message **messages, pam_response **out, void *data)
{
    auto *conversation = static_cast<Conversation *>(data);
    if (count <= 0 || count > PAM_MAX_NUM_MSG || !out)
        return PAM_CONV_ERR;
    // Zeroed, so freeResponses() can run over all of it at any point. With an info text and two
    // hidden prompts, the third message is refused: entry 1 is wiped and freed, 0 and 2 are
    // skipped as null.
    auto *responses = static_cast<pam_response *>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!responses)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            if (conversation->answered) {
                freeResponses(responses, count);
                return PAM_CONV_ERR; // a second secret (a new password, a code) is not ours to give
            }
            // PAM frees the answer; the module clears it first.
            responses[i].resp = ::strndup(conversation->password->constData(), size_t(conversation->password->size()));
            if (!responses[i].resp) {
                freeResponses(responses, count);
                return PAM_BUF_ERR;
            }
            conversation->answered = true;
            break;
        // Only shown texts, which take no answer: the entry stays null.
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            break;
        default: // a visible prompt asks for something other than the password
            freeResponses(responses, count);
            return PAM_CONV_ERR;
        }
    }
    *out = responses;
    return PAM_SUCCESS;
}

// Only a wrong password or too many tries is a rejection; every other code, such as an expired
// account, is a failure with PAM's own text. Needs `handle` before pam_end releases it.
AccountPassword::Result resultOf(const PamFunctions &pam, pam_handle_t *handle, int code)
{
    switch (code) {
    case PAM_SUCCESS:
        return AccountPassword::Result::accepted();
    case PAM_AUTH_ERR:
    case PAM_MAXTRIES:
        return AccountPassword::Result::rejected();
    default:
        return AccountPassword::Result::failed(QString::fromLocal8Bit(pam.pam_strerror(handle, code)));
    }
}

class PamAccountPassword final : public AccountPassword
{
public:
    Result verify(const QString &user, const QByteArray &password) override
    {
        const PamFunctions *pam = PamFunctions::shared();
        if (!pam)
            return Result::failed(QStringLiteral("PAM is not available, so face unlock cannot check the password"));
        const Result result = check(*pam, user, password);
        // Looked at only after a refusal: without the service file, even a rejection says nothing
        // about the password, so it becomes a failure that tells how to install it.
        if (result.kind != Result::Kind::accepted && !serviceInstalled())
            return Result::failed(QStringLiteral("PAM has no \"quillbeam\" service, so face unlock cannot check the "
                                                 "password; install it with: sudo %1")
                                      .arg(Paths::resource(QStringLiteral("pam/install-pam-service"))));
        return result;
    }

private:
    static Result check(const PamFunctions &pam, const QString &user, const QByteArray &password)
    {
        Conversation conversation {&password, false};
        const pam_conv conv {&converse, &conversation};
        pam_handle_t *handle = nullptr;
        const QByteArray name = QFile::encodeName(user);
        int code = pam.pam_start(kService, name.constData(), &conv, &handle);
        if (code != PAM_SUCCESS) {
            const Result failed = resultOf(pam, handle, code);
            if (handle)
                pam.pam_end(handle, code);
            // Always a failure, whatever the code maps to, because no password has been checked
            // yet.
            return Result::failed(failed.message);
        }
        code = pam.pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
        // A right password is not enough: the account's code replaces the first one and decides
        // the result.
        if (code == PAM_SUCCESS)
            code = pam.pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
        const Result result = resultOf(pam, handle, code);
        pam.pam_end(handle, code);
        return result;
    }

    // Where PAM looks for a service's file (pam_wrapper, in tests, names its own folder).
    static bool serviceInstalled()
    {
        QStringList folders {QStringLiteral("/etc/pam.d"), QStringLiteral("/usr/lib/pam.d")};
        // Searched in addition to the system folders, not instead of them.
        if (const QByteArray wrapped = qgetenv("PAM_WRAPPER_SERVICE_DIR"); !wrapped.isEmpty())
            folders.prepend(QFile::decodeName(wrapped));
        for (const QString &folder : std::as_const(folders)) {
            if (QFile::exists(folder + QLatin1Char('/') + QLatin1String(kService)))
                return true;
        }
        return false;
    }
};

} // namespace

std::unique_ptr<AccountPassword> AccountPassword::createSystem()
{
    // PAM is first asked for in verify(), so its absence shows as a failed result there, not as a
    // null pointer here.
    return std::make_unique<PamAccountPassword>();
}
