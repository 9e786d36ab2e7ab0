#!/usr/bin/env bash
# Runs an accessibility walker in a session bus with the accessibility bus started, as a screen
# reader would find the program. Meant to run under xvfb-run.
#   atspi_session.sh WALKER.py ARGUMENTS...
set -euo pipefail
eval "$(dbus-launch --sh-syntax)"
trap 'kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true' EXIT
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true; kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true' EXIT
sleep 1
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
/usr/bin/python3 "$@"
