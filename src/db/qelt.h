#pragma once

// The box engine's public face: an encrypted, append-only key-value store
// that keeps every record in memory.
//
//   QeltEngine engine;                        // or Qelt(), the process's engine
//   engine.init(documentsFolder);
//   auto box = engine.openBox("messages", BoxCipher(key32));   // BoxLockedError when open elsewhere
//   box->put(42, ValueMap{{"text", "hi"}, {"is_read", 0}});
//   Value v = box->get(42);                   // null when absent
//   for (const Value &record : box->values()) …   // in key order
//   box->deleteKey(42);
//   box->compact(); box->close();
//   engine.deleteBoxFiles("messages");        // closes it first when open
//
// Errors: QeltError (the engine's own, fixed texts), BoxLockedError (another
// process has the box), FileSystemError, ArgumentError, RangeError and
// FormatError (db_errors.h).

#include "db/box_cipher.h"
#include "db/box_core.h"
#include "db/db_errors.h"
#include "db/key.h"
#include "db/qelt_engine.h"
#include "db/qelt_error.h"
#include "db/value.h"
