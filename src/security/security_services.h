#pragma once

class AppContext;

// Adds the process-wide services of accounts and end-to-end encryption to the
// context, and those that seal through them:
// - the E2eeManager, which reads a sender's current key from the profile
//   endpoint when a message reveals that its key changed;
// - the GroupE2eeManager;
// - the OfflineQueueService, sealing with both, which runs after every
//   connect of the context's socket (now or once the socket is made).
// Calling it again for the same context does nothing.
void installSecurityServices(AppContext &context);
