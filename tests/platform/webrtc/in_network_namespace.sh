#!/bin/sh
# Runs a program that holds real calls in a network namespace of its own with
# only loopback up, where the machine allows one (unshare -n). Elsewhere it
# runs as it is: its ICE, STUN and TURN addresses are all on 127.0.0.1 anyway.
if unshare -n true 2>/dev/null; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' in_network_namespace "$@"
fi
exec "$@"
