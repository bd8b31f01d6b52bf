#pragma once

class AppContext;

// What signing out does on this device: closes the socket and stops its
// reconnects, and clears the shared-key cache, every stored message and the
// whole preferences store (the signed-in user, appearance, drafts …). The
// key store stays as it is (token, private key, group keys, box key, app
// PIN) and the server hears nothing.
void signOutLocally(AppContext &context);
