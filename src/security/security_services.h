#pragma once

class AppContext;

// Adds the process-wide services of accounts and end-to-end encryption to the
// context: the E2eeManager, which reads a sender's current key from the
// profile endpoint when a message reveals that its key changed. Calling it
// again for the same context does nothing.
void installSecurityServices(AppContext &context);
