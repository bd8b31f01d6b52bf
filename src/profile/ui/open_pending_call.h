#pragma once

class AppContext;

// Opens the incoming call that start-up stored as "pending_call": the
// stored call goes from the preferences whatever it holds, and when it is a
// call's data map and someone is signed in, the call screen opens on the
// root navigator as an incoming call.
void openPendingCall(AppContext &context);
