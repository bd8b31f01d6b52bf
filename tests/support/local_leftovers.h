#pragma once

#include "core/app/app_context.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QHash>
#include <QStringList>

#include <memory>

// What a run of the client leaves on this computer beside its files: the key
// store's entries and the preferences, so that a test can start the next run
// over them, as a new start of the program would.
struct LocalLeftovers
{
    QHash<QString, QString> secrets;
    QHash<QString, Preferences::Value> preferences;

    // Keeps what the context's stores hold now: of the key store (an
    // in-memory one) the entries named, or every entry when none are.
    void keep(AppContext &context, const QStringList &secretKeys = {})
    {
        const auto &store = dynamic_cast<const MemorySecureStore &>(context.secureStore());
        secrets.clear();
        for (const QString &key : secretKeys.isEmpty() ? store.keys() : secretKeys) {
            if (const std::optional<QString> value = store.peek(key))
                secrets.insert(key, *value);
        }
        preferences.clear();
        for (const QString &key : context.preferences().keys())
            preferences.insert(key, *context.preferences().value(key));
    }

    std::unique_ptr<MemorySecureStore> secureStore() const
    {
        auto store = std::make_unique<MemorySecureStore>();
        for (auto it = secrets.begin(); it != secrets.end(); ++it)
            store->put(it.key(), it.value());
        return store;
    }

    std::unique_ptr<MemoryPreferences> preferenceStore() const
    {
        auto store = std::make_unique<MemoryPreferences>();
        for (auto it = preferences.begin(); it != preferences.end(); ++it)
            store->setValue(it.key(), it.value());
        return store;
    }
};
