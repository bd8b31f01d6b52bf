#pragma once

class AppContext;

// What signing out clears on this device: the shared-key cache, every stored
// message and the whole preferences store (the signed-in user, appearance,
// drafts …). The key store stays as it is (token, private key, group keys,
// box key, app PIN), the socket stays open and the server hears nothing.
void signOutLocally(AppContext &context);
