#!/bin/sh
# Runs a program (with its arguments) on a private D-Bus session bus, so that
# tests can publish fake desktop services without touching the user's.
# Exits 77 (CTest: skipped) when dbus-run-session is missing.
if ! command -v dbus-run-session >/dev/null 2>&1; then
  echo "with_session_bus: dbus-run-session is missing (scripts/install-deps installs it); skipping"
  exit 77
fi
unset DBUS_SESSION_BUS_ADDRESS
exec dbus-run-session -- "$@"
