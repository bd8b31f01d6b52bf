#pragma once

class AppContext;

class E2eeManager;
class GroupE2eeManager;
class KeyRecoveryService;

// Makes the process-wide services of accounts and end-to-end encryption and
// hands the core services that seal their sealing:
// - the E2eeManager, which reads a sender's current key from the profile
//   endpoint when a message reveals that its key changed;
// - the GroupE2eeManager;
// - the KeyRecoveryService over the E2eeManager;
// - the drafts, sealed for oneself in a sealed conversation;
// - the offline queue, sealing with both managers, which runs after every
//   connect of the context's socket.
// Calling it again for the same context does nothing.
void installSecurityServices(AppContext &context);

// The services installSecurityServices made. Throw std::logic_error when it
// has not run for this context.
E2eeManager &e2eeManager(const AppContext &context);
GroupE2eeManager &groupE2eeManager(const AppContext &context);
KeyRecoveryService &keyRecovery(const AppContext &context);
