#pragma once

class AppContext;
class QWidget;
struct FirstScreen;

// The first screen as a new widget (owned by the caller), inside "AppLockGate"
// when the app is locked. Throws std::out_of_range when a screen is not
// registered.
QWidget *createFirstScreen(AppContext &context, const FirstScreen &first);
