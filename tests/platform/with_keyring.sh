#!/bin/sh
# Runs a program (with its arguments) under a private D-Bus session that has
# an unlocked gnome-keyring as its Secret Service, on a temporary home, so the
# real key store can be tested headless without touching the user's keyring.
# Exits 77 (CTest: skipped) only when the keyring cannot be started at all.
set -u

for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "with_keyring: $tool is missing (scripts/install-deps installs it); skipping"
    exit 77
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
export HOME="$tmp/home"
export XDG_RUNTIME_DIR="$tmp/run"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

dbus-run-session -- sh -c '
  log="$XDG_RUNTIME_DIR/keyring.log"
  # The password must not be empty, or the login keyring stays locked.
  if ! printf "velmora-test" | gnome-keyring-daemon --unlock --components=secrets >"$log" 2>&1; then
    echo "with_keyring: gnome-keyring-daemon could not start; skipping"
    cat "$log"
    exit 77
  fi
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    tries=$((tries + 1))
    if [ "$tries" -ge 100 ]; then
      echo "with_keyring: the Secret Service did not appear on the bus; skipping"
      cat "$log"
      exit 77
    fi
    sleep 0.1
  done
  "$@"
' with_keyring "$@"
