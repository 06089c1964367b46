// Kept apart from the Qt code: glib's headers and Qt's keywords collide.
#include "platform/qt/secret_service_store.h"

#include <cstdlib>

#ifdef SELTR_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

// ---- secrets --------------------------------------------------------------

#ifdef SELTR_HAVE_LIBSECRET
namespace {
// Store, Load and Remove must pass this same schema and the "key" attribute, since libsecret finds
// items by them. Another schema name would leave secrets already stored out of reach.
const SecretSchema* PasswordSchema() {
    static const SecretSchema schema = {
        "org.dovra.seltr.Password",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}
}  // namespace

bool SecretServiceStore::Available() {
    // Asked once for each object: -1 becomes 0 or 1 and stays so. A service that starts later is
    // not noticed by this object.
    if (available_ < 0) {
        // Without a session bus there is nobody to ask, and libsecret would
        // try to launch one.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") || !*std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            available_ = 0;
        } else {
            GError* err = nullptr;
            SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &err);
            available_ = service && !err ? 1 : 0;
            if (err) g_error_free(err);
            if (service) g_object_unref(service);
        }
    }
    return available_ == 1;
}

// A key already stored has its secret replaced. The secret goes over as a C string, so it must not
// contain a zero byte.
bool SecretServiceStore::Store(const std::string& key, const std::string& secret) {
    if (!Available()) return false;
    GError* err = nullptr;
    const std::string label = "Seltra " + key;
    const gboolean ok =
        secret_password_store_sync(PasswordSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   secret.c_str(), nullptr, &err, "key", key.c_str(), nullptr);
    if (err) g_error_free(err);
    return ok;
}

std::optional<std::string> SecretServiceStore::Load(const std::string& key) {
    if (!Available()) return std::nullopt;
    GError* err = nullptr;
    gchar* value =
        secret_password_lookup_sync(PasswordSchema(), nullptr, &err, "key", key.c_str(), nullptr);
    if (err) g_error_free(err);
    // Null means either an error or no such item; the caller gets nullopt for both.
    if (!value) return std::nullopt;
    std::string out(value);
    // Wipes libsecret's copy before freeing it, which a plain g_free would not do.
    secret_password_free(value);
    return out;
}

bool SecretServiceStore::Remove(const std::string& key) {
    if (!Available()) return false;
    GError* err = nullptr;
    const gboolean ok =
        secret_password_clear_sync(PasswordSchema(), nullptr, &err, "key", key.c_str(), nullptr);
    if (err) g_error_free(err);
    // Clearing an item that does not exist returns false without an error. That counts as success,
    // since the key is gone either way.
    return ok || !err;
}
#else
// Built without libsecret, the store answers like one whose service is absent, so callers need no
// separate case.
bool SecretServiceStore::Available() {
    return false;
}
bool SecretServiceStore::Store(const std::string&, const std::string&) {
    return false;
}
std::optional<std::string> SecretServiceStore::Load(const std::string&) {
    return std::nullopt;
}
bool SecretServiceStore::Remove(const std::string&) {
    return false;
}
#endif
